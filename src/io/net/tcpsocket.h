#pragma once

#include "io/portinterface.h"

#include <QHostAddress>
#include <QObject>

class QTcpSocket;

/// A TCP client carrying a device's byte stream (serial-to-network converters, LED panels,
/// the single-instance check). Connects on the first write; a write while not connected is
/// dropped with a warning. Lives and works in its owner's thread.
class TcpSocket : public QObject, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)

public:
    Q_INVOKABLE explicit TcpSocket(QObject *parent);
    Q_INVOKABLE TcpSocket();

    QTcpSocket *socket() const { return m_socket; }

signals:
    void portChanged(int port);
    void addressChanged(QString address);
    void connected();
    void disconnected();
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;

public slots:
    int port() const { return m_port; }
    void setPort(int port);
    QString address() const { return m_address; }
    void setAddress(QString address);
    void tcpReadyRead();
    void connectToHost(const QHostAddress &address, quint16 port);
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void waitForConnected();
    void start();

private:
    void connectIfUnconnected();

    QString m_address;
    int m_port = 5325;
    QTcpSocket *m_socket = nullptr;
};
