#pragma once

#include <QFrame>
#include <QPointer>

class CPort;
namespace Ui {
class PortW;
}

/// The terminal window of one legacy port: edits its settings (taking effect at the next
/// `Otvori`), opens and closes it, shows and sets the modem lines, logs the traffic in text
/// or hexadecimal, sends typed bytes and injects typed bytes as if received. A top-level
/// window opened by `PortFr`, deleted when closed, refreshed only through its frame.
/// GUI thread.
class PortW : public QFrame
{
    Q_OBJECT

public:
    explicit PortW(QWidget *parent = nullptr);
    ~PortW() override;

    void setPort(CPort *port);
    CPort *port() const;

signals:
    void simPaket(QByteArray paket);

public slots:
    void Prikazi();

private slots:
    void on_Prijem_returnPressed();
    void on_opis_textChanged(const QString &text);
    void on_baud_textChanged(const QString &text);
    void on_port_textChanged(const QString &text);
    void on_adresa_textChanged(const QString &text);
    void on_vrsta_textChanged(const QString &text);
    void on_Predaja_editingFinished();
    void on_ehoRX_clicked(bool checked);
    void on_ehoTX_clicked(bool checked);
    void on_dtr_clicked(bool checked);
    void on_rts_clicked(bool checked);
    void on_toolButton_clicked();
    void on_Zatvori_clicked();
    void on_Otvori_clicked();
    void on_Predaja_returnPressed();
    void on_logTX_toggled(bool checked);
    void on_logRX_toggled(bool checked);
    void StigaoPaket(QByteArray pkt);
    void PoslatPaket(QByteArray pkt);

protected:
    void changeEvent(QEvent *event) override;

private:
    QByteArray forLog(const QByteArray &bytes) const;

    Ui::PortW *ui;
    QPointer<CPort> m_port;
    qint64 m_lastReceivedShown = 0;
    bool m_lastLineSent = false;
};
