#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QThread>

/// The abstract threaded port with English names: a contract for further port classes
/// beside `CPort`. Subclasses implement the four operations; the slots are those
/// operations themselves, so configuration and signals can reach them by name. Nothing
/// derives from it yet. Lives where its creator puts it.
class QPort : public QThread
{
    Q_OBJECT

public:
    QPort();

    /// Whether the port counts as open; not called by the port itself.
    virtual bool isPortOpen() const = 0;

signals:
    void bytesReceived(QByteArray bytes);
    void bytesSent(QByteArray bytes);
    void portOpened(bool opened);
    void portClosed(bool closed);

public slots:
    virtual void sendBytes(QByteArray bytes) = 0;
    virtual void openPort() = 0;
    virtual void closePort() = 0;

protected:
    // For the subclasses; what they hold (bytes or text, times of what) is theirs to say.
    QDateTime m_lastReceived;
    QDateTime m_lastSent;
    QByteArray m_received;
    QByteArray m_sent;
};
