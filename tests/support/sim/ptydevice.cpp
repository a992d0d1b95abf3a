/*
 * Moves bytes between a pseudo terminal descriptor and the test through Qt socket notifiers.
 * create() and attach() both end in adopt(), which sets up the notifiers and, if a baud rate is
 * set, a Pacer whose thread delays the traffic both ways. Incoming bytes reach take() in the
 * owner's thread, which stores them, emits the signal and then lets the script consume them;
 * answers go back through write(). close() undoes adopt() but keeps the script, the received bytes
 * and the baud rate, so a later create() or attach() carries on with them.
 */
#include "ptydevice.h"

#include "logcapture.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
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

// The line's timing: bytes out leave one byte time apart, written when their last bit is on
// the wire; chunks in are handed back when their last byte would have arrived. Sleeps to just
// before a slot and spins the rest, so slots keep to a fraction of a byte time.
class PtyDevice::Pacer
{
public:
    using Clock = std::chrono::steady_clock;

    // Ten bits a byte make 10^10 / baud nanoseconds: 1,041,666 ns at 9600 baud.
    Pacer(PtyDevice *owner, int fd, int baud)
        : m_owner(owner)
        , m_fd(fd)
        , m_byte(std::chrono::nanoseconds(10'000'000'000LL / baud))
        , m_thread([this] { run(); })
    {
    }
    // Bytes still queued in either direction are dropped. The join guarantees that the thread no
    // longer uses the descriptor once the pacer is gone.
    ~Pacer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void send(const QByteArray &bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // On an idle line the first byte starts now, not when this thread wakes.
            if (m_out.empty() && !m_streaming) {
                // After an idle spell m_outFree lies in the past; without the maximum the new
                // burst would count as overdue and leave all at once.
                m_outFree = std::max(m_outFree, Clock::now());
                m_streaming = true;
            }
            m_out.insert(m_out.end(), bytes.cbegin(), bytes.cend());
        }
        m_wake.notify_all();
    }

    void heard(const QByteArray &chunk)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Chunks queue behind each other: at 9600 baud 8 bytes on an idle line are due after
            // about 8.3 ms, and a chunk read 2 ms later starts counting from there.
            const Clock::time_point start = std::max(Clock::now(), m_inFree);
            m_inFree = start + m_byte * chunk.size();
            m_in.push_back({ m_inFree, chunk });
        }
        m_wake.notify_all();
    }

private:
    struct Chunk
    {
        Clock::time_point due;
        QByteArray bytes;
    };

    static void waitUntil(Clock::time_point slot)
    {
        const auto spin = std::chrono::microseconds(60);
        if (slot - Clock::now() > spin)
            std::this_thread::sleep_until(slot - spin);
        while (Clock::now() < slot) {
        }
    }

    void run()
    {
        // Linux may delay a thread's sleeps by its timer slack, normally 50 microseconds; 1 ns
        // keeps them close to the slot. The setting applies to the calling thread, hence the call
        // in here.
        prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (m_stop)
                return;
            // Bytes of one burst follow each other on the schedule: a byte written late
            // (the thread overslept) does not push the rest of the burst back.
            const Clock::time_point outSlot = m_out.empty() ? Clock::time_point::max()
                : (m_streaming ? m_outFree : std::max(Clock::now(), m_outFree)) + m_byte;
            const Clock::time_point inSlot = m_in.empty() ? Clock::time_point::max() : m_in.front().due;
            // The mutex is held from this check until the wait begins, so a send() or heard() in
            // between cannot be missed.
            if (outSlot == Clock::time_point::max() && inSlot == Clock::time_point::max()) {
                m_wake.wait(lock);
                continue;
            }
            if (inSlot <= outSlot) {
                // A distant slot is awaited on the condition, so that new output or a stop can
                // interrupt it. Due in 5 ms, it waits about 4.9 ms, goes round again and leaves
                // the last stretch to waitUntil().
                if (inSlot - Clock::now() > std::chrono::microseconds(200)) {
                    m_wake.wait_until(lock, inSlot - std::chrono::microseconds(100));
                    continue;
                }
                Chunk chunk = m_in.front();
                m_in.pop_front();
                // Unlocked while waiting, so send() and heard() do not hold up the test's thread.
                lock.unlock();
                waitUntil(chunk.due);
                PtyDevice *owner = m_owner;
                // Queued, so that take(), the signal and the script run in the owner's thread; Qt
                // discards calls still pending when the owner is destroyed.
                QMetaObject::invokeMethod(owner, [owner, bytes = chunk.bytes] { owner->take(bytes); },
                                          Qt::QueuedConnection);
                lock.lock();
                continue;
            }
            lock.unlock();
            waitUntil(outSlot);
            // Only this thread removes from m_out, so the byte that set outSlot is still in front.
            lock.lock();
            // Every byte whose slot has come goes out: one on time, several after a late wake.
            std::string due(1, m_out.front());
            m_out.pop_front();
            m_outFree = outSlot;
            // At 115200 baud a byte takes about 87 microseconds; waking 200 late, the loop adds
            // the two bytes whose slots have also passed, and three go out together.
            for (const Clock::time_point now = Clock::now(); !m_out.empty() && m_outFree + m_byte <= now;) {
                due += m_out.front();
                m_out.pop_front();
                m_outFree += m_byte;
            }
            m_streaming = !m_out.empty();
            lock.unlock();
            // The descriptor is non-blocking: a full line is retried, while a real error drops the
            // bytes taken for this slot.
            for (size_t done = 0; done < due.size();) {
                const ssize_t n = ::write(m_fd, due.data() + done, due.size() - done);
                if (n > 0)
                    done += size_t(n);
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                else
                    std::this_thread::yield();
            }
            lock.lock();
        }
    }

    PtyDevice *m_owner;
    int m_fd;
    Clock::duration m_byte;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<char> m_out;
    std::deque<Chunk> m_in;
    Clock::time_point m_outFree;
    Clock::time_point m_inFree;
    bool m_streaming = false;
    bool m_stop = false;
    // Declared last so that it starts after every member run() uses has been initialised.
    std::thread m_thread;
};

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
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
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
    // The program already has the other side open, so there is no path to offer and portPath()
    // becomes empty.
    return adopt(fd, QString());
}

