#include "filesystemwatcher.h"

#include "systemclock.h"

#include <QDebug>
#include <QDir>
#include <QTimer>

FileSystemWatcher::FileSystemWatcher(QObject *parent)
    : QFileSystemWatcher(parent)
{
    qRegisterMetaType<QFileInfo>("QFileInfo");
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    setActionDelay(100);
    connect(m_timer, &QTimer::timeout, this, &FileSystemWatcher::processFiles);
    connect(this, &QFileSystemWatcher::directoryChanged, this, &FileSystemWatcher::findFiles);
}

void FileSystemWatcher::setWatchPath(QString watchPath)
{
    if (m_watchPath == watchPath)
        return;
    m_watchPath = watchPath;
    emit watchPathChanged(watchPath);
    const QStringList watched = directories() + files();
    if (!watched.isEmpty())
        removePaths(watched);
    if (!addPath(watchPath))
        qWarning() << objectName() << "cannot watch folder" << watchPath;
}

void FileSystemWatcher::onDirectoryChanged(QString)
{
}

void FileSystemWatcher::setMovePath(QString movePath)
{
    if (m_movePath == movePath)
        return;
    m_movePath = movePath;
    emit movePathChanged(movePath);
}

void FileSystemWatcher::setFilter(QString filter)
{
    if (this->filter() == filter)
        return;
    m_nameFilters = filter.split(QLatin1Char(','));
    emit filterChanged(filter);
}

void FileSystemWatcher::setActionDelay(int actionDelay)
{
    if (m_actionDelay == actionDelay)
        return;
    m_actionDelay = actionDelay;
    emit actionDelayChanged(actionDelay);
}

void FileSystemWatcher::findFiles()
{
    if (!QDir(m_watchPath).exists())
        qWarning() << objectName() << "watched folder is gone" << m_watchPath;
    const QFileInfoList listed
        = QDir(m_watchPath).entryInfoList(m_nameFilters, QDir::Files | QDir::NoSymLinks, QDir::Time);
    const QDateTime now = SystemClock::now();
    for (const QFileInfo &info : listed) {
        const QString path = info.absoluteFilePath();
        if (m_known.contains(path)) {
            emit fileUpdated(info);
        } else {
            m_known.insert(path, info);
            m_detected.insert(path, now);
            emit fileDetected(info);
        }
    }
    processFiles();
}

// A file is ready at the first check at which it has been known for the action delay;
// the next check comes after the shortest time any waiting file has waited so far.
void FileSystemWatcher::processFiles()
{
    int wait = m_actionDelay;
    const QDateTime now = SystemClock::now();
    const QStringList paths = m_known.keys();
    for (int i = paths.size() - 1; i >= 0; --i) {
        const QString &path = paths.at(i);
        const qint64 elapsed = m_detected.value(path).msecsTo(now);
        if (elapsed < m_actionDelay) {
            wait = int(qMin<qint64>(wait, qMax<qint64>(elapsed, 0)));
        } else if (!m_ready.contains(path)) {
            m_ready.append(path);
            qDebug() << objectName() << tr("File ready %1").arg(path);
            emit fileReady(m_known.value(path));
        }
    }
    if (!m_known.isEmpty())
        m_timer->start(wait);
}

void FileSystemWatcher::forgetFile(QFileInfo finfo)
{
    const QString path = finfo.absoluteFilePath();
    m_known.remove(path);
    m_detected.remove(path);
    m_ready.removeAll(path);
}

QString FileSystemWatcher::moveTarget(const QFileInfo &info) const
{
    return m_movePath + QDir::separator() + info.completeBaseName()
        + SystemClock::now().toString(QStringLiteral(".yyyyMMddHHmmsszzz")) + QLatin1Char('.') + info.completeSuffix();
}

bool FileSystemWatcher::moveFile(QFileInfo filename)
{
    if (m_movePath.isEmpty()) {
        qCritical() << objectName() << tr("Move dir not set!");
        return false;
    }
    const QString target = moveTarget(filename);
    const QString source = filename.absoluteFilePath();
    if (QFile::rename(source, target)) {
        qDebug() << objectName() << source << "renamed to " << target;
        return true;
    }
    qCritical() << objectName() << source << "not renamed to " << target;
    return false;
}
