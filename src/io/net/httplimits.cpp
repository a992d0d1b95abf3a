#include "httplimits.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace HttpLimits {

void dropWhenLate(QTcpSocket *socket, int ms, const QString &owner)
{
    if (ms <= 0)
        return;
    // A child of the socket: it goes with the connection, however that ends.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, [socket, owner] {
        qWarning() << owner << "zahtjev nije stigao na vrijeme, prekidam vezu sa" << socket->peerAddress().toString();
        socket->abort();
    });
    deadline->start(ms);
}

QByteArray replyHead(const QByteArray &status, const QByteArray &contentType, qint64 length)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(length) + "\r\nContent-Type: " + contentType
           + "\r\nConnection: close\r\n\r\n";
}

QByteArray requestMethod(const QByteArray &request)
{
    int end = 0;
    while (end < request.size() && request.at(end) != ' ' && request.at(end) != '\r' && request.at(end) != '\n')
        ++end;
    return request.left(end);
}

bool isServedMethod(const QByteArray &method)
{
    return method == "GET" || method == "HEAD" || method == "POST";
}

void refuseTooLarge(QTcpSocket *socket, const QString &owner)
{
    qWarning() << owner << "zahtjev prevelik, odbijen, od" << socket->peerAddress().toString();
    refuse(socket, "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void refuse(QTcpSocket *socket, const QByteArray &reply)
{
    socket->write(reply);
    socket->flush();
    if (socket->bytesToWrite() > 0 || ::shutdown(int(socket->socketDescriptor()), SHUT_WR) != 0)
        socket->disconnectFromHost();
}

} // namespace HttpLimits
