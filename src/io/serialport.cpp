#include "serialport.h"

#include "pseudoterminal.h"

#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QThread>
#include <QTimer>

SerialPort::SerialPort(QObject *parent)
    : Port(parent)
    , m_reconnectTimer(new QTimer(this))
    , m_thread(new QThread(this))
{
    m_reconnectTimer->setInterval(kReconnectMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &SerialPort::open);
    // Kept for configurations that start the port through its thread: the thread only
    // triggers the open, which still runs in the port's own thread.
    is(QStringLiteral("QThread"), m_thread);
    connect(m_thread, &QThread::started, this, &SerialPort::open);
}

SerialPort::~SerialPort()
{
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
}

void SerialPort::setBaudRate(int baudRate)
{
    if (m_baudRate == baudRate)
        return;
    m_baudRate = baudRate;
    emit baudRateChanged(baudRate);
}

void SerialPort::setInternalParity(int internalParity)
{
    if (m_internalParity == internalParity)
        return;
    m_internalParity = internalParity;
    emit internalParityChanged(internalParity);
}

// Configurations written for Windows name their ports "COM1", "//./COM17" and so on; here
// each of them is a new pseudo terminal that the device's program opens from the other side.
void SerialPort::setAddress(const QString &address)
{
    const bool pseudoTerminal = address.contains(QLatin1String("COM"));
    m_pseudoTerminalName = pseudoTerminal ? address.section(QLatin1Char('/'), -1) : QString();
    Port::setAddress(pseudoTerminal ? QString::fromLatin1(PseudoTerminal::multiplexer()) : address);
}

void SerialPort::start()
{
    open();
}

void SerialPort::open()
{
    if (m_device) {
        qCritical() << objectName() << "Port vec otvoren, prvo zatvori";
        return;
    }
    const bool pseudoTerminal = address() == QLatin1String(PseudoTerminal::multiplexer());
    if (pseudoTerminal && m_masterLink.isEmpty())
        m_masterLink = PseudoTerminal::newMasterLink();
    auto *device = new QSerialPort(this);
    m_device = device;
    is(QStringLiteral("QSerialPort"), device);
    device->setPortName(pseudoTerminal ? m_masterLink : address());
    device->setBaudRate(m_baudRate);
    // Connected before opening, so an error while opening takes the error path: it closes
    // the device and arms the retry.
    connect(device, &QSerialPort::readyRead, this, &SerialPort::onReadyRead);
    connect(device, &QSerialPort::errorOccurred, this, &SerialPort::onError);
    if (!device->open(QIODevice::ReadWrite))
        return;
    m_reconnectTimer->stop();
    if (pseudoTerminal) {
        const QString slave = PseudoTerminal::unlockSlave(device->handle());
        if (!slave.isEmpty()) {
            qWarning() << QStringLiteral("%1 connected to pseudo terminal %2").arg(objectName(), slave);
            // "COM1.pty" in the working folder names the other side for a simulator that
            // plays the device; a new terminal at every open, so the file is written anew.
            QFile named(m_pseudoTerminalName + QStringLiteral(".pty"));
            if (m_pseudoTerminalName.isEmpty() || !named.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || named.write(slave.toUtf8() + '\n') < 0)
                qWarning() << objectName() << "Ne mogu da upisem ime pseudo terminala u" << named.fileName();
            m_pseudoTerminalSlave = slave;
            emit pseudoTerminalOpened(m_pseudoTerminalName, slave);
        }
    }
    qInfo() << objectName() << "Otvoren port" << address() << m_baudRate;
    setIsOpen(true);
}

// The device may be the one reporting an error right now: it is only discarded once
// control has returned to the event loop.
void SerialPort::close()
{
    if (!m_device) {
        qWarning() << objectName() << "Pozvana funkcija SerialPort::close na nullptr objektu";
        return;
    }
    qWarning() << objectName() << "closing port (user)";
    QSerialPort *device = m_device;
    m_device = nullptr;
    device->disconnect(this);
    if (device->isOpen())
        device->close();
    else
        qWarning() << objectName() << "Port allready closed";
    is(QStringLiteral("QSerialPort"), nullptr);
    device->deleteLater();
    setIsOpen(false);
}

void SerialPort::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    const char *name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    // A COM name is told by that name: its device is the multiplexer, which names no line.
    const QString line = m_pseudoTerminalName.isEmpty() ? address() : m_pseudoTerminalName;
    setLastError(QStringLiteral("Greska: %1 %2 %3").arg(QString::fromLatin1(name), line, QString::number(m_baudRate)));
    close();
    m_reconnectTimer->start();
}

void SerialPort::onReadyRead()
{
    if (!m_device) {
        qCritical() << objectName() << "Received ready from nullptr";
        return;
    }
    QByteArray chunk = m_device->readAll();
    while (!chunk.isEmpty()) {
        if (log())
            logBytes("<-", chunk);
        read(chunk);
        // A receiver may have closed the port while handling the chunk.
        if (!m_device)
            return;
        chunk = m_device->readAll();
        if (!chunk.isEmpty())
            qDebug() << objectName() << "ready read Additional data" << chunk.size();
    }
}

void SerialPort::read(const QByteArray &data)
{
    if (m_internalParity == NoParity) {
        Port::read(data);
        return;
    }
    // The parity bit is not verified: the emulating side only ever cared about the 7 bits.
    QByteArray stripped = data;
    for (char &byte : stripped)
        byte = char(quint8(byte) & 0x7F);
    Port::read(stripped);
}

qint64 SerialPort::write(const QByteArray &data)
{
    if (log())
        logBytes("->", data);
    emit sent(data);
    if (!m_device || !m_device->isOpen()) {
        qDebug() << objectName() << "Port jos nije otvoren";
        return 0;
    }
    m_device->write(withParity(data, m_internalParity));
    m_device->flush();
    return data.size();
}

QByteArray SerialPort::withParity(const QByteArray &data, int parity)
{
    if (parity != EvenParity && parity != OddParity && parity != SpaceParity && parity != MarkParity)
        return data;
    QByteArray out = data;
    for (char &byte : out) {
        const quint8 low = quint8(byte) & 0x7F;
        const quint8 odd = quint8(qPopulationCount(low) & 1);
        quint8 high = 0;
        switch (parity) {
        case EvenParity: high = odd; break;
        case OddParity: high = 1 - odd; break;
        case MarkParity: high = 1; break;
        default: break;
        }
        byte = char(low | (high << 7));
    }
    return out;
}

void SerialPort::logBytes(const char *direction, const QByteArray &data) const
{
    qDebug() << objectName() << direction << QString::fromLatin1(data.toHex(' '));
}
