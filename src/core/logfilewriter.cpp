#include "logfilewriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

LogFileWriter::LogFileWriter(QObject *parent)
    : Object(parent)
{
}

QString LogFileWriter::logFile() const
{
    return file.fileName();
}

void LogFileWriter::setLogFile(QString arg)
{
    if (arg == file.fileName())
        return;
    file.setFileName(arg);
    const QDir dir = QFileInfo(arg).absoluteDir();
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    emit logFileChanged(arg);
}

void LogFileWriter::write(QString text)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qCritical() << objectName() << "Unable to open log file" << file.errorString();
        return;
    }
    {
        QTextStream stream(&file);
        stream << text;
        stream.flush();
    }
    file.flush();
    file.close();
}
