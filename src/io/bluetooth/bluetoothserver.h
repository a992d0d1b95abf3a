#pragma once

#include <QBluetoothServer>
#include <QBluetoothServiceInfo>
#include <QList>

class QBluetoothSocket;

/// Listens for RFCOMM clients on the first local Bluetooth adapter and publishes a service
/// record for them: a printing service (`start`) or a serial-port service (`startPrinter`).
/// It logs the lines clients send, and `write` sends bytes to every client. Without an
/// adapter it says so and stays idle. Lives in the GUI thread and never blocks.
class BluetoothServer : public QBluetoothServer
{
    Q_OBJECT

public:
    /// The system's own service UUID, by which clients find the service.
    static const char *serviceUuid() { return "e8e10f95-1a70-4b27-9ccf-02010264e9c8"; }

    Q_INVOKABLE explicit BluetoothServer(QObject *parent = nullptr);
    ~BluetoothServer() override;

    /// The record `start` or `startPrinter` filled last (empty before).
    QBluetoothServiceInfo serviceInfo() const { return m_serviceInfo; }
    /// The record of the printing (0x1118) or the serial-port (0x1101) variant for `channel`.
    static QBluetoothServiceInfo serviceRecord(bool printing, quint8 channel);
    int clientCount() const { return m_clients.size(); }

public slots:
    void start();
    void startPrinter();
    void clientConnected();
    void clientDisconnected();
    void readSocket();
    void write(const QByteArray &data);

private:
    void startService(bool printing);

    QList<QBluetoothSocket *> m_clients;
    QBluetoothServiceInfo m_serviceInfo;
};
