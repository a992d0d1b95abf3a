#pragma once

#include <QByteArray>

class QIODevice;

/// Undoes the chunked transfer coding of one request body as it arrives: reads chunk sizes,
/// chunk data and the trailer from the connection, never past the body's end, so a request
/// that follows in the same delivery stays unread. The decoded body counts against the
/// servers' body limit. Used in the server's thread, one per request.
class HttpChunkedBody
{
public:
    enum class Step { Wait, Done, TooLarge, Bad };

    /// Reads what `device` holds of the body; `Wait` until more arrives.
    Step read(QIODevice *device);
    /// The decoded body so far; taken, it starts empty again.
    QByteArray take();

private:
    enum class Part { Size, Data, DataEnd, Trailer };

    Step sizeLine(const QByteArray &line);

    Part m_part = Part::Size;
    qint64 m_left = 0;
    qint64 m_total = 0;
    qint64 m_trailerBytes = 0;
    QByteArray m_body;
};
