#include "net/compressedmessage.h"

#include <QDebug>
#include <QWebSocket>

#include <limits>
#include <zlib.h>

namespace {
// Output is taken in steps of this size, so what is held never passes the limit by more.
const int kStep = 64 * 1024;
// Deflate gives at most about this many bytes for each byte of its output; a size in front
// above that is a lie, and nothing is reserved for it.
const qint64 kMostRatio = 1032;
// Short of what a QByteArray holds, with room for its header.
const qint64 kMostBytes = std::numeric_limits<int>::max() - 64;

quint32 compressedMessageSizeInFront(const QByteArray &payload)
{
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}
} // namespace

CompressedMessage::Result CompressedMessage::unpack(const QByteArray &payload, qint64 limit)
{
    if (limit <= 0 || limit > kMostBytes)
        limit = kMostBytes;
    if (payload.size() < 4)
        return {};
    const quint32 said = compressedMessageSizeInFront(payload);
    // qUncompress takes four zero bytes as the empty message, and nothing else that short.
    if (payload.size() == 4)
        return said == 0 ? Result { Unpacked, {} } : Result {};

    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.constData() + 4));
    stream.avail_in = uInt(payload.size() - 4);
    QByteArray out;
    out.reserve(int(qMin<qint64>(qMin<qint64>(said, limit), qint64(payload.size()) * kMostRatio)));
    Result result;
    while (true) {
        // One byte past the limit is room enough to see that the stream goes on.
        const int at = out.size();
        const int step = int(qMin<qint64>(kStep, limit + 1 - at));
        out.resize(at + step);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + at);
        stream.avail_out = uInt(step);
        const int status = inflate(&stream, Z_NO_FLUSH);
        out.resize(at + step - int(stream.avail_out));
        if (out.size() > limit) {
            result.outcome = TooLarge;
            break;
        }
        if (status == Z_STREAM_END) {
            result = { Unpacked, out };
            break;
        }
        // Z_BUF_ERROR here is a stream that stops short; the rest is bad data.
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    return result;
}

bool CompressedMessage::unpackFrom(QWebSocket *socket, const QByteArray &payload, qint64 limit, const QString &who,
                                   QByteArray *data)
{
    Result result = unpack(payload, limit);
    if (result.outcome == TooLarge) {
        qCritical() << who
                    << QStringLiteral("Poruka prevelika (raspakovano preko %1 bajtova), veza se zatvara").arg(limit);
        if (socket)
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too much data"));
        return false;
    }
    *data = std::move(result.data);
    return true;
}
