#pragma once

#include "object.h"

/// The process-wide Qt message handler: turns every message, from any thread, into one
/// log line on standard output ("LEVEL\ttime\t[thread name\t]thread id\ttext") and
/// re-emits it as signals. The last handler constructed receives every message; signals
/// are emitted on the thread that logged, so receivers elsewhere get them queued.
class CoreMessageHandler : public Object
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit CoreMessageHandler(QObject *parent = nullptr);
    ~CoreMessageHandler() override;

    static CoreMessageHandler *instance();
    static void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    /// The line as printed for a message, without the trailing line break.
    static QString formatLine(QtMsgType type, const QString &text);
    /// The message text as it reaches the console, the file and the per-level signals.
    static QString messageText(const QString &message);

    void processMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

signals:
    void onMessage(QString line);
    void onInfo(QString text);
    void onDebug(QString text);
    void onWarning(QString text);
    void onCritical(QString text);
    void messageReceived(QtMsgType type, QString message);
};

Q_DECLARE_METATYPE(QtMsgType)

class LogFileWriter;

/// A `CoreMessageHandler` that also appends every line to "log/<start time>.log" under the
/// working directory, through a `LogFileWriter` on a thread of its own. A file that passes
/// `logFileMaxSize` (50 MB) is continued in a new one named after the time of the switch,
/// and the folder's oldest files go when all of them pass `logTotalMaxSize` (1 GB).
class MessageHandler : public CoreMessageHandler
{
    Q_OBJECT
    Q_PROPERTY(qint64 logFileMaxSize READ logFileMaxSize WRITE setLogFileMaxSize)
    Q_PROPERTY(qint64 logTotalMaxSize READ logTotalMaxSize WRITE setLogTotalMaxSize)

public:
    Q_INVOKABLE explicit MessageHandler(QObject *parent = nullptr);

    static constexpr qint64 kDefaultFileMaxSize = 50LL * 1024 * 1024;
    static constexpr qint64 kDefaultTotalMaxSize = 1024LL * 1024 * 1024;

    qint64 logFileMaxSize() const { return m_fileMaxSize; }
    qint64 logTotalMaxSize() const { return m_totalMaxSize; }
    /// Why the log file `enableLog` last started cannot be written, in words for the
    /// start-up message; empty when it can. The program works on without a log.
    QString logProblem() const { return m_problem; }

public slots:
    void enableLog();
    void setLogFileMaxSize(qint64 bytes);
    void setLogTotalMaxSize(qint64 bytes);

private:
    void applyLimits();

    QList<LogFileWriter *> m_writers; // each lives on its own thread until the process ends
    qint64 m_fileMaxSize = kDefaultFileMaxSize;
    qint64 m_totalMaxSize = kDefaultTotalMaxSize;
    QString m_problem;
};
