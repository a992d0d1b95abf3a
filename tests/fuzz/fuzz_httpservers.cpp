// The two small HTTP servers and the TCP server port under them, as a loopback client
// talks to them: requests with and without lengths, several in one connection, cut short,
// oversized. The first byte of an input picks the server; the rest is what the client sends
// before it waits for the answer. A short request time-out closes what never ends.
#include "fuzzdriver.h"

#include "io/net/httpmessageserver.h"
#include "io/net/httpserver.h"
#include "io/net/tcpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

const char *const kFuzzTargetName = "httpservers";

QList<QByteArray> fuzzSeeds()
{
    return {
        QByteArray("\0GET / HTTP/1.1\r\nHost: x\r\n\r\n", 29),
        QByteArray("\0POST /print HTTP/1.1\r\nContent-Type: application/json\r\ncontent-length:  7 \r\n\r\n{\"a\":1}", 85),
        QByteArray("\1POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiPOST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\nyou"),
        QByteArray("\1GET /messages HTTP/1.1\r\n\r\n"),
        QByteArray("\1GET /favicon.ico HTTP/1.1\r\n\r\n"),
        QByteArray("\0POST / HTTP/1.1\r\nContent-Length: -4\r\n\r\nab"),
        QByteArray("\2line for the device\r\n"),
    };
}

void fuzzFeed(const QByteArray &input)
{
    static HttpServer tester;
    static HttpMessageServer messages;
    static TcpServer raw;
    static bool started = false;
    if (!started) {
        for (TcpServer *server : {static_cast<TcpServer *>(&tester), static_cast<TcpServer *>(&messages), &raw}) {
            server->setPort(0);
        }
        tester.setRequestTimeout(40);
        messages.setRequestTimeout(40);
        messages.addMessage(QStringLiteral("Poruka"));
        started = true;
    }
    if (input.isEmpty())
        return;
    TcpServer *servers[] = {&tester, &messages, &raw};
    TcpServer *server = servers[quint8(input.at(0)) % 3];
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->serverPort());
    if (!Fuzz::pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }))
        return;
    client.write(input.mid(1));
    // Served and closed, or given up by the server's time-out.
    Fuzz::pumpUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }, server == &raw ? 5 : 200);
    client.abort();
    Fuzz::pumpUntil([&] { return server->socketCount() == 0; }, 200);
}
