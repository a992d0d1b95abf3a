#include "customprinterdevice.h"

#include <QTest>

namespace {
const QByteArray kHead("\xAA\x55\x11\x00\x01\x02", 6);
}

CustomPrinterDevice::CustomPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &CustomPrinterDevice::take);
}

quint16 CustomPrinterDevice::crc(const QByteArray &bytes)
{
    quint16 value = 0xFFFF;
    for (const char c : bytes) {
        value ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? quint16((value >> 1) ^ 0x8408) : quint16(value >> 1);
    }
    return value;
}

QByteArray CustomPrinterDevice::job() const
{
    QByteArray all;
    for (const QByteArray &p : m_payloads)
        all += p;
    return all;
}

bool CustomPrinterDevice::waitForFrames(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_payloads.size() + m_bad >= count; }, timeoutMs);
}

void CustomPrinterDevice::take(const QByteArray &bytes)
{
    m_pending += bytes;
    for (;;) {
        const int start = m_pending.indexOf(kHead);
        if (start < 0) {
            m_pending = m_pending.right(kHead.size() - 1);
            return;
        }
        m_pending.remove(0, start);
        if (m_pending.size() < kHead.size() + 1)
            return;
        const int length = quint8(m_pending.at(kHead.size()));
        const int total = kHead.size() + 1 + length + 2;
        if (m_pending.size() < total)
            return;
        const QByteArray body = m_pending.left(total - 2);
        const quint16 sent = quint16(quint8(m_pending.at(total - 2)) | (quint8(m_pending.at(total - 1)) << 8));
        if (sent == crc(body))
            m_payloads << body.mid(kHead.size() + 1);
        else
            ++m_bad;
        m_pending.remove(0, total);
    }
}
