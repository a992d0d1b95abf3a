#pragma once

#include "io/portinterface.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

/// The communication monitor of one port: logs every chunk the port receives and sends,
/// with a time stamp at the start of each burst (chunks less than 100 ms apart in the same
/// direction share a line), as text, hexadecimal or decimal; and lets the operator type
/// bytes for the port to send or to take as received. The port is any object with the
/// port contract's two signals and two slots; the monitor does not own it. Opened from a
/// configuration row, the tools menu or a port activity view; deletes itself when closed.
/// GUI thread only.
class IODeviceMonitorForm : public QWidget, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)

public:
    Q_INVOKABLE explicit IODeviceMonitorForm(QWidget *parent = nullptr);
    ~IODeviceMonitorForm() override;

    /// Watches `device` from now on; a device watched before is let go.
    void assignIODevice(QObject *device);
    QObject *device() const { return m_device; }

    /// The send line's bytes: escapes \\ \r \n \t and \xHH replaced, then the line ending of
    /// `mode` ("CRLF", "CR", "LF", "HEX" for hexadecimal digits, "-" as typed).
    static QByteArray sendBytes(const QString &line, const QString &mode);
    /// The inject line's bytes: as typed (no escapes), then the line ending of `mode`.
    static QByteArray injectBytes(const QString &line, const QString &mode);
    /// A chunk as the log shows it in `logMode` ("TEXT", "HEX", "DEC").
    static QString render(const QByteArray &data, const QString &logMode, bool received);

    /// The form's widgets, named as the operator's form names them.
    struct Ui
    {
        QCheckBox *writeLog = nullptr;
        QCheckBox *writeEcho = nullptr;
        QLineEdit *write = nullptr;
        QComboBox *writeMode = nullptr;
        QPushButton *pushButton = nullptr;
        QCheckBox *readLog = nullptr;
        QCheckBox *readEcho = nullptr;
        QLineEdit *read = nullptr;
        QComboBox *readMode = nullptr;
        QComboBox *logMode = nullptr;
        QTextEdit *log = nullptr;
    };
    const Ui &ui() const { return m_ui; }

signals:
    /// Bytes typed in the inject line, for the device to take as received.
    void received(const QByteArray &data) override;
    /// Bytes typed in the send line, for the device to write.
    void sent(const QByteArray &data) override;
    /// Each logged chunk as rendered, stamp included, while its direction's log box is on.
    void logData(QString text);

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void setIODevice(QString path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_write_returnPressed();
    void on_read_returnPressed();

private:
    void buildUi();
    void logChunk(const QByteArray &data, bool received);

    Ui m_ui;
    QPointer<QObject> m_device;
    bool m_lastWasSent = false;
    QString m_lastWriteLine;
    QString m_lastReadLine;
};
