#include "httpchunkedbody.h"

#include "httplimits.h"

#include <QIODevice>

namespace {
// A size line holds a few hex digits and maybe an extension nobody here reads; one longer
// than this is no size line.
constexpr qint64 kMaxSizeLine = 1024;
} // namespace

HttpChunkedBody::Step HttpChunkedBody::sizeLine(const QByteArray &line)
{
    // "1a;name=value": the extension after ";" is ignored.
    const int extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    if (digits.isEmpty())
        return Step::Bad;
    qint64 size = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return Step::Bad;
        size = size * 16 + digit;
        if (m_total + size > HttpLimits::kMaxBodyBytes)
            return Step::TooLarge;
    }
    m_left = size;
    m_part = size == 0 ? Part::Trailer : Part::Data;
    return Step::Wait;
}

HttpChunkedBody::Step HttpChunkedBody::read(QIODevice *device)
{
    for (;;) {
        switch (m_part) {
        case Part::Size:
        case Part::DataEnd:
        case Part::Trailer: {
            if (!device->canReadLine()) {
                const qint64 waiting = device->bytesAvailable();
                if (m_part == Part::Trailer ? m_trailerBytes + waiting > HttpLimits::kMaxHeaderBytes
                                            : waiting > kMaxSizeLine)
                    return m_part == Part::Trailer ? Step::TooLarge : Step::Bad;
                return Step::Wait;
            }
            const QByteArray line = device->readLine(kMaxSizeLine + 2);
            if (!line.endsWith('\n'))
                return Step::Bad;
            const QByteArray bare = line.endsWith("\r\n") ? line.chopped(2) : line.chopped(1);
            if (m_part == Part::DataEnd) {
                if (!bare.isEmpty())
                    return Step::Bad;
                m_part = Part::Size;
            } else if (m_part == Part::Size) {
                const Step step = sizeLine(bare);
                if (step != Step::Wait)
                    return step;
            } else {
                m_trailerBytes += line.size();
                if (m_trailerBytes > HttpLimits::kMaxHeaderBytes)
                    return Step::TooLarge;
                if (bare.isEmpty())
                    return Step::Done;
            }
            break;
        }
        case Part::Data: {
            if (device->bytesAvailable() <= 0)
                return Step::Wait;
            const QByteArray part = device->read(m_left);
            m_body += part;
            m_total += part.size();
            m_left -= part.size();
            if (m_left == 0)
                m_part = Part::DataEnd;
            break;
        }
        }
    }
}

QByteArray HttpChunkedBody::take()
{
    QByteArray body;
    body.swap(m_body);
    return body;
}
