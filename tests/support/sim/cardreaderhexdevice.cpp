#include "cardreaderhexdevice.h"

#include <QTest>

CardReaderHEXDevice::CardReaderHEXDevice(const QByteArray &busAddress, QObject *parent)
    : PtyDevice(parent)
    , m_busAddress(busAddress)
{
}

void CardReaderHEXDevice::sendLine(const QByteArray &line)
{
    write("~" + m_busAddress + " " + line + "\r");
}

void CardReaderHEXDevice::writeOld(quint8 address, const QByteArray &command)
{
    write(QByteArray("~") + char(address) + command + "\r");
}

QList<QByteArray> CardReaderHEXDevice::answers() const
{
    const QByteArray head = "~" + m_busAddress + " ";
    QList<QByteArray> payloads;
    const QByteArray bytes = received();
    for (int at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1)) {
        const int end = bytes.indexOf('\r', at);
        if (end < 0)
            break;
        payloads << bytes.mid(at + head.size(), end - at - head.size());
    }
    return payloads;
}

bool CardReaderHEXDevice::waitForAnswers(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return answers().size() >= count; }, timeoutMs);
}
