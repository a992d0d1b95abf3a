#include "tcpsocket.h"

#include <QDebug>
#include <QTcpSocket>

namespace {
constexpr int kConnectWaitMs = 30000;
}

TcpSocket::TcpSocket(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocket::tcpReadyRead);
    connect(m_socket, &QTcpSocket::connected, this, &TcpSocket::connected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpSocket::disconnected);
}

TcpSocket::TcpSocket()
    : TcpSocket(nullptr)
{
}

void TcpSocket::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    emit portChanged(port);
}

void TcpSocket::setAddress(QString address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged(address);
}

void TcpSocket::tcpReadyRead()
{
    read(m_socket->readAll());
}

void TcpSocket::read(const QByteArray &data)
{
    emit received(data);
}

void TcpSocket::connectIfUnconnected()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        m_socket->connectToHost(m_address, quint16(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

qint64 TcpSocket::write(const QByteArray &data)
{
    connectIfUnconnected();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qWarning() << objectName() << "Write ignored, port not connected, state" << m_socket->state();
        return 0;
    }
    const qint64 written = m_socket->write(data);
    if (written < 0) {
        qWarning() << objectName() << "Write failed" << m_socket->errorString();
        return written;
    }
    emit sent(data);
    return data.size();
}

void TcpSocket::waitForConnected()
{
    connectIfUnconnected();
    m_socket->waitForConnected(kConnectWaitMs);
}

void TcpSocket::connectToHost(const QHostAddress &address, quint16 port)
{
    qDebug() << objectName() << "Connecting to" << address << port;
    setAddress(address.toString());
    setPort(port);
    if (m_socket->state() == QAbstractSocket::ConnectingState
        || m_socket->state() == QAbstractSocket::HostLookupState) {
        qWarning() << objectName() << "Aborting previous connection atempt " << address << port;
        m_socket->abort();
    }
    m_socket->connectToHost(address, port, QIODevice::ReadWrite);
}

void TcpSocket::start()
{
    connectToHost(QHostAddress(m_address), quint16(m_port));
}
