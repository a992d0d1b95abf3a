#include "udpsocket.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QUdpSocket>

UdpSocket::UdpSocket(QObject *parent)
    : QObject(parent)
{
}

UdpSocket::UdpSocket()
    : UdpSocket(nullptr)
{
}

void UdpSocket::setAddress(QString address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged(address);
}

void UdpSocket::setPort(int port)
{
    if (m_port == port)
        return;
    delete m_socket;
    m_socket = new QUdpSocket(this);
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpSocket::fetchData);
    if (!m_socket->bind(QHostAddress::Any, quint16(port))) {
        qCritical() << objectName() << "greska podizanja udp servera na portu" << port;
        return;
    }
    m_port = port;
    emit portChanged(port);
}

void UdpSocket::fetchData()
{
    const QHostAddress peer(m_address);
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        if (!m_address.isEmpty() && !datagram.senderAddress().isEqual(peer, QHostAddress::TolerantConversion)) {
            qWarning() << objectName() << "datagram from" << datagram.senderAddress().toString() << "dropped, expected"
                       << m_address;
            continue;
        }
        read(datagram.data());
    }
}

void UdpSocket::read(const QByteArray &data)
{
    emit received(data);
}

qint64 UdpSocket::write(const QByteArray &data)
{
    if (!m_socket)
        return 0;
    const qint64 written = m_socket->writeDatagram(data, QHostAddress(m_address), quint16(m_port));
    if (written < 0) {
        qWarning() << objectName() << "datagram not sent" << m_socket->errorString();
        return written;
    }
    emit sent(data);
    return written;
}
