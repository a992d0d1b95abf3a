#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>

/// Stops a reply as soon as its body is announced or received past `limit` bytes, so a peer
/// that answers without end cannot fill the memory before the answer is judged. The reply
/// then ends aborted, and `exceeded` tells why. Used by the clients that wait on one reply.
namespace ReplySizeLimit {

inline void watch(QNetworkReply *reply, qint64 limit)
{
    auto check = [reply, limit](qint64 size) {
        if (size > limit && !reply->property("kelvoraReplyTooBig").toBool()) {
            reply->setProperty("kelvoraReplyTooBig", true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, check] { check(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    // Qt emits downloadProgress at most every 100 ms, so a peer that sends fast and then
    // stalls could pass the limit between two signals and never be stopped. readyRead comes
    // with every piece: nothing is read before the reply ends, so what is buffered is what came.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 received, qint64) { check(received); });
}

inline bool exceeded(const QNetworkReply *reply)
{
    return reply->property("kelvoraReplyTooBig").toBool();
}

} // namespace ReplySizeLimit
