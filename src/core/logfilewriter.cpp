#include "logfilewriter.h"

#include "coremessagehandler.h"
#include "systemclock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

LogFileWriter::LogFileWriter(QObject *parent)
    : Object(parent)
{
}

QString LogFileWriter::fileNameFor(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy.MM.dd.HH-mm-ss")) + QStringLiteral(".log");
}

QString LogFileWriter::writeProblem(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    QString reason;
    if (!folder.isDir()) {
        reason = folder.exists() ? QStringLiteral("%1 nije folder") : QStringLiteral("folder %1 se ne moze napraviti");
        reason = reason.arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    } else {
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return QString();
        reason = QDir::toNativeSeparators(path) + QStringLiteral(": ") + probe.errorString();
    }
    return QStringLiteral("Dnevnik programa se ne moze pisati (%1). Program radi, ali ne zapisuje dnevnik: dajte "
                          "programu pravo pisanja u folder log.")
        .arg(reason);
}

QString LogFileWriter::logFile() const
{
    return file.fileName();
}

void LogFileWriter::setLogFile(QString arg)
{
    if (arg == file.fileName())
        return;
    file.close();
    file.setFileName(arg);
    m_failed = false;
    const QDir dir = QFileInfo(arg).absoluteDir();
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    emit logFileChanged(arg);
}

bool LogFileWriter::openFile()
{
    if (file.isOpen())
        return true;
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return true;
    // Said once, not at every line of a full disk; the report comes back to this writer
    // through the message handler and finds the flag set.
    if (!m_failed) {
        m_failed = true;
        qCritical() << objectName() << "Unable to open log file" << file.errorString();
    }
    return false;
}

void LogFileWriter::write(QString text)
{
    if (!openFile())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (!m_failed) {
            m_failed = true;
            qCritical() << objectName() << "Unable to write log file" << file.fileName() << file.errorString();
        }
        // Opened again at the next line, which may find room on the disk again.
        file.close();
        return;
    }
    m_failed = false;
    if (m_maxFileSize > 0 && file.size() >= m_maxFileSize)
        switchFile();
}

// The next file is named after the time of the switch, so the folder sorts by time; a
// second switch within the same second gets a counter.
void LogFileWriter::switchFile()
{
    const QDir dir = QFileInfo(file.fileName()).absoluteDir();
    const QString stamp = fileNameFor(SystemClock::now()).chopped(4);
    QString next = dir.filePath(stamp + QStringLiteral(".log"));
    for (int n = 1; QFileInfo::exists(next) || next == file.fileName(); ++n)
        next = dir.filePath(QStringLiteral("%1-%2.log").arg(stamp).arg(n));
    file.close();
    file.setFileName(next);
    emit logFileChanged(next);
    const QString removed = removeOldFiles();
    if (!removed.isEmpty())
        write(CoreMessageHandler::formatLine(QtInfoMsg, removed) + QLatin1Char('\n'));
}

namespace {
// The files this writer names: "yyyy.MM.dd.HH-mm-ss.log", or with "-N" for a second switch
// within one second. Other files in the folder (the port loggers') are not counted.
const QRegularExpression kOwnName(QStringLiteral("^(\\d{4}\\.\\d\\d\\.\\d\\d\\.\\d\\d-\\d\\d-\\d\\d)(?:-(\\d+))?\\.log$"));

// Time first, then the counter: "…-00-1.log" would sort before "…-00.log" by name alone.
QPair<QString, int> age(const QFileInfo &file)
{
    const QRegularExpressionMatch m = kOwnName.match(file.fileName());
    return {m.captured(1), m.captured(2).toInt()};
}
} // namespace

// Oldest first, never the file being written.
QString LogFileWriter::removeOldFiles()
{
    if (m_maxTotalSize <= 0)
        return QString();
    const QFileInfo current(file.fileName());
    QFileInfoList files;
    for (const QFileInfo &f : current.absoluteDir().entryInfoList(QDir::Files))
        if (kOwnName.match(f.fileName()).hasMatch())
            files << f;
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) { return age(a) < age(b); });
    qint64 total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    QStringList removed;
    for (const QFileInfo &f : files) {
        if (total <= m_maxTotalSize)
            break;
        if (f.absoluteFilePath() == current.absoluteFilePath())
            continue;
        if (QFile::remove(f.absoluteFilePath())) {
            total -= f.size();
            removed << f.fileName();
        }
    }
    if (removed.isEmpty())
        return QString();
    return QStringLiteral("Uklonjeni stari dnevnici (ukupno preko %1 bajtova): %2")
        .arg(m_maxTotalSize)
        .arg(removed.join(QStringLiteral(", ")));
}
