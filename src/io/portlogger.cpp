#include "portlogger.h"

#include "core/systemclock.h"

#include <QDebug>
#include <QDir>
#include <QThread>

PortLogger::PortLogger(QObject *parent)
    : LogFileWriter(parent)
{
}

// Configured loggers live as long as the program. One deleted in its own thread lets the
// thread finish and go; one deleted from elsewhere waits for its thread first.
PortLogger::~PortLogger()
{
    if (!m_thread)
        return;
    m_thread->quit();
    if (QThread::currentThread() == m_thread) {
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        return;
    }
    m_thread->wait();
    delete m_thread;
}

void PortLogger::setTimeout(int timeout)
{
    if (m_timeout == timeout)
        return;
    m_timeout = timeout;
    emit timeoutChanged(timeout);
}

void PortLogger::setFormat(int format)
{
    if (m_format == format)
        return;
    m_format = format;
    emit formatChanged(format);
}

void PortLogger::setPort(QString port)
{
    if (m_port == port)
        return;
    QObject *target = Object::findObject(port);
    if (!target) {
        qCritical() << objectName() << "Nije pronadjen objekat" << port;
        return;
    }
    // Attached once: a second port would share the file and the thread of the first.
    if (m_thread) {
        qWarning() << objectName() << "vec prati port" << m_port << ", ne mijenjam na" << port;
        return;
    }
    connect(target, SIGNAL(received(QByteArray)), this, SLOT(received(QByteArray)));
    connect(target, SIGNAL(sent(QByteArray)), this, SLOT(sent(QByteArray)));

    m_thread = new QThread();
    m_thread->setObjectName(objectName());
    // The port's name becomes part of a file name: a separator in it must not make a folder.
    QString name = target->objectName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    setLogFile(QDir::currentPath() + QStringLiteral("/log/")
               + SystemClock::now().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss(")) + name
               + QStringLiteral(").log"));
    if (parent())
        qWarning() << objectName() << "ima roditelja, pise u niti roditelja";
    else
        moveToThread(m_thread);
    m_thread->start(); // with the priority of the thread that attaches it
    m_port = port;
    emit portChanged(port);
}

QString PortLogger::dataText(const QByteArray &data, int format, bool received)
{
    switch (format) {
    case Text: {
        QByteArray bytes = data;
        if (received)
            bytes.replace('\0', QByteArray());
        else if (bytes.contains('\0'))
            bytes.truncate(bytes.indexOf('\0'));
        return QString::fromUtf8(bytes);
    }
    case Hex: {
        QString text;
        text.reserve(data.size() * 3);
        for (const char byte : data)
            text += QLatin1Char(' ') + QStringLiteral("%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
        return text;
    }
    case Decimal: {
        QString text;
        text.reserve(data.size() * 4);
        for (const char byte : data)
            text += QStringLiteral("%1 ").arg(uchar(byte), 3, 10, QLatin1Char('0'));
        return text;
    }
    default: return QString();
    }
}

void PortLogger::received(const QByteArray &pkt)
{
    logChunk(m_received, pkt, true);
}

void PortLogger::sent(const QByteArray &pkt)
{
    logChunk(m_sent, pkt, false);
}

void PortLogger::logChunk(Direction &direction, const QByteArray &data, bool received)
{
    const QDateTime now = SystemClock::now();
    QString text = dataText(data, m_format, received);
    const bool otherDirectionBefore = received ? m_lastWasSent : !m_lastWasSent;
    // Whole date-times, so a chunk on the next day after an evening chunk is never mistaken
    // for its continuation.
    if (!direction.previous.isValid() || direction.previous.addMSecs(m_timeout) < now || otherDirectionBefore)
        text.prepend(QStringLiteral("\r\n") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                     + QLatin1String(direction.arrow));
    direction.previous = now;
    write(text);
    m_lastWasSent = !received;
}
