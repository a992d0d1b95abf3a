// Unpacking peers' messages in Qt's compressed form under a limit: the input is the limit
// (two bytes, big-endian) and the payload. Whatever the bytes, no more than the limit is
// given, and what is given is exactly what qUncompress makes of the payload.
#include "fuzzdriver.h"

#include "net/compressedmessage.h"

#include <QtEndian>

#include <cstdlib>

const char *const kFuzzTargetName = "compressedmessage";

namespace {
// qUncompress reserves the size in front before it looks at the stream.
const quint32 kComparedUpTo = 16 * 1024 * 1024;

QByteArray limitAndPayload(quint16 limit, const QByteArray &payload)
{
    QByteArray input(2, '\0');
    qToBigEndian(limit, input.data());
    return input + payload;
}

QByteArray lyingAbout(QByteArray payload, quint32 size)
{
    qToBigEndian(size, payload.data());
    return payload;
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    const QByteArray json = R"({"token": "tajna-kapija", "code": "01020304", "option": 3})";
    const QByteArray zeros = qCompress(QByteArray(60000, '\0'), 9);
    return { limitAndPayload(1000, qCompress(json)),          limitAndPayload(20, qCompress(json)),
             limitAndPayload(4096, lyingAbout(zeros, 16)),    limitAndPayload(65535, zeros),
             limitAndPayload(100, QByteArray(4, '\0')),       limitAndPayload(100, qCompress(QByteArray())),
             limitAndPayload(1000, qCompress(json).left(20)), limitAndPayload(1000, json) };
}

void fuzzFeed(const QByteArray &input)
{
    if (input.size() < 2)
        return;
    const qint64 limit = qFromBigEndian<quint16>(input.constData());
    const QByteArray payload = input.mid(2);
    const CompressedMessage::Result limited = CompressedMessage::unpack(payload, limit);
    const CompressedMessage::Result whole = CompressedMessage::unpack(payload, 0);
    if (limit > 0 && limited.data.size() > limit)
        std::abort();
    if (limited.outcome != CompressedMessage::Unpacked && !limited.data.isEmpty())
        std::abort();
    if (whole.outcome == CompressedMessage::TooLarge)
        std::abort();
    // The limit stops a message that unpacks over it, or a stream that goes on past it and
    // would only later turn out bad; below it the outcome is that of the whole.
    const bool fits = whole.outcome == CompressedMessage::Unpacked && (limit == 0 || whole.data.size() <= limit);
    if (limited.outcome == CompressedMessage::TooLarge
            ? fits
            : (limited.outcome != whole.outcome || limited.data != whole.data))
        std::abort();
    if (payload.size() >= 4 && qFromBigEndian<quint32>(payload.constData()) <= kComparedUpTo
        && whole.data != qUncompress(payload))
        std::abort();
}
