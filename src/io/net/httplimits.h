#pragma once

#include <QByteArray>
#include <QString>

class QTcpSocket;

/// What the small HTTP servers put up with from one connection, so that a client that
/// connects and sends nothing, trickles a request forever or sends far more than a request
/// may hold is dropped and the server goes on serving the others. Used in the server's thread.
namespace HttpLimits {

/// Time a connection has from being accepted to being answered, unless the server's
/// `requestTimeout` says otherwise.
constexpr int kRequestTimeoutMs = 30000;
/// Largest header, and largest announced body, of a request.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

/// Aborts `socket` when it is still there after `ms` (0: never); `owner` names the
/// server in the log line.
void dropWhenLate(QTcpSocket *socket, int ms, const QString &owner);

/// Answers a request over the limits and ends the server's side of the connection; the
/// server goes on reading (and dropping) what the client still sends until it closes, so
/// the client reads the answer instead of a reset.
void refuseTooLarge(QTcpSocket *socket, const QString &owner);

} // namespace HttpLimits
