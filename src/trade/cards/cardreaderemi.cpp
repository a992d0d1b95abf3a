/*
 * Assembles frames from single bytes and hands the card code of each accepted frame to the base
 * class. readChar buffers bytes until a start byte fixes where the frame ends; judgeFrame then
 * checks the CRC, the XOR byte and the address before it calls checkCode. In the other direction,
 * accept and refuse wrap a fixed body with address and CRC and emit it through sent.
 */
#include "trade/cards/cardreaderemi.h"

#include "core/systemclock.h"
#include "io/crccalc.h"

#include <QDebug>

namespace {
// Offsets from the start byte.
constexpr int kAddressOffset = -2;
constexpr int kXorOffset = 5;
constexpr int kLastOffset = 6;
constexpr int kCodeBytes = 4;
} // namespace

CardReaderEMI::CardReaderEMI(QObject *parent)
    : CardReader(parent)
{
    m_readerAddress = 1;
    m_type = QStringLiteral("mifare");
}

void CardReaderEMI::setUnsafe(bool unsafe)
{
    if (m_unsafe == unsafe)
        return;
    m_unsafe = unsafe;
    emit unsafeChanged(unsafe);
}

int CardReaderEMI::CRC8(const char *data, int length) const
{
    return CRCCalc::CRC8(reinterpret_cast<const unsigned char *>(data), length);
}

void CardReaderEMI::read(const QByteArray &data)
{
    emit received(data);
    for (const char byte : data)
        readChar(byte);
}

void CardReaderEMI::write(const QByteArray &data)
{
    emit sent(data);
}

void CardReaderEMI::reset()
{
    m_buffer.clear();
    m_frameEnd = 0;
}

void CardReaderEMI::readChar(char byte)
{
    const QDateTime now = SystemClock::now();
    if (!m_buffer.isEmpty() && m_previousByte.isValid()) {
        const qint64 pause = m_previousByte.msecsTo(now);
        // After a long gap the partial bytes are dropped, so that they are not joined to the next
        // frame.
        if (pause > kPauseMs) {
            qWarning() << objectName() << " ponisten paket na znaku br " << m_buffer.size() << " zbog pauze od "
                       << pause << " ms";
            reset();
        }
    }
    m_previousByte = now;
    // While no start byte has come, only the last two bytes are worth keeping: the address is
    // expected two places ahead of the start byte.
    if (m_frameEnd == 0 && m_buffer.size() >= kWaitCapacity)
        m_buffer = m_buffer.right(-kAddressOffset);
    m_buffer.append(byte);
    if (m_frameEnd == 0) {
        // With the start byte at index 2 the frame ends at index 8 and is judged once 9 bytes are
        // held. An equal byte within the frame counts as data.
        if (quint8(byte) == kStartByte)
            m_frameEnd = m_buffer.size() - 1 + kLastOffset;
        return;
    }
    if (m_buffer.size() > m_frameEnd) {
        judgeFrame();
        reset();
    }
}

void CardReaderEMI::judgeFrame()
{
    const int start = m_frameEnd - kLastOffset;
    const auto at = [this](int index) { return quint8(m_buffer.at(index)); };
    // The CRC runs over the whole buffer, bytes ahead of the start byte included, and must come
    // out as 0 with the frame's own CRC byte last.
    if (CRC8(m_buffer.constData(), m_buffer.size()) != 0) {
        qCritical() << objectName() << " crc8 greska paketa";
        return;
    }
    quint8 check = 0;
    for (int i = 1; i <= kCodeBytes; ++i)
        check ^= at(start + i);
    if (at(start + kXorOffset) != check) {
        qCritical() << objectName() << " cxor greska koda kartice";
        return;
    }
    // A start byte among the first two bytes leaves no address byte: not a frame for us.
    const int addressIndex = start + kAddressOffset;
    if (addressIndex < 0 || at(addressIndex) != m_readerAddress) {
        const char address = addressIndex < 0 ? '?' : char(at(addressIndex));
        qDebug() << objectName() << "Adresa citaca nije prepoznata " << address;
        return;
    }
    QString code;
    // Reads the code bytes from last to first: 01 02 03 04 becomes "04030201", and their XOR
    // checked above is 04.
    for (int i = kCodeBytes; i >= 1; --i)
        code += QStringLiteral("%1").arg(at(start + i), 2, 16, QLatin1Char('0')).toUpper();
    qWarning() << objectName() << " primaknuta kartica " << code;
    checkCode(code);
}

void CardReaderEMI::answer(const QByteArray &body)
{
    // The CRC covers the leading zero byte, the address and the body, so it has to be appended
    // last.
    m_sendBuffer = QByteArray(1, '\0');
    m_sendBuffer.append(char(m_readerAddress)).append(body);
    m_sendBuffer.append(char(CRC8(m_sendBuffer.constData(), m_sendBuffer.size())));
    write(m_sendBuffer);
}

// Byte 4 has no meaning the device looks at; it is sent as 0 and the CRC covers it.
void CardReaderEMI::accept()
{
    answer(QByteArray::fromHex("8015007997a5a32c"));
}

void CardReaderEMI::refuse()
{
    answer(QByteArray::fromHex("801200878787772b"));
}
