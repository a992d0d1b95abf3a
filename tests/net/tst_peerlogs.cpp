// A 9 MB message echoed back through every kind of server and client the program has, as a
// peer may send one: no log line on either way grows past a kilobyte, as each shows only the
// start of what it carries and its size.
#include "core/object.h"
#include "io/net/httpmessageserver.h"
#include "io/net/httpport.h"
#include "io/net/httpserver.h"
#include "io/net/tcpserver.h"
#include "io/net/tcpsocket.h"
#include "logcapture.h"
#include "net/webchannelserver.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "sim/httptestserver.h"
#include "sim/websocketpeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

namespace {
const int kMessageBytes = 9 * 1024 * 1024;
const int kLongestLine = 1024;

QByteArray bigMessage()
{
    QByteArray message(kMessageBytes, 'p');
    message.prepend("{\"poruka\": \"");
    message.append("\"}");
    return message;
}

QWebSocket *connectedClient(const QString &url, QObject *owner)
{
    auto *client = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, owner);
    QSignalSpy connected(client, &QWebSocket::connected);
    client->open(QUrl(url));
    return connected.wait(5000) ? client : nullptr;
}

// Everything a raw TCP client gets until the peer closes or `bytes` have come.
QByteArray exchange(quint16 port, const QByteArray &request, int bytes)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        return {};
    client.write(request);
    QByteArray got;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            got += client.readAll();
            return got.size() >= bytes || client.state() == QAbstractSocket::UnconnectedState;
        },
        20000));
    return got + client.readAll();
}

QByteArray httpPost(const QByteArray &body)
{
    // A peer's header line is logged too, and may be as long as the header allows.
    return "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + QByteArray(4000, 'h')
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
} // namespace

/// What a scenario publishes on the web channel: it answers with what it is given.
class Echo : public Object
{
    Q_OBJECT

public:
    using Object::Object;

public slots:
    QString echo(const QString &text) { return text; }
};

class TestPeerLogs : public QObject
{
    Q_OBJECT

private:
    // The size of what came back whole, -1 when it did not.
    int webSocketClient(const QByteArray &message)
    {
        WebSocketPeer peer;
        WebSocket port;
        if (!peer.listen())
            return -1;
        port.setAddress(peer.url());
        QSignalSpy connected(&port, &Port::connected);
        port.open();
        if (!connected.wait(5000))
            return -1;
        connect(&port, &Port::received, &port, &WebSocket::write);
        peer.sendBinary(qCompress(message));
        if (!peer.waitForBinaryMessages(1, 20000))
            return -1;
        return qUncompress(peer.binaryMessages().first()) == message ? message.size() : -1;
    }

    int webSocketRouted(const QByteArray &message)
    {
        QObject owner;
        auto *port = new WebSocket(&owner);
        port->setObjectName(QStringLiteral("/echo"));
        Object::registerObject(QStringLiteral("/echo"), port);
        WebSocketServer server;
        server.wait(QStringLiteral("/echo"));
        Object::objectMap.remove(QStringLiteral("/echo"));
        server.setPort(0);
        connect(port, &Port::received, port, &WebSocket::write);
        QWebSocket *client = connectedClient(QStringLiteral("ws://127.0.0.1:%1/echo").arg(server.getPort()), &owner);
        if (!client)
            return -1;
        QSignalSpy back(client, &QWebSocket::binaryMessageReceived);
        client->sendBinaryMessage(qCompress(message));
        if (!back.wait(20000))
            return -1;
        return qUncompress(back.first().first().toByteArray()) == message ? message.size() : -1;
    }

    int webSocketPool(const QByteArray &message, bool compression)
    {
        QObject owner;
        WebSocketServer server;
        server.setCompression(compression);
        server.setPort(0);
        connect(&server, &WebSocketServer::received, &server,
                [&server](const QByteArray &data, QWebSocket *socket) { server.write(data, socket); });
        QWebSocket *client = connectedClient(QStringLiteral("ws://127.0.0.1:%1/").arg(server.getPort()), &owner);
        if (!client)
            return -1;
        QSignalSpy back(client, &QWebSocket::binaryMessageReceived);
        if (compression)
            client->sendBinaryMessage(qCompress(message));
        else
            client->sendTextMessage(QString::fromUtf8(message));
        if (!back.wait(20000))
            return -1;
        const QByteArray got = back.first().first().toByteArray();
        return (compression ? qUncompress(got) : got) == message ? message.size() : -1;
    }

