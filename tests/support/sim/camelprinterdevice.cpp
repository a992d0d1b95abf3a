#include "camelprinterdevice.h"

#include <QTest>
#include <QTimer>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char DC1 = 0x11;
constexpr char NAK = 0x15;

quint8 xorOf(const QByteArray &bytes)
{
    quint8 x = 0;
    for (const char b : bytes)
        x ^= quint8(b);
    return x;
}
} // namespace

CamelPrinterDevice::CamelPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &CamelPrinterDevice::take);
}

QByteArray CamelPrinterDevice::frame(const QByteArray &data)
{
    const QByteArray body = data + ETX;
    return STX + body + char(xorOf(body));
}

bool CamelPrinterDevice::waitForCommands(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

void CamelPrinterDevice::take(const QByteArray &bytes)
{
    for (const char b : bytes)
        onByte(quint8(b));
}

void CamelPrinterDevice::onByte(quint8 byte)
{
    if (m_checkNext) {
        m_checkNext = false;
        m_inFrame = false;
        onFrame(m_frame, byte);
        return;
    }
    if (m_inFrame) {
        if (byte == ETX)
            m_checkNext = true;
        else
            m_frame.append(char(byte));
        return;
    }
    switch (byte) {
    case STX:
        m_inFrame = true;
        m_frame.clear();
        break;
    case ACK:
        if (m_ackAwaited && !m_refusing) {
            m_ackAwaited = false;
            ++m_acks;
            break;
        }
        m_refusing = false;
        m_commands << QByteArray(1, ACK);
        answer(frame(QByteArray(1, char(m_status)) + char(m_error)));
        break;
    case ENQ:
        m_commands << QByteArray(1, ENQ);
        answer(frame(QByteArray(1, char(m_status)) + char(m_error)));
        break;
    case DC1: {
        m_commands << QByteArray(1, DC1);
        const quint8 status2 = m_status2.size() > 1 ? m_status2.takeFirst() : m_status2.value(0);
        answer(frame(QByteArray(1, char(status2))));
        break;
    }
    default:
        m_commands << QByteArray(1, char(byte));
        break;
    }
}

void CamelPrinterDevice::onFrame(const QByteArray &data, quint8 check)
{
    m_commands << data;
    if (m_silent)
        return;
    if (check != xorOf(data + ETX) || m_naks > 0) {
        if (m_naks > 0)
            --m_naks;
        send(QByteArray(1, NAK));
        return;
    }
    if (data == m_refused) {
        m_refused.clear();
        m_refusing = true;
        send(QByteArray(1, ENQ));
        return;
    }
    if (m_answers.contains(data))
        answer(frame(m_answers.value(data)));
    else
        send(QByteArray(1, ACK));
}

void CamelPrinterDevice::answer(const QByteArray &bytes)
{
    if (m_silent)
        return;
    QByteArray out = bytes;
    if (m_spoil) {
        m_spoil = false;
        out[out.size() - 1] = char(out.at(out.size() - 1) ^ 0xFF);
    }
    m_ackAwaited = true;
    send(out);
}

void CamelPrinterDevice::send(const QByteArray &bytes)
{
    if (m_delayMs <= 0)
        write(bytes);
    else
        QTimer::singleShot(m_delayMs, this, [this, bytes] { write(bytes); });
}
