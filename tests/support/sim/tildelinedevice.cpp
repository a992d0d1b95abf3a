#include "tildelinedevice.h"

#include <QTest>

TildeLineDevice::TildeLineDevice(QObject *parent)
    : PtyDevice(parent)
{
}

char TildeLineDevice::checkCharacter(const QByteArray &covered)
{
    quint8 sum = 0;
    for (const char byte : covered)
        sum ^= quint8(byte);
    if (sum < 32)
        return char(sum + 32);
    if (sum == 126)
        return 'a';
    if (sum == 127)
        return 'b';
    return char(sum);
}

void TildeLineDevice::sendFrame(const QByteArray &address, const QByteArray &payload, bool checked)
{
    QByteArray frame = address + " " + payload;
    if (checked)
        frame.append(checkCharacter(frame));
    write("~" + frame + "\r");
}

QList<QByteArray> TildeLineDevice::framesTo(const QByteArray &address, bool checked) const
{
    const QByteArray head = "~" + address + " ";
    const QByteArray bytes = received();
    QList<QByteArray> payloads;
    for (int at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1)) {
        const int end = bytes.indexOf('\r', at);
        if (end < 0)
            break;
        QByteArray payload = bytes.mid(at + head.size(), end - at - head.size());
        if (checked)
            payload.chop(1);
        payloads << QByteArray::fromPercentEncoding(payload);
    }
    return payloads;
}

bool TildeLineDevice::waitForFrames(const QByteArray &address, int count, int timeoutMs, bool checked) const
{
    return QTest::qWaitFor([&] { return framesTo(address, checked).size() >= count; }, timeoutMs);
}
