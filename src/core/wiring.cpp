#include "core/wiring.h"

#include <QList>
#include <QMutex>
#include <QPointer>

#include <algorithm>

namespace {
struct Entry
{
    QPointer<QObject> from;
    QString signalName;
    QPointer<QObject> to;
    QString receiver;
};

QMutex g_mutex;
QList<Entry> g_entries;

// "2sent(QByteArray)" names the signal "sent": the code digit and the arguments go.
QString nameOf(const QString &signal)
{
    QString name = signal.section(QLatin1Char('('), 0, 0);
    if (!name.isEmpty() && name.at(0).isDigit())
        name.remove(0, 1);
    return name;
}
} // namespace

void Wiring::record(QObject *from, const QString &signal, QObject *to, const QString &receiver)
{
    QMutexLocker lock(&g_mutex);
    // Tests make and drop objects by the thousand: a wiring of a dead object is dropped.
    g_entries.erase(std::remove_if(g_entries.begin(), g_entries.end(), [](const Entry &e) { return e.from.isNull(); }),
                    g_entries.end());
    g_entries.append({ from, nameOf(signal), to, receiver });
}

Wiring::Receiver Wiring::receiverOf(const QObject *emitter, const QString &name)
{
    QMutexLocker lock(&g_mutex);
    for (const Entry &e : qAsConst(g_entries))
        if (e.from.data() == emitter && emitter && e.signalName == name)
            return { e.to.data(), e.receiver };
    return {};
}
