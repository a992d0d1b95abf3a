#pragma once

#include "object.h"

#include <QFile>

/// Appends text to one log file. The file is opened, appended, flushed and closed for each
/// write, so it is complete and can be moved between lines. Lives on whichever thread its
/// owner moves it to (the message handler gives it a thread of its own).
class LogFileWriter : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString logFile READ logFile WRITE setLogFile NOTIFY logFileChanged)

public:
    Q_INVOKABLE explicit LogFileWriter(QObject *parent = nullptr);

    QString logFile() const;

signals:
    void logFileChanged(QString arg);

public slots:
    void write(QString text);
    void setLogFile(QString arg);

private:
    QFile file;
};
