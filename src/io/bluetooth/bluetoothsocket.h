#pragma once

#include "io/port.h"

#include <QBluetoothSocket>
#include <QPointer>

class QIODevice;

/// A port to the serial-port service of a remote Bluetooth device (a receipt printer) over
/// RFCOMM; `address` is the device's address ("66:11:22:33:44:55"). What the device sends
/// comes up through `received` one whole line (LF included) at a time. `open` returns at
/// once and the connection completes later; the port's own open state is left to its
/// owner. Lives in the GUI thread and never blocks.
class BluetoothSocket : public Port
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit BluetoothSocket(QObject *parent = nullptr);
    ~BluetoothSocket() override;

    QBluetoothSocket *socket() const { return m_socket; }

public slots:
    /// The count the socket accepted (-1 when it refused); 0 with no socket.
    qint64 write(const QByteArray &data) override;
    void open() override;
    void close() override;
    void connected();
    void disconnected();
    void onSocketErrorOccurred(QBluetoothSocket::SocketError error);
    void stateChanged(QBluetoothSocket::SocketState state);
    void readyRead();

protected:
    /// Delivers every complete line waiting in `device`; the rest waits for its line end.
    void readLines(QIODevice *device);

private:
    QPointer<QBluetoothSocket> m_socket;
};
