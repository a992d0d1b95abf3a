#include "uhfreaderdevice.h"

#include <QStringList>

UHFReaderDevice::UHFReaderDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &UHFReaderDevice::take);
}

QByteArray UHFReaderDevice::answerFrame(quint8 address, quint8 status, const QByteArray &payload)
{
    QByteArray frame;
    frame.append(char(0x0B)).append(char(address)).append(char(payload.size() + 2)).append(char(status));
    frame.append(payload);
    int sum = 0;
    for (const char byte : frame)
        sum += quint8(byte);
    return frame.append(char((256 - sum % 256) % 256));
}

QStringList UHFReaderDevice::commandCodes() const
{
    QStringList codes;
    for (const QByteArray &request : requests)
        codes << request.mid(3, 1).toHex();
    return codes;
}

void UHFReaderDevice::take(const QByteArray &bytes)
{
    takeReceived();
    m_buffer += bytes;
    while (!m_buffer.isEmpty()) {
        if (m_buffer.at(0) != 0x0A) {
            m_buffer.remove(0, 1);
            continue;
        }
        if (m_buffer.size() < 3 || m_buffer.size() < quint8(m_buffer.at(2)) + 3)
            return;
        const QByteArray request = m_buffer.left(quint8(m_buffer.at(2)) + 3);
        m_buffer.remove(0, request.size());
        requests << request;
        answer(request);
    }
}

void UHFReaderDevice::answer(const QByteArray &request)
{
    if (silent || quint8(request.at(1)) != address)
        return;
    QByteArray payload;
    switch (quint8(request.at(3))) {
    case 0x44:
        m_unread = tags;
        break;
    case 0x80: {
        const auto count = quint32(tags.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            payload.append(char(count >> shift));
        break;
    }
    case 0x40:
        payload = QByteArray::fromHex("000102");
        for (int i = 0; i < recordsPerAnswer && !m_unread.isEmpty(); ++i)
            payload += m_unread.takeFirst();
        break;
    default:
        break;
    }
    write(answerFrame(address, 0, payload));
}
