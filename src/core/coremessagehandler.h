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

/// A `CoreMessageHandler` that also appends every line to "log/<start time>.log" under the
/// working directory, through a `LogFileWriter` on a thread of its own.
class MessageHandler : public CoreMessageHandler
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit MessageHandler(QObject *parent = nullptr);

public slots:
    void enableLog();
};
