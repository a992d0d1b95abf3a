#pragma once

#include "io/portinterface.h"

#include <QObject>

class QUdpSocket;

/// A UDP endpoint carrying a device's byte stream (the barrier and reader boards of parking
/// sites): bound to `port` locally, sends every write as one datagram to `address` at the same
/// port, and emits each datagram received as one `received`. With an address configured,
/// datagrams from any other sender are dropped: a board is the only peer it listens to.
class UdpSocket : public QObject, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString address READ getAddress WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int port READ getPort WRITE setPort NOTIFY portChanged)

public:
    Q_INVOKABLE explicit UdpSocket(QObject *parent);
    Q_INVOKABLE UdpSocket();

signals:
    void portChanged(int port);
    void addressChanged(QString address);
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;

public slots:
    int getPort() const { return m_port; }
    void setPort(int port);
    QString getAddress() const { return m_address; }
    void setAddress(QString address);
    void fetchData();
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;

private:
    QString m_address;
    int m_port = 0;
    QUdpSocket *m_socket = nullptr;
};
