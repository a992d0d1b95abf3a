#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

/// Plays a network device (an LED panel, a serial-to-network converter) on a loopback TCP
/// server for tests of client ports: collects what the program sends, answers on the live
/// connections, and can drop them or stop listening, as a device that reboots. Lives in the
/// test's thread; never blocks it.
class TcpDevice : public QObject
{
    Q_OBJECT

public:
    explicit TcpDevice(QObject *parent = nullptr);
    ~TcpDevice() override;

    /// Listens on 127.0.0.1, on `port` or a free one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    /// Stops accepting; live connections stay.
    void stopListening();

    /// Connections accepted so far, the closed ones included.
    int accepted() const { return m_accepted; }
    int liveConnections() const;
    bool waitForConnections(int count, int timeoutMs = 10000);

    QByteArray received() const { return m_received; }
    QByteArray takeReceived();
    /// Waits until `bytes` are among the received bytes.
    bool waitForReceived(const QByteArray &bytes, int timeoutMs = 10000);

    /// Sends to every live connection.
    void write(const QByteArray &bytes);
    /// Closes every live connection from the device's side.
    void dropConnections();

signals:
    void bytesReceived(const QByteArray &bytes);

private:
    void onNewConnection();

    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_clients;
    QByteArray m_received;
    int m_accepted = 0;
};
