#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

class MysqlProxyWorker;

/// A MySQL-protocol proxy on loopback between the program and a MariaDB server: every byte
/// is passed on both ways, and on demand the server's answer to a COMMIT is lost with the
/// connection after the server has applied it, the one moment a `KILL` cannot reach; or the
/// server is unreachable (connections cut and refused). It forwards in a thread of its own,
/// so it goes on while the test's thread waits in the client library. Built and torn down
/// by the test's thread.
class MysqlProxy
{
public:
    /// Listens on a free loopback port and forwards to the server at `host`:`port`.
    MysqlProxy(const QString &host, int port);
    ~MysqlProxy();
    MysqlProxy(const MysqlProxy &) = delete;
    MysqlProxy &operator=(const MysqlProxy &) = delete;

    bool isListening() const { return m_port != 0; }
    /// The port the program connects to instead of the server's.
    int port() const { return m_port; }

    /// Once a statement whose text holds `marker` (any statement when empty) has been
    /// passed on, the next COMMIT of that connection reaches the server and the server's
    /// answer does not come back: when it arrives, the connection is cut on both sides.
    /// Once only; the connections opened afterwards are passed through again.
    void loseCommitAnswerAfter(const QByteArray &marker = QByteArray());
    /// How many commit answers were lost so far.
    int lostCommitAnswers() const;
    /// While set, open connections are cut and new ones closed at once: the server cannot be
    /// reached.
    void setUnreachable(bool unreachable);

private:
    QThread m_thread;
    MysqlProxyWorker *m_worker = nullptr;
    int m_port = 0;
};
