#pragma once

#include "object.h"

#include <QFile>

/// Appends text to one log file. The file stays open between writes and is flushed after
/// each one, so a killed program loses no line. With `maxFileSize` set, a write that takes
/// the file past it makes the next write go to a new file in the same folder, named after
/// the time of the switch; with `maxTotalSize` set, the oldest of those files are then
/// removed until the folder's files fit, and the new file's first line says so. Both are 0
/// (no limit) unless the owner sets them. Lives on whichever thread its owner moves it to
/// (the message handler gives it a thread of its own).
class LogFileWriter : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString logFile READ logFile WRITE setLogFile NOTIFY logFileChanged)
    Q_PROPERTY(qint64 maxFileSize READ maxFileSize WRITE setMaxFileSize)
    Q_PROPERTY(qint64 maxTotalSize READ maxTotalSize WRITE setMaxTotalSize)

public:
    Q_INVOKABLE explicit LogFileWriter(QObject *parent = nullptr);

    /// The name a log file started at `time` gets: "yyyy.MM.dd.HH-mm-ss.log".
    static QString fileNameFor(const QDateTime &time);
    /// Whether the log file `path` can be appended to (its folder made, the file opened),
    /// in words when it cannot; empty when it can. Opening it leaves the file, empty, in
    /// place.
    static QString writeProblem(const QString &path);

    QString logFile() const;
    qint64 maxFileSize() const { return m_maxFileSize; }
    qint64 maxTotalSize() const { return m_maxTotalSize; }

signals:
    void logFileChanged(QString arg);

public slots:
    void write(QString text);
    void setLogFile(QString arg);
    void setMaxFileSize(qint64 bytes) { m_maxFileSize = bytes; }
    void setMaxTotalSize(qint64 bytes) { m_maxTotalSize = bytes; }

private:
    bool openFile();
    void switchFile();
    QString removeOldFiles();

    QFile file;
    qint64 m_maxFileSize = 0;
    qint64 m_maxTotalSize = 0;
    bool m_failed = false;
};
