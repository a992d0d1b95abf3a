#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

/// Records every log message raised while it exists (from any thread) and passes each on
/// to the handler that was installed before it, so tests can assert on exact log texts.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();

    QList<Entry> entries() const;
    QStringList texts(QtMsgType type) const;
    /// True when a message of `type` contains `fragment`.
    bool contains(QtMsgType type, const QString &fragment) const;
    int count(QtMsgType type, const QString &fragment) const;
    void clear();
    /// Stops passing messages on to the earlier handler (keeps test output short).
    void setQuiet(bool quiet) { m_quiet = quiet; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    mutable QMutex m_lock;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
    LogCapture *m_outer = nullptr;
    bool m_quiet = false;
};
