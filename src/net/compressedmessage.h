#pragma once

#include <QByteArray>
#include <QString>

class QWebSocket;

/// Unpacks Qt's qCompress form (the uncompressed size as 4 big-endian bytes, then a zlib
/// stream) as the WebSocket port and server receive it, holding at most `limit` bytes of
/// output however much the stream would give. The size in front is the sender's word only:
/// a peer writes what it likes there, so it never decides how far the stream is followed.
/// Pure functions; any thread.
class CompressedMessage
{
public:
    enum Outcome {
        Unpacked,
        /// Not qCompress output: too short, not a whole zlib stream, or bad data.
        Malformed,
        /// The stream gives more than the limit; unpacking stopped there.
        TooLarge,
    };

    struct Result
    {
        Outcome outcome = Malformed;
        /// The uncompressed bytes when `Unpacked`, else empty.
        QByteArray data;
    };

    /// `limit` <= 0 takes whatever a QByteArray holds.
    static Result unpack(const QByteArray &payload, qint64 limit);

    /// `payload` unpacked as qUncompress would, for a message that arrived on `socket`: a
    /// malformed one gives empty bytes; one over `limit` gives false after a critical line
    /// naming `who` and closes `socket` (when given) with "too much data" (1009).
    static bool unpackFrom(QWebSocket *socket, const QByteArray &payload, qint64 limit, const QString &who,
                           QByteArray *data);
};
