#include "coremessagehandler.h"

#include "logfilewriter.h"
#include "systemclock.h"

#include <QDebug>
#include <QDir>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<CoreMessageHandler *> s_instance { nullptr };
// A message raised while this thread is already inside the handler (the log writer
// failing on its own thread, say) goes to standard error instead of looping.
thread_local bool t_inHandler = false;

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "DEBUG\t";
    case QtInfoMsg: return "INFO \t";
    case QtWarningMsg: return "WARN \t";
    case QtCriticalMsg: return "ERROR\t";
    case QtFatalMsg: return "FATAL\t";
    }
    return "";
}
} // namespace

CoreMessageHandler::CoreMessageHandler(QObject *parent)
    : Object(parent)
{
    s_instance = this;
    qRegisterMetaType<QtMsgType>("QtMsgType");
    qInstallMessageHandler(&CoreMessageHandler::handleMessage);
}

CoreMessageHandler::~CoreMessageHandler()
{
    // A destroyed handler must never be called: fall back to Qt's own output.
    CoreMessageHandler *self = this;
    if (s_instance.compare_exchange_strong(self, nullptr))
        qInstallMessageHandler(nullptr);
}

CoreMessageHandler *CoreMessageHandler::instance()
{
    if (!s_instance)
        new CoreMessageHandler(nullptr);
    return s_instance;
}

void CoreMessageHandler::handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CoreMessageHandler *handler = s_instance;
    if (!handler)
        return;
    if (t_inHandler) {
        const QByteArray plain = message.toLocal8Bit() + '\n';
        std::fwrite(plain.constData(), 1, plain.size(), stderr);
        return;
    }
    t_inHandler = true;
    handler->processMessage(type, context, message);
    t_inHandler = false;
}

QString CoreMessageHandler::messageText(const QString &message)
{
    QByteArray bytes = message.toLocal8Bit();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString CoreMessageHandler::formatLine(QtMsgType type, const QString &text)
{
    QString thread = QString::number(quintptr(QThread::currentThreadId()), 16) + QLatin1Char('\t');
    const QString threadName = QThread::currentThread()->objectName();
    if (!threadName.isEmpty())
        thread.prepend(threadName + QLatin1Char('\t'));
    return QLatin1String(levelWord(type)) + SystemClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz\t"))
        + thread + text;
}

void CoreMessageHandler::processMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    const QString text = messageText(message);
    const QString line = formatLine(type, text);
    // One formatted write per line keeps lines of different threads whole.
    std::printf("%s\n", line.toLatin1().constData());
    std::fflush(stdout);
    emit onMessage(line + QLatin1Char('\n'));
    switch (type) {
    case QtDebugMsg: emit onDebug(text); break;
    case QtWarningMsg: emit onWarning(text); break;
    case QtCriticalMsg: emit onCritical(text); break;
    case QtInfoMsg: emit onInfo(text); break;
    case QtFatalMsg: std::abort();
    }
    emit messageReceived(type, message);
}

MessageHandler::MessageHandler(QObject *parent)
    : CoreMessageHandler(parent)
{
    enableLog();
}

void MessageHandler::enableLog()
{
    auto *thread = new QThread();
    auto *writer = new LogFileWriter();
    const QString path = QDir::currentPath() + QStringLiteral("/log/") + LogFileWriter::fileNameFor(SystemClock::now());
    writer->setLogFile(path);
    // Found now, while the start can still say it: the writer itself only notices at its
    // first line, on its own thread, where nobody is shown anything.
    m_problem = LogFileWriter::writeProblem(path);
    if (!m_problem.isEmpty())
        qCritical().noquote() << m_problem;
    writer->setMaxFileSize(m_fileMaxSize);
    writer->setMaxTotalSize(m_totalMaxSize);
    writer->moveToThread(thread);
    connect(this, &CoreMessageHandler::onMessage, writer, &LogFileWriter::write);
    m_writers << writer;
    thread->start(QThread::InheritPriority);
}

void MessageHandler::setLogFileMaxSize(qint64 bytes)
{
    m_fileMaxSize = qMax<qint64>(0, bytes);
    applyLimits();
}

void MessageHandler::setLogTotalMaxSize(qint64 bytes)
{
    m_totalMaxSize = qMax<qint64>(0, bytes);
    applyLimits();
}

// The writers live on their own threads: the new limits reach them in line with the text.
void MessageHandler::applyLimits()
{
    for (LogFileWriter *writer : qAsConst(m_writers)) {
        QMetaObject::invokeMethod(writer, "setMaxFileSize", Qt::QueuedConnection, Q_ARG(qint64, m_fileMaxSize));
        QMetaObject::invokeMethod(writer, "setMaxTotalSize", Qt::QueuedConnection, Q_ARG(qint64, m_totalMaxSize));
    }
}
