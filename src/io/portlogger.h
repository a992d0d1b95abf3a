#pragma once

#include "core/logfilewriter.h"

#include <QDateTime>

class QThread;

/// Writes everything one port receives and sends into a log file of its own under "log" in
/// the working directory, as time-stamped blocks of text, hexadecimal or decimal bytes.
/// Idle until `port` is set; then it moves itself into a thread of its own, so a slow disk
/// never holds up the port or the GUI, and the port's traffic reaches it queued, in order.
/// Created without a parent (configured objects are), which the move requires.
class PortLogger : public LogFileWriter
{
    Q_OBJECT
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout NOTIFY timeoutChanged)
    Q_PROPERTY(int format READ format WRITE setFormat NOTIFY formatChanged)

public:
    enum Format { Text = 0, Hex = 1, Decimal = 2 };

    Q_INVOKABLE explicit PortLogger(QObject *parent = nullptr);
    ~PortLogger() override;

    QString port() const { return m_port; }
    int timeout() const { return m_timeout; }
    int format() const { return m_format; }

    /// The text a chunk of `data` adds to the file in `format`.
    static QString dataText(const QByteArray &data, int format, bool received);

signals:
    void portChanged(QString port);
    void timeoutChanged(int timeout);
    void formatChanged(int format);

public slots:
    void setPort(QString port);
    void setTimeout(int timeout);
    void setFormat(int format);
    void received(const QByteArray &pkt);
    void sent(const QByteArray &pkt);

private:
    struct Direction
    {
        QDateTime previous;
        const char *arrow;
    };
    void logChunk(Direction &direction, const QByteArray &data, bool received);

    QString m_port;
    int m_timeout = 50;
    int m_format = Hex;
    Direction m_received {QDateTime(), " <- "};
    Direction m_sent {QDateTime(), " -> "};
    bool m_lastWasSent = false;
    QThread *m_thread = nullptr;
};
