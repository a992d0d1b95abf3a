#include "trade/cards/pn532.h"

namespace {
// Time the chip gets for the answer of a command that needs no card.
constexpr quint16 kAnswerTimeoutMs = 1000;
} // namespace

PN532::PN532(PN532Interface &interface)
    : m_interface(interface)
{
}

void PN532::begin()
{
    m_interface.begin();
    m_interface.wakeup();
}

quint32 PN532::getFirmwareVersion()
{
    const quint8 header[] = { kGetFirmwareVersion };
    if (m_interface.writeCommand(header, sizeof header) != 0)
        return 0;
    if (m_interface.readResponse(m_buffer, sizeof m_buffer, kAnswerTimeoutMs) != 4)
        return 0;
    return quint32(m_buffer[0]) << 24 | quint32(m_buffer[1]) << 16 | quint32(m_buffer[2]) << 8 | m_buffer[3];
}

bool PN532::SAMConfig()
{
    // Normal mode, a time-out of 50 ms x 0x14, the chip drives its IRQ line.
    const quint8 header[] = { kSAMConfiguration, 0x01, 0x14, 0x01 };
    if (m_interface.writeCommand(header, sizeof header) != 0)
        return false;
    return m_interface.readResponse(m_buffer, sizeof m_buffer, kAnswerTimeoutMs) >= 0;
}

bool PN532::readPassiveTargetID(quint8 cardbaudrate, quint8 *uid, quint8 *uidLength, quint16 timeout)
{
    const quint8 header[] = { kInListPassiveTarget, 0x01, cardbaudrate };
    if (m_interface.writeCommand(header, sizeof header) != 0)
        return false;
    const qint16 length = m_interface.readResponse(m_buffer, sizeof m_buffer, timeout);
    // Targets found, target number, SENS_RES (2), SEL_RES, UID length, UID.
    constexpr int kUidOffset = 6;
    if (length < kUidOffset || m_buffer[0] != 1)
        return false;
    const quint8 size = m_buffer[kUidOffset - 1];
    if (size == 0 || size > kMaxUidLength || kUidOffset + size > length)
        return false;
    for (quint8 i = 0; i < size; ++i)
        uid[i] = m_buffer[kUidOffset + i];
    *uidLength = size;
    return true;
}
