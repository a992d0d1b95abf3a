#include "access/control/accesssync.h"

#include <QTimer>

AccessSync::AccessSync(QObject *parent)
    : Object(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("AccessSync"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &AccessSync::rollCall);
}

void AccessSync::setUrl(QString url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged(url);
}

void AccessSync::setCenterId(int centerId)
{
    if (centerId == m_centerId)
        return;
    m_centerId = centerId;
    emit centerIdChanged(centerId);
}

void AccessSync::setPendingFiles(QStringList pendingFiles)
{
    if (pendingFiles == m_pendingFiles)
        return;
    m_pendingFiles = pendingFiles;
    emit pendingFilesChanged(pendingFiles);
}

void AccessSync::syncNow()
{
    emit syncRequested();
    m_timer->start();
}

void AccessSync::rollCall()
{
    // The exchange with the central server joins here.
    ++m_runs;
}
