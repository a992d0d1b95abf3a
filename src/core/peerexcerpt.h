#pragma once

#include <QByteArray>
#include <QString>

/// What a log line shows of a message a peer sent: its first 256 bytes and its size, so a
/// peer's megabytes never become a log line (and a page that serves the log). Pure
/// functions; any thread.
class PeerExcerpt
{
public:
    static constexpr int kBytes = 256;
    /// The whole message when it is short; else its start, "…" and "(<size> bajtova)".
    static QString of(const QByteArray &message);
    static QString of(const QString &message);
};
