// The two small HTTP servers and the TCP server port under them, as a loopback client
// talks to them: requests with and without lengths, several in one connection, cut short,
// oversized, chunked. The first byte of an input picks the server (or, 3, the chunked body
// decoder alone, fed in slices); the rest is what the client sends before it waits for the
// answer. A short request time-out closes what never ends.
#include "fuzzdriver.h"

#include "io/net/httpchunkedbody.h"
#include "io/net/httplimits.h"
#include "io/net/httpmessageserver.h"
#include "io/net/httpserver.h"
#include "io/net/tcpserver.h"

#include <QBuffer>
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
        QByteArray("\0POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n0\r\nT: 1\r\n\r\n"),
        QByteArray("\0POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-continue\r\n\r\n2\r\nhi\r\n0\r\n\r\n"
                   "POST /b HTTP/1.1\r\nContent-Length: 1\r\n\r\nx"),
        QByteArray("\0POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n"),
        QByteArray("\0HEAD / HTTP/1.1\r\n\r\n"),
        QByteArray("\1HEAD /favicon.ico HTTP/1.1\r\n\r\n"),
        QByteArray("\1BREW / HTTP/1.1\r\n\r\n"),
        // The chunked decoder alone, the second byte cutting the rest into deliveries.
        QByteArray("\3\x05" "1a\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n"),
        QByteArray("\3\x01" "3;a=b\r\nabc\r\n0\r\nX: y\r\n\r\nrest"),
    };
}

namespace {
// Feeds `bytes` to one chunked body in slices of `slice` bytes, as deliveries arrive.
void feedChunkedBody(const QByteArray &bytes, int slice)
{
    QBuffer device;
    device.open(QIODevice::ReadWrite);
    HttpChunkedBody body;
    qint64 decoded = 0;
    for (int at = 0; at < bytes.size(); at += slice) {
        const qint64 position = device.pos();
        device.seek(device.size());
        device.write(bytes.mid(at, slice));
        device.seek(position);
        const HttpChunkedBody::Step step = body.read(&device);
        decoded += body.take().size();
        if (decoded > HttpLimits::kMaxBodyBytes)
            abort();
        if (step != HttpChunkedBody::Step::Wait)
            return;
    }
}
} // namespace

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
    if (quint8(input.at(0)) % 4 == 3) {
        if (input.size() > 1)
            feedChunkedBody(input.mid(2), qMax(1, int(quint8(input.at(1)))));
        return;
    }
    TcpServer *servers[] = {&tester, &messages, &raw};
    TcpServer *server = servers[quint8(input.at(0)) % 4];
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
