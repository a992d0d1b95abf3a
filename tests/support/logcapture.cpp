#include "logcapture.h"

#include <atomic>

namespace {
std::atomic<LogCapture *> s_current { nullptr };
}

LogCapture::LogCapture()
{
    m_outer = s_current.exchange(this);
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    s_current = m_outer;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *self = s_current;
    if (!self)
        return;
    {
        QMutexLocker lock(&self->m_lock);
        self->m_entries.append({ type, message });
    }
    if (self->m_previous && !self->m_quiet)
        self->m_previous(type, context, message);
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&m_lock);
    return m_entries;
}

QStringList LogCapture::texts(QtMsgType type) const
{
    QStringList out;
    for (const Entry &e : entries()) {
        if (e.type == type)
            out << e.text;
    }
    return out;
}

bool LogCapture::contains(QtMsgType type, const QString &fragment) const
{
    return count(type, fragment) > 0;
}

int LogCapture::count(QtMsgType type, const QString &fragment) const
{
    int n = 0;
    for (const Entry &e : entries()) {
        if (e.type == type && e.text.contains(fragment))
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_lock);
    m_entries.clear();
}
