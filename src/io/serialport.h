#pragma once

#include "port.h"

#include <QPointer>
#include <QSerialPort>

class QThread;
class QTimer;

/// The configurable serial line over Qt's serial-port module: fiscal printers, barcode
/// readers, customer displays and RS-485 tilde lines. Adds to the port contract the device
/// name and baud rate, a new pseudo terminal for Windows-style names ("COM3"), a 7-bit
/// parity emulated in bit 7 on an 8-bit line, hexadecimal traffic logging, and a fixed
/// 5-second retry after any device error. Works in the thread its object lives in (the
/// main thread for configured objects) and never starts a thread of its own.
class SerialPort : public Port
{
    Q_OBJECT
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate NOTIFY baudRateChanged)
    Q_PROPERTY(int internalParity READ internalParity WRITE setInternalParity NOTIFY internalParityChanged)

public:
    /// Emulated parity in bit 7: 2 even, 3 odd, 4 space, 5 mark; 0 none.
    enum InternalParity { NoParity = 0, EvenParity = 2, OddParity = 3, SpaceParity = 4, MarkParity = 5 };

    Q_INVOKABLE explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    int baudRate() const { return m_baudRate; }
    int internalParity() const { return m_internalParity; }

    /// For a "COM" name: that name and the pseudo terminal's other side ("/dev/pts/3") it
    /// opened last, for whoever attaches a device's program; empty before the first open.
    QString pseudoTerminalName() const { return m_pseudoTerminalName; }
    QString pseudoTerminalSlave() const { return m_pseudoTerminalSlave; }

    /// The bytes as they go on the line with the emulated parity `parity`.
    static QByteArray withParity(const QByteArray &data, int parity);

    static constexpr int kReconnectMs = 5000;

signals:
    void baudRateChanged(int baudRate);
    /// A "COM" name's new pseudo terminal is open; `slave` is the side a device's program opens.
    void pseudoTerminalOpened(QString name, QString slave);
    void internalParityChanged(int internalParity);

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void start();
    void open() override;
    void close() override;
    void setBaudRate(int baudRate);
    /// A name containing "COM" selects a new pseudo terminal: it is stored as "/dev/ptmx".
    void setAddress(const QString &address) override;
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void setInternalParity(int internalParity);

private:
    void logBytes(const char *direction, const QByteArray &data) const;

    QPointer<QSerialPort> m_device;
    QTimer *m_reconnectTimer = nullptr;
    QThread *m_thread = nullptr;
    int m_baudRate = 9600;
    int m_internalParity = NoParity;
    QString m_masterLink;
    /// The configured "COM" name a pseudo terminal stands in for ("COM17" of "//./COM17").
    QString m_pseudoTerminalName;
    QString m_pseudoTerminalSlave;
};
