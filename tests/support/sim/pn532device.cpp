/*
 * Turns the host's byte stream into commands and writes the replies to the same line. Received
 * bytes gather in m_buffer until a frame is whole; its command is then logged and answered before
 * the next frame is looked at.
 */
#include "pn532device.h"

#include <utility>

const QByteArray PN532Device::ack = QByteArray::fromHex("0000ff00ff00");

PN532Device::PN532Device(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &PN532Device::take);
}

QByteArray PN532Device::answerFrame(quint8 code, const QByteArray &payload)
{
    QByteArray body;
    body.append(char(0xD5)).append(char(code)).append(payload);
    int sum = 0;
    for (const char byte : body)
        sum += quint8(byte);
    QByteArray frame = QByteArray::fromHex("0000ff");
    frame.append(char(body.size())).append(char(0x100 - body.size()));
    // For code 0x15 without payload the body is D5 15, so LEN is 02, LCS FE and the checksum 0x100
    // - 0xEA = 0x16. The outer modulo turns 0x100 into 0.
    frame.append(body).append(char((0x100 - sum % 0x100) % 0x100)).append('\0');
    return frame;
}

void PN532Device::take(const QByteArray &bytes)
{
    // The base class emits its signal before it runs its script, so emptying its buffer here
    // leaves nothing for expect() steps to match.
    takeReceived();
    m_buffer += bytes;
    static const QByteArray wakeup = QByteArray::fromHex("5555000000");
    while (m_buffer.startsWith(wakeup)) {
        m_buffer.remove(0, wakeup.size());
        ++wakeups;
    }
    // Preamble, start code, LEN, LCS, D4, command, DCS, postamble.
    while (m_buffer.size() >= 5 && m_buffer.startsWith(QByteArray::fromHex("0000ff"))) {
        const int length = quint8(m_buffer.at(3));
        // LEN counts D4 and the command; seven more bytes surround them. With LEN 2 the frame has
        // 9 bytes and the command is the single byte at offset 6.
        if (m_buffer.size() < length + 7)
            return;
        const QByteArray command = m_buffer.mid(6, length - 1);
        m_buffer.remove(0, length + 7);
        commands << command;
        answer(command);
    }
}

void PN532Device::answer(const QByteArray &command)
{
    write(ack);
    if (!nextAnswer.isEmpty()) {
        write(std::exchange(nextAnswer, QByteArray()));
        return;
    }
    const auto code = quint8(command.at(0));
    switch (code) {
    case 0x02:
        if (!firmware.isEmpty())
            write(answerFrame(code + 1, firmware));
        break;
    case 0x14:
        write(answerFrame(code + 1, QByteArray()));
        break;
    case 0x4A:
        if (!uid.isEmpty()) {
            QByteArray target = QByteArray::fromHex("01010004 08");
            target.append(char(uid.size())).append(uid);
            write(answerFrame(code + 1, target));
        }
        break;
    default:
        break;
    }
}
