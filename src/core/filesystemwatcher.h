#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMap>

class QTimer;

/// Watches one folder for files other programs drop into it: `fileDetected` when a file is
/// first seen, `fileUpdated` at each later change of the folder, and `fileReady` once when
/// the file has been known for `actionDelay` ms. `moveFile` moves a processed file away
/// under a time-stamped name; `forgetFile` lets it be detected anew. Main thread.
class FileSystemWatcher : public QFileSystemWatcher
{
    Q_OBJECT
    Q_PROPERTY(QString watchPath READ watchPath WRITE setWatchPath NOTIFY watchPathChanged)
    Q_PROPERTY(QString movePath READ movePath WRITE setMovePath NOTIFY movePathChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(int actionDelay READ actionDelay WRITE setActionDelay NOTIFY actionDelayChanged)

public:
    Q_INVOKABLE explicit FileSystemWatcher(QObject *parent = nullptr);

    QString watchPath() const { return m_watchPath; }
    QString movePath() const { return m_movePath; }
    QString filter() const { return m_nameFilters.join(QLatin1Char(',')); }
    int actionDelay() const { return m_actionDelay; }

    /// The name a moved file gets: `movePath`/base.yyyyMMddHHmmsszzz.suffix.
    QString moveTarget(const QFileInfo &info) const;

signals:
    void watchPathChanged(QString watchPath);
    void movePathChanged(QString movePath);
    void filterChanged(QString filter);
    void actionDelayChanged(int actionDelay);
    void fileDetected(QFileInfo info);
    void fileUpdated(QFileInfo info);
    void fileReady(QFileInfo info);
    void filesFound();

public slots:
    void setWatchPath(QString watchPath);
    void onDirectoryChanged(QString);
    void findFiles();
    void setMovePath(QString movePath);
    void setFilter(QString filter);
    virtual void processFiles();
    void setActionDelay(int actionDelay);
    bool moveFile(QFileInfo filename);
    void forgetFile(QFileInfo finfo);

private:
    QString m_watchPath;
    QString m_movePath;
    QStringList m_nameFilters;
    int m_actionDelay = 0;
    QMap<QString, QFileInfo> m_known;
    QMap<QString, QDateTime> m_detected;
    QStringList m_ready;
    QTimer *m_timer = nullptr;
};
