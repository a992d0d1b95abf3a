#include "deviceimitator.h"

#include "core/systemclock.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

namespace {
// Shorter lines (line end included) carry no bytes: empty lines, a lone CR LF.
constexpr int kShortestLine = 14;
}

DeviceImitator::DeviceImitator(QObject *parent)
    : Object(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DeviceImitator::processQueue);
}

QString DeviceImitator::nextLine() const
{
    return m_entries.isEmpty() ? QString() : m_entries.first().line;
}

void DeviceImitator::setLastLine(QString lastLine)
{
    if (m_lastLine == lastLine)
        return;
    m_lastLine = lastLine;
    emit lastLineChanged(lastLine);
}

void DeviceImitator::setDelayResponse(bool delayResponse)
{
    if (m_delayResponse == delayResponse)
        return;
    m_delayResponse = delayResponse;
    emit delayResponseChanged(delayResponse);
}

// Signal to signal: what the imitator plays looks, to everything wired to the port, like
// bytes from the device. An earlier port stays connected.
void DeviceImitator::setPort(QString port)
{
    if (m_port == port)
        return;
    m_port = port;
    if (QObject *target = Object::findObject(port)) {
        connect(target, SIGNAL(sent(QByteArray)), this, SLOT(write(QByteArray)));
        connect(this, SIGNAL(received(QByteArray)), target, SIGNAL(received(QByteArray)));
    }
    emit portChanged(port);
}

void DeviceImitator::setLogFile(QString logFile)
{
    if (m_logFile == logFile)
        return;
    m_logFile = logFile;
    emit logFileChanged(logFile);
    loadFile();
}

// "HH:mm:ss.zzz <arrow> bytes": the arrow "<-" marks the device's answers; the bytes are
// pairs of hexadecimal digits, anything else between them is skipped.
bool DeviceImitator::parseLine(const QByteArray &raw, Entry *entry)
{
    const int nul = raw.indexOf('\0');
    const QString line = QString::fromLatin1(nul < 0 ? raw : raw.left(nul));
    const int first = line.indexOf(QLatin1Char(' '));
    const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
    if (second < 0)
        return false;
    QString direction = line.mid(first, second - first);
    direction.remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    entry->line = line;
    entry->time = QDateTime::fromString(line.left(first), QStringLiteral("HH:mm:ss.zzz"));
    entry->request = !direction.startsWith(QLatin1Char('<'));
    entry->bytes.clear();
    int high = -1;
    for (const QChar c : line.midRef(second)) {
        const int digit = c.isDigit() ? c.unicode() - '0'
                          : (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            entry->bytes += char(high * 16 + digit);
            high = -1;
        }
    }
    return true;
}

void DeviceImitator::loadFile()
{
    QFile file(m_logFile);
    QString last;
    if (file.open(QIODevice::ReadOnly)) {
        for (QByteArray raw = file.readLine(); !raw.isEmpty(); raw = file.readLine()) {
            last = QString::fromLatin1(raw);
            Entry entry;
            if (raw.size() >= kShortestLine && parseLine(raw, &entry))
                m_entries.append(entry);
        }
    }
    qDebug() << objectName() << "Loaded until " << last;
    m_lastLine.clear();
}

void DeviceImitator::write(const QByteArray &data)
{
    if (m_entries.isEmpty() || m_entries.first().bytes != data)
        return;
    const Entry request = m_entries.takeFirst();
    qDebug() << objectName() << request.line;
    const QDateTime now = SystemClock::now();
    while (!m_entries.isEmpty() && !m_entries.first().request) {
        const Entry response = m_entries.takeFirst();
        // A transcript that crosses midnight gives a negative delay: that answer is due at once.
        const qint64 delay = request.time.msecsTo(response.time);
        qDebug() << objectName() << response.line;
        m_queue.append({now.addMSecs(m_delayResponse ? delay : 1), response.bytes});
        setLastLine(response.line);
        emit nextLineChanged(nextLine());
    }
    m_timer->start(1);
}

void DeviceImitator::processQueue()
{
    while (!m_queue.isEmpty()) {
        const qint64 wait = SystemClock::now().msecsTo(m_queue.first().due);
        if (wait > 0) {
            qDebug() << objectName() << tr("Mock delayed for %1").arg(wait);
            m_timer->start(int(wait + 1));
            return;
        }
        m_lastResponse = m_queue.takeFirst();
        emit received(m_lastResponse.bytes);
    }
}

void DeviceImitator::repeatLastResponse()
{
    emit received(m_lastResponse.bytes);
}
