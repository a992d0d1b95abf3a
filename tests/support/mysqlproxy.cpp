#include "mysqlproxy.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {
// Command bytes of the client's packets that carry a statement's text.
constexpr char kComQuery = 0x03;
constexpr char kComStmtPrepare = 0x16;
// A packet: three bytes of payload length (little endian), a sequence byte, the payload.
constexpr int kHeaderSize = 4;

int payloadLength(const QByteArray &bytes)
{
    const auto byte = [&bytes](int i) { return int(static_cast<unsigned char>(bytes.at(i))); };
    return byte(0) | (byte(1) << 8) | (byte(2) << 16);
}

bool isCommit(const QByteArray &text)
{
    QByteArray statement = text.trimmed().toUpper();
    if (statement.endsWith(';'))
        statement.chop(1);
    return statement.trimmed() == "COMMIT";
}
} // namespace

/// The proxy's side in its thread: the listening socket and one pair of sockets per
/// connection of the program.
class MysqlProxyWorker : public QObject
{
public:
    MysqlProxyWorker(const QString &host, int port)
        : m_host(host)
        , m_port(quint16(port))
    {
    }

    int listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection())
                accept(client);
        });
        return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0;
    }

    void arm(const QByteArray &marker)
    {
        QMutexLocker lock(&m_armLock);
        m_armed = true;
        m_marker = marker;
    }
    int lost() const { return m_lost.load(); }

    void setUnreachable(bool unreachable)
    {
        m_unreachable = unreachable;
        if (!unreachable)
            return;
        const auto pipes = m_pipes;
        for (Pipe *pipe : pipes)
            cut(pipe);
    }

    void stop()
    {
        const auto pipes = m_pipes;
        for (Pipe *pipe : pipes)
            cut(pipe);
        delete m_server;
        m_server = nullptr;
    }

private:
    struct Pipe
    {
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        QByteArray unread; // the client's bytes not yet a whole packet
        QByteArray unsent; // whole packets waiting for the server's connection
        bool watching = false; // this connection's next COMMIT loses its answer
        bool losing = false; // its COMMIT was passed on; the answer is dropped
    };

    void accept(QTcpSocket *client)
    {
        if (m_unreachable) {
            client->abort();
            client->deleteLater();
            return;
        }
        auto *pipe = new Pipe;
        pipe->client = client;
        pipe->server = new QTcpSocket(this);
        m_pipes.push_back(pipe);
        QObject::connect(pipe->server, &QTcpSocket::connected, this, [pipe] {
            pipe->server->write(pipe->unsent);
            pipe->unsent.clear();
        });
        QObject::connect(pipe->server, &QTcpSocket::readyRead, this, [this, pipe] { fromServer(pipe); });
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, pipe] { fromClient(pipe); });
        QObject::connect(client, &QTcpSocket::disconnected, this, [this, pipe] { cut(pipe); });
        QObject::connect(pipe->server, &QTcpSocket::disconnected, this, [this, pipe] { cut(pipe); });
        QObject::connect(pipe->server, &QAbstractSocket::errorOccurred, this, [this, pipe] { cut(pipe); });
        pipe->server->connectToHost(m_host, m_port);
    }

    void fromClient(Pipe *pipe)
    {
        pipe->unread += pipe->client->readAll();
        while (!pipe->losing && pipe->unread.size() >= kHeaderSize) {
            const int size = kHeaderSize + payloadLength(pipe->unread);
            if (pipe->unread.size() < size)
                return;
            const QByteArray packet = pipe->unread.left(size);
            pipe->unread.remove(0, size);
            look(pipe, packet.mid(kHeaderSize));
            if (pipe->server->state() == QAbstractSocket::ConnectedState)
                pipe->server->write(packet);
            else
                pipe->unsent += packet;
        }
    }

    /// Follows the statements of a connection while a lost answer is asked for.
    void look(Pipe *pipe, const QByteArray &payload)
    {
        if (payload.isEmpty() || (payload.at(0) != kComQuery && payload.at(0) != kComStmtPrepare))
            return;
        const QByteArray text = payload.mid(1);
        if (pipe->watching) {
            pipe->losing = payload.at(0) == kComQuery && isCommit(text);
            return;
        }
        QMutexLocker lock(&m_armLock);
        if (m_armed && (m_marker.isEmpty() || text.contains(m_marker))) {
            m_armed = false;
            pipe->watching = true;
            pipe->losing = m_marker.isEmpty() && payload.at(0) == kComQuery && isCommit(text);
        }
    }

    void fromServer(Pipe *pipe)
    {
        const QByteArray answer = pipe->server->readAll();
        if (pipe->losing) {
            // The server has applied the commit; its answer goes nowhere.
            ++m_lost;
            cut(pipe);
            return;
        }
        pipe->client->write(answer);
    }

    void cut(Pipe *pipe)
    {
        auto found = std::find(m_pipes.begin(), m_pipes.end(), pipe);
        if (found == m_pipes.end())
            return;
        m_pipes.erase(found);
        for (QTcpSocket *socket : { pipe->client, pipe->server }) {
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        delete pipe;
    }

    QString m_host;
    quint16 m_port;
    QTcpServer *m_server = nullptr;
    std::vector<Pipe *> m_pipes;
    QMutex m_armLock;
    bool m_armed = false;
    QByteArray m_marker;
    std::atomic<int> m_lost { 0 };
    std::atomic<bool> m_unreachable { false };
};

MysqlProxy::MysqlProxy(const QString &host, int port)
{
    m_thread.setObjectName(QStringLiteral("mysqlproxy"));
    m_worker = new MysqlProxyWorker(host, port);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

MysqlProxy::~MysqlProxy()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void MysqlProxy::loseCommitAnswerAfter(const QByteArray &marker)
{
    m_worker->arm(marker);
}

int MysqlProxy::lostCommitAnswers() const
{
    return m_worker->lost();
}

void MysqlProxy::setUnreachable(bool unreachable)
{
    QMetaObject::invokeMethod(
        m_worker, [this, unreachable] { m_worker->setUnreachable(unreachable); }, Qt::BlockingQueuedConnection);
}
