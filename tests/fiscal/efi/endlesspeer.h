#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

/// A web peer on loopback that answers every request with a body that never ends: the
/// status line and `headers`, then body bytes in 64 KiB pieces, each once the last has gone
/// out, up to `cap` bytes (so a client that never stops reading cannot make the test eat
/// the machine), and then nothing more, with the connection left open. For the reply size
/// limit of the fiscal clients. Lives in the test's thread.
class EndlessPeer : public QTcpServer
{
public:
    explicit EndlessPeer(const QByteArray &headers, qint64 cap, QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_headers(headers)
        , m_cap(cap)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    /// The test rows of the two ways to answer without end: a body that just never ends,
    /// and one announced far over the limit that then stalls; columns "headers" and "cap".
    static void addRows()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("never ending") << QByteArray() << qint64(64) * 1024 * 1024;
        QTest::newRow("announced over 1 MiB") << QByteArray("Content-Length: 67108864\r\n") << qint64(16 * 1024);
    }

    bool start() { return listen(QHostAddress::LocalHost); }
    /// "http://127.0.0.1:<port><path>".
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto *request = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [request] { delete request; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool started = request->contains("\r\n\r\n");
            *request += socket->readAll();
            if (started || !request->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + m_headers + "\r\n");
            more(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() == 0)
                more(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    void more(QTcpSocket *socket)
    {
        const qint64 piece = qMin<qint64>(64 * 1024, m_cap - m_sent);
        if (piece <= 0)
            return;
        m_sent += socket->write(QByteArray(int(piece), 'a'));
    }

    QByteArray m_headers;
    qint64 m_cap;
    qint64 m_sent = 0;
};
