#include "ptydevice.h"

#include "logcapture.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A device speaks bytes, not lines: no echo, no line editing, no character translation.
void makeRaw(int fd)
{
    termios settings {};
    if (tcgetattr(fd, &settings) != 0)
        return;
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

PtyDevice::PtyDevice(QObject *parent)
    : QObject(parent)
{
}

PtyDevice::~PtyDevice()
{
    close();
    if (m_holdFd >= 0)
        ::close(m_holdFd);
}

bool PtyDevice::create()
{
    close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    char name[64];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    makeRaw(master);
    // Held open so the pair survives the port closing and reopening its side, as a cable
    // stays plugged in while a program restarts.
    if (m_holdFd >= 0)
        ::close(m_holdFd);
    m_holdFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    return adopt(master, QString::fromLocal8Bit(name));
}

bool PtyDevice::attach(const QString &path)
{
    close();
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    makeRaw(fd);
    return adopt(fd, QString());
}

bool PtyDevice::adopt(int fd, const QString &portPath)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_portPath = portPath;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyDevice::onReadable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyDevice::flushOutgoing);
    return true;
}

QStringList PtyDevice::slavesFromLog(const LogCapture &log, const QString &portName)
{
    const QRegularExpression pattern(QRegularExpression::escape(portName)
                                     + QStringLiteral(" connected to pseudo terminal ([^\"\\s]+)"));
    QStringList slaves;
    for (const QString &text : log.texts(QtWarningMsg)) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            slaves << match.captured(1);
    }
    return slaves;
}

bool PtyDevice::attachFromLog(const LogCapture &log, const QString &portName, int timeoutMs)
{
    QStringList slaves;
    const int seen = m_seenInLog.value(portName);
    if (!QTest::qWaitFor([&] { return (slaves = slavesFromLog(log, portName)).size() > seen; }, timeoutMs))
        return false;
    m_seenInLog.insert(portName, slaves.size());
    return attach(slaves.last());
}

void PtyDevice::close()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_outgoing.clear();
}

void PtyDevice::write(const QByteArray &bytes)
{
    m_outgoing += bytes;
    flushOutgoing();
}

void PtyDevice::flushOutgoing()
{
    while (m_fd >= 0 && !m_outgoing.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (n <= 0)
            break;
        m_outgoing.remove(0, int(n));
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_outgoing.isEmpty());
}

// A closed far side reads as end of file or EIO; the notifier is then switched off so a
// hung-up line does not spin the event loop, and the simulator simply stops hearing.
void PtyDevice::onReadable()
{
    char buffer[4096];
    QByteArray chunk;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, int(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        if (m_readNotifier)
            m_readNotifier->setEnabled(false);
        break;
    }
    if (chunk.isEmpty())
        return;
    m_received += chunk;
    emit bytesReceived(chunk);
    runScript();
}

void PtyDevice::expect(const QByteArray &request, const QByteArray &answer)
{
    m_steps.append({request, answer});
    runScript();
}

void PtyDevice::runScript()
{
    while (!m_steps.isEmpty()) {
        const int at = m_received.indexOf(m_steps.first().request);
        if (at < 0)
            return;
        const Step step = m_steps.takeFirst();
        m_unexpected += m_received.left(at);
        m_received.remove(0, at + step.request.size());
        if (!step.answer.isEmpty())
            write(step.answer);
    }
}

bool PtyDevice::waitForScript(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_steps.isEmpty(); }, timeoutMs);
}

QByteArray PtyDevice::takeReceived()
{
    const QByteArray bytes = m_received;
    m_received.clear();
    return bytes;
}

bool PtyDevice::waitForReceived(const QByteArray &bytes, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_received.contains(bytes); }, timeoutMs);
}
