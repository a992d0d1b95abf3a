#include "dispenserline.h"

#include <QTest>

DispenserLine::DispenserLine(QObject *parent)
    : QObject(parent)
{
    connect(&m_device, &PtyDevice::bytesReceived, this, &DispenserLine::onBytes);
}

QByteArray DispenserLine::onLine(int dispenser, const QByteArray &bytes)
{
    QByteArray out;
    for (char byte : bytes)
        out.append(char(0x2F + dispenser)).append(byte);
    return out;
}

QByteArray DispenserLine::message(const QByteArray &hexDigits)
{
    QByteArray out(1, STX);
    quint8 sum = 0;
    for (char digit : hexDigits) {
        const int v = QByteArray(1, digit).toInt(nullptr, 16);
        const char byte = char((15 - v) * 16 + v);
        out.append(byte);
        sum = quint8(sum + quint8(byte));
    }
    out.append(ETX);
    sum = quint8(sum + ETX);
    out.append(char(sum));
    return out;
}

void DispenserLine::sendControl(int dispenser, char code, int times)
{
    m_device.write(onLine(dispenser, QByteArray(times, code)));
}

void DispenserLine::sendMessage(int dispenser, const QByteArray &hexDigits)
{
    m_device.write(onLine(dispenser, message(hexDigits)));
}

QByteArray DispenserLine::receivedBy(int dispenser) const
{
    return dispenser >= 1 && dispenser <= 6 ? m_streams[dispenser] : QByteArray();
}

QByteArray DispenserLine::takeReceivedBy(int dispenser)
{
    const QByteArray bytes = receivedBy(dispenser);
    if (dispenser >= 1 && dispenser <= 6)
        m_streams[dispenser].clear();
    return bytes;
}

bool DispenserLine::waitForReceivedBy(int dispenser, const QByteArray &bytes, int timeoutMs)
{
    return QTest::qWaitFor([&] { return receivedBy(dispenser).contains(bytes); }, timeoutMs);
}

void DispenserLine::onBytes(const QByteArray &bytes)
{
    m_pending += bytes;
    m_device.takeReceived();
    int i = 0;
    for (; i + 1 < m_pending.size(); i += 2) {
        const int dispenser = quint8(m_pending.at(i)) - 0x2F;
        if (dispenser >= 1 && dispenser <= 6)
            m_streams[dispenser].append(m_pending.at(i + 1));
    }
    m_pending.remove(0, i);
}