    int webChannel(const QByteArray &message)
    {
        QObject owner;
        auto *echo = new Echo(&owner);
        Object::registerObject(QStringLiteral("/echo"), echo);
        WebChannelServer server;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        server.setPort(port);
        server.add(QStringLiteral("/echo"), QStringLiteral("echo"));
        Object::objectMap.remove(QStringLiteral("/echo"));
        QWebSocket *client = connectedClient(QStringLiteral("ws://127.0.0.1:%1").arg(port), &owner);
        if (!client)
            return -1;
        QSignalSpy answers(client, &QWebSocket::textMessageReceived);
        client->sendTextMessage(QStringLiteral(R"({"type": 3, "id": 1})"));
        if (!answers.wait(5000))
            return -1;
        const QJsonObject published = QJsonDocument::fromJson(answers.first().first().toString().toUtf8())
                                          .object()
                                          .value(QStringLiteral("data"))
                                          .toObject();
        int method = -1;
        for (const QJsonValue &m : published.value(QStringLiteral("echo")).toObject().value("methods").toArray()) {
            if (m.toArray().at(0).toString() == QLatin1String("echo"))
                method = m.toArray().at(1).toInt();
        }
        const QJsonObject call { { "type", 6 },
                                 { "object", "echo" },
                                 { "method", method },
                                 { "args", QJsonArray { QString::fromUtf8(message) } },
                                 { "id", 2 } };
        client->sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return answers.count() >= 2; }, 20000))
            return -1;
        const QJsonObject reply = QJsonDocument::fromJson(answers.at(1).first().toString().toUtf8()).object();
        return reply.value(QStringLiteral("data")).toString().toUtf8() == message ? message.size() : -1;
    }

    int tcpServer(const QByteArray &message)
    {
        TcpServer server;
        server.setPort(0);
        connect(&server, &TcpServer::received, &server, &TcpServer::write);
        return exchange(quint16(server.getPort()), message, message.size()) == message ? message.size() : -1;
    }

    int httpServer(const QByteArray &message)
    {
        HttpServer server;
        server.setPort(0);
        connect(&server, &TcpServer::received, &server, &TcpServer::write);
        return exchange(quint16(server.getPort()), httpPost(message), message.size()).contains(message) ? message.size()
                                                                                                        : -1;
    }

    int httpMessageServer(const QByteArray &message)
    {
        HttpMessageServer server;
        server.setPort(0);
        server.addMessage(QString::fromUtf8(message));
        const QByteArray shown = QString::fromUtf8(message).toHtmlEscaped().toUtf8();
        // It takes no body: the message is the page, the request only a long header.
        const QByteArray got = exchange(quint16(server.getPort()), httpPost(QByteArray()), shown.size());
        return got.contains(shown) ? message.size() : -1;
    }

    int tcpClient(const QByteArray &message)
    {
        QTcpServer peer;
        peer.listen(QHostAddress::LocalHost);
        connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
            QTcpSocket *socket = peer.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
        });
        TcpSocket port;
        port.setAddress(QStringLiteral("127.0.0.1"));
        port.setPort(peer.serverPort());
        QByteArray back;
        connect(&port, &TcpSocket::received, &port, [&back](const QByteArray &data) { back += data; });
        port.waitForConnected();
        port.write(message);
        static_cast<void>(QTest::qWaitFor([&] { return back.size() >= message.size(); }, 20000));
        return back == message ? message.size() : -1;
    }

    int httpClient(const QByteArray &message)
    {
        HttpTestServer peer;
        peer.setResponder([](const HttpTestServer::Request &request) {
            HttpTestServer::Answer answer;
            answer.body = request.body;
            return answer;
        });
        if (!peer.listen())
            return -1;
        HTTPPort port;
        port.setAddress(peer.url(QStringLiteral("/echo")));
        port.setProperty("timeout", 20000);
        QSignalSpy received(&port, &Port::received);
        port.write(message);
        return received.count() == 1 && received.first().first().toByteArray() == message ? message.size() : -1;
    }

private slots:
    void aBigMessageMakesNoLongLogLine_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind :
             { "WebSocket client", "WebSocket routed", "WebSocketServer pool", "WebSocketServer compressed pool",
               "WebChannelServer", "TcpServer", "HttpServer", "HttpMessageServer", "TcpSocket", "HTTPPort" })
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void aBigMessageMakesNoLongLogLine()
    {
        QFETCH(QString, kind);
        const QByteArray message = bigMessage();
        LogCapture log;
        log.setQuiet(true);
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        int echoed = -1;
        if (kind == QLatin1String("WebSocket client"))
            echoed = webSocketClient(message);
        else if (kind == QLatin1String("WebSocket routed"))
            echoed = webSocketRouted(message);
        else if (kind == QLatin1String("WebSocketServer pool"))
            echoed = webSocketPool(message, false);
        else if (kind == QLatin1String("WebSocketServer compressed pool"))
            echoed = webSocketPool(message, true);
        else if (kind == QLatin1String("WebChannelServer"))
            echoed = webChannel(message);
        else if (kind == QLatin1String("TcpServer"))
            echoed = tcpServer(message);
        else if (kind == QLatin1String("HttpServer"))
            echoed = httpServer(message);
        else if (kind == QLatin1String("HttpMessageServer"))
            echoed = httpMessageServer(message);
        else if (kind == QLatin1String("TcpSocket"))
            echoed = tcpClient(message);
        else
            echoed = httpClient(message);
        QCOMPARE(echoed, message.size());
        int longest = 0;
        QString longestLine;
        for (const LogCapture::Entry &entry : log.entries()) {
            if (entry.text.size() > longest) {
                longest = entry.text.size();
                longestLine = entry.text;
            }
        }
        QVERIFY2(longest <= kLongestLine,
                 qPrintable(QString::number(longest) + QLatin1Char(' ') + longestLine.left(120)));
    }
};

QTEST_GUILESS_MAIN(TestPeerLogs)
#include "tst_peerlogs.moc"
