#pragma once

#include <QString>

class QSqlDatabase;

/// A named lock of the MariaDB server held by one connection's session (`GET_LOCK`), so
/// that two programs on one database do a job one at a time: the migrations at start,
/// the push of documents. The server's locks are server-wide, so the name holds the
/// database's own ("<database>.<purpose>"). SQLite needs none (one program per file):
/// there every take succeeds. Lives on the thread of its connection; released by
/// `release`, by the destructor, or by the server when the session ends.
class ServerLock
{
public:
    ServerLock(const QSqlDatabase &db, const QString &purpose);
    ~ServerLock();
    ServerLock(const ServerLock &) = delete;
    ServerLock &operator=(const ServerLock &) = delete;

    /// Takes the lock, waiting up to `waitSeconds` (0: not at all) for another session to
    /// release it; true when held. A failed statement is logged and answers false.
    bool take(int waitSeconds);
    void release();
    bool isHeld() const { return m_held; }

private:
    // The connection's name, not a handle: a worker's connection must be removable while
    // the lock object still lives.
    QString m_connection;
    QString m_purpose;
    bool m_held = false;
};
