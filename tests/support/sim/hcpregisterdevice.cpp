#include "hcpregisterdevice.h"

#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kWait = 0x08;

qint64 le(const QByteArray &bytes, int at, int size)
{
    qint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    if (size == 4)
        value = qint32(value);
    return value;
}

QByteArray status(int code)
{
    return QByteArray(1, char(0x7F)) + char(code);
}
} // namespace

HcpRegisterDevice::HcpRegisterDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &HcpRegisterDevice::take);
}

quint16 HcpRegisterDevice::sum(const QByteArray &bytes)
{
    quint32 total = 0;
    for (const char b : bytes)
        total += quint8(b);
    return quint16(total);
}

QByteArray HcpRegisterDevice::answerFrame(const QByteArray &payload, bool wide)
{
    QByteArray body;
    body += char(payload.size() & 0xFF);
    if (wide)
        body += char((payload.size() >> 8) & 0xFF);
    body += payload;
    const quint16 total = sum(body);
    return char(wide ? 0x01 : 0x02) + body + char(total >> 8) + char(total & 0xFF);
}

QList<int> HcpRegisterDevice::codes() const
{
    QList<int> out;
    for (const QByteArray &c : m_commands)
        out << quint8(c.at(0));
    return out;
}

bool HcpRegisterDevice::waitForCommands(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

void HcpRegisterDevice::take(const QByteArray &bytes)
{
    for (const char b : bytes) {
        if (m_rx.isEmpty()) {
            if (b == kAck && m_awaitingAck) {
                m_awaitingAck = false;
            } else if (b == kNak) {
                ++m_naksHeard;
                if (m_awaitingAck) {
                    if (m_otherForm) {
                        m_otherForm = false;
                        m_lastWide = !m_lastWide;
                    }
                    write(answerFrame(m_lastPayload, m_lastWide));
                }
            } else if (b == 0x02 || b == 0x03) {
                m_rx += b;
            }
            continue;
        }
        m_rx += b;
        if (m_rx.size() < 2 || m_rx.size() < quint8(m_rx.at(1)) + 4)
            continue;
        const QByteArray frame = m_rx;
        m_rx.clear();
        const int n = frame.size();
        const quint16 expected = quint16(quint8(frame.at(n - 2)) << 8 | quint8(frame.at(n - 1)));
        const bool textForm = frame.at(0) == 0x03;
        if (sum(frame.mid(1, n - 3)) != expected || (textForm && (n < 5 || frame.at(2) != '\0'))) {
            ++m_badFrames;
            if (!m_silent)
                write(QByteArray(1, kNak));
            continue;
        }
        onRequest(textForm ? frame.mid(3, n - 5) : frame.mid(2, n - 4));
    }
}

void HcpRegisterDevice::onRequest(const QByteArray &request)
{
    if (request.isEmpty())
        return;
    m_commands << request;
    if (m_silent)
        return;
    if (m_nak) {
        m_nak = false;
        write(QByteArray(1, kNak));
        return;
    }
    write(QByteArray(1, kAck));
    const quint8 code = quint8(request.at(0));
    bool wide = false;
    if (m_failures.contains(code)) {
        m_lastPayload = status(m_failures.take(code));
    } else if (m_fixed.contains(code)) {
        m_lastPayload = m_fixed.value(code);
    } else {
        m_lastPayload = execute(code, request.mid(1), wide);
        m_executed << request;
    }
    m_lastWide = wide || m_wide;
    m_wide = false;
    const int waits = m_waits;
    m_waits = 0;
    for (int i = 0; i < waits; ++i)
        QTimer::singleShot(i * m_waitInterval, this, [this] { write(QByteArray(1, kWait)); });
    const int after = waits * m_waitInterval + m_delay;
    if (after > 0)
        QTimer::singleShot(after, this, &HcpRegisterDevice::sendAnswer);
    else
        sendAnswer();
}

void HcpRegisterDevice::sendAnswer()
{
    QByteArray bytes = m_stray + answerFrame(m_lastPayload, m_lastWide);
    m_stray.clear();
    if (m_spoil) {
        m_spoil = false;
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x33);
    }
    m_awaitingAck = true;
    write(bytes);
}

QByteArray HcpRegisterDevice::execute(quint8 code, const QByteArray &data, bool &wide)
{
    switch (code) {
    case 0x01:
        if (data.size() != 8)
            return status(101);
        m_clockMs = le(data, 0, 8);
        return status(0);
    case 0x0C: {
        const int zero = data.indexOf('\0', 12);
        if (data.size() < 12 || zero < 0 || data.size() != zero + 6)
            return status(101);
        Item item;
        item.name = data.mid(12, zero - 12);
        item.tax = quint8(data.at(zero + 1)) / 16;
        item.cents = le(data, zero + 2, 4);
        m_items.insert(int(le(data, 0, 4)), item);
        return status(0);
    }
    case 0x0E:
        m_items.clear();
        return status(0);
    case 0x1A:
        m_printed << "text " + data.mid(2);
        return status(0);
    case 0x20: {
        QByteArray rates;
        for (const quint16 r : m_taxRates) {
            rates += char(r & 0xFF);
            rates += char(r >> 8);
        }
        wide = true;
        return rates;
    }
    case 0x30: {
        if (data.size() != 8)
            return status(101);
        if (data.startsWith(QByteArray("\xFF\x00\x00\x00", 4))) {
            // A cancel with no receipt open is refused as "receipt not started".
            if (!m_receiptOpen)
                return status(38);
            m_receiptOpen = false;
            m_printed << "cancelled";
            return status(0);
        }
        const int id = int(le(data, 0, 4));
        if (!m_items.contains(id))
            return status(18);
        const qint64 thousandths = le(data, 4, 4);
        if (!m_receiptOpen) {
            m_receiptOpen = true;
            m_receiptCents = 0;
            m_paidCents = 0;
        }
        const qint64 line = (m_items.value(id).cents * thousandths + 500) / 1000;
        m_receiptCents += line;
        m_printed << "sale " + QByteArray::number(id) + " " + QByteArray::number(line);
        return status(0);
    }
    case 0x33: {
        if (data.size() != 5)
            return status(101);
        if (!m_receiptOpen)
            return status(38);
        const qint64 amount = le(data, 0, 4);
        m_paidCents += amount;
        m_printed << "payment " + QByteArray::number(quint8(data.at(4))) + " " + QByteArray::number(amount);
        if (m_paidCents >= m_receiptCents) {
            m_receiptOpen = false;
            m_dayCents += m_receiptCents;
            ++m_receipts;
        }
        return status(0);
    }
    case 0x58:
        if (m_receiptOpen)
            return status(34);
        ++m_zCounter;
        m_dayCents = 0;
        return status(0);
    case 0x24:
    case 0x38:
    case 0x59:
    case 0x5A:
    case 0x70:
        return status(0);
    default:
        return status(102);
    }
}
