#include "cardreaderemidevice.h"

#include <QTest>

CardReaderEMIDevice::CardReaderEMIDevice(QObject *parent)
    : PtyDevice(parent)
{
}

// Reflected polynomial 0x1D (0xB8 shifted right), initial value 0xFF, no final XOR.
quint8 CardReaderEMIDevice::crc8(const QByteArray &bytes)
{
    quint8 crc = 0xFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint8((crc >> 1) ^ 0xB8) : quint8(crc >> 1);
    }
    return crc;
}

QByteArray CardReaderEMIDevice::frame(const QByteArray &code, quint8 address)
{
    QByteArray bytes;
    bytes.append(char(address)).append('\x00').append('\x81').append(code.left(4));
    quint8 check = 0;
    for (const char byte : code.left(4))
        check ^= quint8(byte);
    bytes.append(char(check));
    bytes.append(char(crc8(bytes)));
    return bytes;
}

QList<QByteArray> CardReaderEMIDevice::answers() const
{
    QList<QByteArray> frames;
    const QByteArray bytes = received();
    for (int at = 0; at + kAnswerLength <= bytes.size(); at += kAnswerLength)
        frames << bytes.mid(at, kAnswerLength);
    return frames;
}

bool CardReaderEMIDevice::waitForAnswers(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return answers().size() >= count; }, timeoutMs);
}
