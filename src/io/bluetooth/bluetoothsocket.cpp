#include "bluetoothsocket.h"

#include <QDebug>

BluetoothSocket::BluetoothSocket(QObject *parent)
    : Port(parent)
{
}

BluetoothSocket::~BluetoothSocket()
{
    delete m_socket;
}

// A second open replaces the socket: the earlier one is closed and released first, so a
// printer never holds two connections of the same port.
void BluetoothSocket::open()
{
    if (m_socket) {
        qDebug() << objectName() << "socket allready open, close first";
        close();
    }
    m_socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol);
    const QBluetoothAddress remote(address());
    const QBluetoothUuid service(QBluetoothUuid::SerialPort);
    qDebug() << "Create socket";
    connect(m_socket, &QBluetoothSocket::stateChanged, this, &BluetoothSocket::stateChanged);
    connect(m_socket, &QBluetoothSocket::readyRead, this, &BluetoothSocket::readyRead);
    connect(m_socket, &QBluetoothSocket::connected, this, &BluetoothSocket::connected);
    connect(m_socket, &QBluetoothSocket::disconnected, this, &BluetoothSocket::disconnected);
    connect(m_socket, QOverload<QBluetoothSocket::SocketError>::of(&QBluetoothSocket::error), this,
            &BluetoothSocket::onSocketErrorOccurred);
    qDebug() << "Connect to QBluetoothUuid::SerialPort " << remote.toString() << service.toString();
    m_socket->connectToService(remote, service, QIODevice::ReadWrite);
}

// The socket may be the one emitting right now: it goes once control is back in the loop.
void BluetoothSocket::close()
{
    if (!m_socket)
        return;
    QBluetoothSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

qint64 BluetoothSocket::write(const QByteArray &data)
{
    if (!m_socket)
        return 0;
    const qint64 accepted = m_socket->write(data);
    Port::write(accepted > 0 ? data.left(int(accepted)) : QByteArray());
    return accepted;
}

void BluetoothSocket::readyRead()
{
    if (m_socket)
        readLines(m_socket);
}

void BluetoothSocket::readLines(QIODevice *device)
{
    while (device->canReadLine()) {
        const QByteArray line = device->readLine();
        qDebug() << objectName() << "received" << line.toHex();
        Port::read(line);
    }
}

void BluetoothSocket::connected()
{
    qInfo() << objectName() << " Bluetooth connected " << address();
}

void BluetoothSocket::disconnected()
{
    qWarning() << objectName() << " Bluetooth disconnected " << address();
}

void BluetoothSocket::onSocketErrorOccurred(QBluetoothSocket::SocketError error)
{
    qWarning() << objectName() << " Bluetooth Socket error " << error;
}

void BluetoothSocket::stateChanged(QBluetoothSocket::SocketState state)
{
    qDebug() << objectName() << " Bluetooth State changed " << state;
}
