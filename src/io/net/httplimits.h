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

/// Every reply ends its connection and says so, so that a client that would keep it for
/// the next request opens a new one instead of waiting on a closed one.
inline constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
inline constexpr char kNotImplemented[] = "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

/// The status line and headers of a reply of `length` bytes.
QByteArray replyHead(const QByteArray &status, const QByteArray &contentType, qint64 length);

/// The method of a request, from the start of its request line.
QByteArray requestMethod(const QByteArray &request);
/// GET, HEAD and POST: what the servers answer; anything else gets `kNotImplemented`.
bool isServedMethod(const QByteArray &method);

/// Aborts `socket` when it is still there after `ms` (0: never); `owner` names the
/// server in the log line.
void dropWhenLate(QTcpSocket *socket, int ms, const QString &owner);

/// Answers a request over the limits and ends the server's side of the connection; the
/// server goes on reading (and dropping) what the client still sends until it closes, so
/// the client reads the answer instead of a reset.
void refuseTooLarge(QTcpSocket *socket, const QString &owner);
/// Answers with `reply` and ends the server's side of the connection the same way.
void refuse(QTcpSocket *socket, const QByteArray &reply);

} // namespace HttpLimits