bool PtyDevice::adopt(int fd, const QString &portPath)
{
    // onReadable() reads until the descriptor would block, and flushOutgoing() relies on a short
    // or refused write; blocking mode would stall the event loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_portPath = portPath;
    if (m_baud > 0)
        m_pacer.reset(new Pacer(this, fd, m_baud));
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyDevice::onReadable);
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // The line is writable nearly all the time, so an enabled notifier would fire without pause;
    // flushOutgoing() enables it only while bytes are left over.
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
    // Takes the newest and counts all as seen: with one seen and three logged it attaches to the
    // third. The count is stored even if attach() then fails.
    m_seenInLog.insert(portName, slaves.size());
    return attach(slaves.last());
}

void PtyDevice::setBaudRate(int baud)
{
    // Joins the old thread before the rate changes; whatever it had queued is lost.
    m_pacer.reset();
    m_baud = baud > 0 ? baud : 0;
    if (m_baud > 0 && m_fd >= 0)
        m_pacer.reset(new Pacer(this, m_fd, m_baud));
}

void PtyDevice::close()
{
    // The order matters: the pacer's thread writes to m_fd, and the notifiers watch it, so all of
    // them must go before the descriptor is closed and its number can be reused.
    m_pacer.reset();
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
    if (m_pacer) {
        m_pacer->send(bytes);
        return;
    }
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
    // Bytes read before a hang-up in the same call are still delivered.
    if (chunk.isEmpty())
        return;
    if (m_pacer)
        m_pacer->heard(chunk);
    else
        take(chunk);
}

void PtyDevice::take(const QByteArray &chunk)
{
    m_received += chunk;
    // Emitted before the script runs, so a slot may call takeReceived() and keep the bytes from
    // it.
    emit bytesReceived(chunk);
    runScript();
}

void PtyDevice::expect(const QByteArray &request, const QByteArray &answer)
{
    m_steps.append({request, answer});
    // The request may have arrived before the step was added.
    runScript();
}

void PtyDevice::runScript()
{
    while (!m_steps.isEmpty()) {
        const int at = m_received.indexOf(m_steps.first().request);
        if (at < 0)
            return;
        const Step step = m_steps.takeFirst();
        // With "xxAByy" received and "AB" requested, "xx" becomes unexpected and "yy" stays for
        // the next step. A request split over several chunks matches once its last byte is in.
        m_unexpected += m_received.left(at);
        m_received.remove(0, at + step.request.size());
        if (!step.answer.isEmpty())
            write(step.answer);
    }
}

bool PtyDevice::waitForScript(int timeoutMs)
{
    // Done means that the last answer was handed to write(); a paced line may still be sending it.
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
    // Bytes a script step has consumed are no longer found here.
    return QTest::qWaitFor([&] { return m_received.contains(bytes); }, timeoutMs);
}
