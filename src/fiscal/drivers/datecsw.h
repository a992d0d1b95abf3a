#pragma once

#include <QPointer>
#include <QWidget>

class Datecs;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

/// Watches one `Datecs` driver: every frame it sends and every chunk it receives becomes
/// a time-stamped line of its answer view (device bytes escaped, the data of the commands
/// that carry the operator password left out). The status boxes and manual-command fields
/// are laid out but inert. Bound with `DodijeliDatecs`, or by the `printer` path a
/// configuration row sets. GUI thread; the driver's signals arrive queued.
class DatecsW : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString printer READ printer WRITE setPrinter)

public:
    Q_INVOKABLE explicit DatecsW(QWidget *parent = nullptr);

    QString printer() const { return m_printerPath; }
    /// The answer view's text as plain text.
    QString answers() const;

public slots:
    void setPrinter(const QString &path);
    void DodijeliDatecs(Datecs *datecs);
    void PaketRX(QByteArray data);
    void PaketTX(QByteArray data);
    void Prikazi(int) {}
    void Prikazi() {}
    void on_PosaljiKomandu_clicked() {}

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void append(const QByteArray &data, bool sent);

    QPointer<Datecs> m_datecs;
    QString m_printerPath;
    QPlainTextEdit *m_answers = nullptr;
    QLineEdit *m_hex = nullptr;
    QLineEdit *m_text = nullptr;
    QPushButton *m_sendHex = nullptr;
    QPushButton *m_sendPacket = nullptr;
    QTabWidget *m_tabs = nullptr;
    QList<QPair<QWidget *, const char *>> m_texts;
};
