#include "peerexcerpt.h"

QString PeerExcerpt::of(const QByteArray &message)
{
    if (message.size() <= kBytes)
        return QString::fromUtf8(message);
    return QString::fromUtf8(message.left(kBytes)) + QStringLiteral("… (%1 bajtova)").arg(message.size());
}

QString PeerExcerpt::of(const QString &message)
{
    // A text can hold four bytes a character; only its start is encoded.
    if (message.size() <= kBytes)
        return of(message.toUtf8());
    const QByteArray start = message.left(kBytes).toUtf8();
    if (start.size() > kBytes)
        return QString::fromUtf8(start.left(kBytes)) + QStringLiteral("… (%1 znakova)").arg(message.size());
    return message.left(kBytes) + QStringLiteral("… (%1 znakova)").arg(message.size());
}
