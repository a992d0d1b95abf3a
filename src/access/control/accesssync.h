#pragma once

#include "core/object.h"

#include <QStringList>

class QTimer;

/// Pushes the access rows and their pictures to the central access server and takes
/// holders, cards and relations from it. So far it keeps its settings and its run timer:
/// `syncNow` (re)starts a 10 ms single shot whose run does not talk to the server yet.
/// A child of the access centre, which answers for it under the alias "AccessSync"; GUI
/// thread.
class AccessSync : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(int centerId READ centerId WRITE setCenterId NOTIFY centerIdChanged)
    Q_PROPERTY(QStringList pendingFiles READ pendingFiles WRITE setPendingFiles NOTIFY pendingFilesChanged)

public:
    Q_INVOKABLE explicit AccessSync(QObject *parent = nullptr);

    QString url() const { return m_url; }
    int centerId() const { return m_centerId; }
    QStringList pendingFiles() const { return m_pendingFiles; }
    /// How many runs the timer has started; for those who watch the synchroniser.
    int runCount() const { return m_runs; }

signals:
    void urlChanged(QString url);
    void centerIdChanged(int centerId);
    void pendingFilesChanged(QStringList pendingFiles);
    void syncRequested();

public slots:
    void setUrl(QString url);
    void setCenterId(int centerId);
    void setPendingFiles(QStringList pendingFiles);
    /// Asks for a run about 10 ms from now; calls before it starts share one run.
    void syncNow();

private:
    void rollCall();

    QString m_url;
    int m_centerId = 0;
    QStringList m_pendingFiles;
    QTimer *m_timer = nullptr;
    int m_runs = 0;
};
