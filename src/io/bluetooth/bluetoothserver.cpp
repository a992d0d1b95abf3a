#include "bluetoothserver.h"

#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QDebug>

BluetoothServer::BluetoothServer(QObject *parent)
    : QBluetoothServer(QBluetoothServiceInfo::RfcommProtocol, parent)
{
    connect(this, &QBluetoothServer::newConnection, this, &BluetoothServer::clientConnected);
}

BluetoothServer::~BluetoothServer()
{
    if (m_serviceInfo.isRegistered())
        m_serviceInfo.unregisterService();
    qDeleteAll(m_clients);
}

void BluetoothServer::start()
{
    startService(true);
}

void BluetoothServer::startPrinter()
{
    startService(false);
}

QBluetoothServiceInfo BluetoothServer::serviceRecord(bool printing, quint8 channel)
{
    const QBluetoothUuid service(QString::fromLatin1(serviceUuid()));
    const QBluetoothUuid serviceClass(printing ? QBluetoothUuid::DirectPrinting : QBluetoothUuid::SerialPort);
    QBluetoothServiceInfo info;
    QBluetoothServiceInfo::Sequence classIds;
    classIds << QVariant::fromValue(serviceClass);
    info.setAttribute(QBluetoothServiceInfo::BluetoothProfileDescriptorList, classIds);
    classIds.prepend(QVariant::fromValue(service));
    info.setAttribute(QBluetoothServiceInfo::ServiceClassIds, classIds);
    info.setAttribute(QBluetoothServiceInfo::BluetoothProfileDescriptorList, classIds);
    info.setAttribute(QBluetoothServiceInfo::ServiceName, printing ? tr("Bt Print Server") : tr("Bt Chat Server"));
    info.setAttribute(QBluetoothServiceInfo::ServiceDescription,
                      printing ? tr("Example bluetooth print server") : tr("Example bluetooth chat server"));
    info.setAttribute(QBluetoothServiceInfo::ServiceProvider, tr("kelvora.me"));
    info.setServiceUuid(service);
    QBluetoothServiceInfo::Sequence browseGroups;
    browseGroups << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::PublicBrowseGroup));
    info.setAttribute(QBluetoothServiceInfo::BrowseGroupList, browseGroups);
    QBluetoothServiceInfo::Sequence protocols;
    QBluetoothServiceInfo::Sequence protocol;
    protocol << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::L2cap));
    protocols.append(QVariant::fromValue(protocol));
    protocol.clear();
    protocol << QVariant::fromValue(QBluetoothUuid(QBluetoothUuid::Rfcomm)) << QVariant::fromValue(channel);
    protocols.append(QVariant::fromValue(protocol));
    info.setAttribute(QBluetoothServiceInfo::ProtocolDescriptorList, protocols);
    return info;
}

// With no adapter there is nothing to listen on and nowhere to register: the record is
// still built, so what would be published can be seen, and the server stays idle.
void BluetoothServer::startService(bool printing)
{
    if (m_serviceInfo.isRegistered())
        m_serviceInfo.unregisterService();
    if (isListening())
        close();
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty()) {
        qWarning() << objectName() << "ERROR Listening on " << "no local Bluetooth adapter";
        m_serviceInfo = serviceRecord(printing, 0);
        qDebug() << objectName() << "Service registered" << false;
        return;
    }
    const QBluetoothAddress local = adapters.first().address();
    if (listen(local))
        qDebug() << objectName() << "Listening on " << local.toString();
    else
        qWarning() << objectName() << "ERROR Listening on " << local.toString();
    m_serviceInfo = serviceRecord(printing, quint8(serverPort()));
    qDebug() << objectName() << "Service registered" << m_serviceInfo.registerService(local);
}

void BluetoothServer::clientConnected()
{
    QBluetoothSocket *socket = nextPendingConnection();
    if (!socket)
        return;
    qDebug() << objectName() << "ClientConnected" << socket->peerAddress().toString() << socket->peerName();
    connect(socket, SIGNAL(readyRead()), this, SLOT(readSocket()));
    connect(socket, SIGNAL(disconnected()), this, SLOT(clientDisconnected()));
    m_clients.append(socket);
}

void BluetoothServer::clientDisconnected()
{
    auto *socket = qobject_cast<QBluetoothSocket *>(sender());
    if (!socket)
        return;
    qDebug() << objectName() << "ClientDisconnected" << socket->peerAddress().toString() << socket->peerName();
    m_clients.removeOne(socket);
    socket->deleteLater();
}

void BluetoothServer::readSocket()
{
    auto *socket = qobject_cast<QBluetoothSocket *>(sender());
    if (!socket)
        return;
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        qDebug() << objectName() << "RX " << line.toHex();
    }
}

void BluetoothServer::write(const QByteArray &data)
{
    for (QBluetoothSocket *socket : qAsConst(m_clients))
        socket->write(data);
}
