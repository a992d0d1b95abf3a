#include "pseudoterminal.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <stdlib.h>

namespace PseudoTerminal {

QString newMasterLink()
{
    static QMutex lock;
    QMutexLocker locker(&lock);
    // Removed with everything in it when the program ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelvora-pty-XXXXXX"));
    static int count = 0;
    const QString fallback = QString::fromLatin1(multiplexer());
    if (!folder.isValid())
        return fallback;
    const QString link = folder.filePath(QStringLiteral("ptmx-%1").arg(++count));
    return QFile::link(fallback, link) ? link : fallback;
}

QString unlockSlave(int masterFd)
{
    char name[20];
    if (masterFd < 0 || ptsname_r(masterFd, name, sizeof name) != 0)
        return QString();
    grantpt(masterFd);
    unlockpt(masterFd);
    return QString::fromLocal8Bit(name);
}

} // namespace PseudoTerminal
