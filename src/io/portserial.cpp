#include "portserial.h"

#include "pseudoterminal.h"

#include <QDebug>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A descriptor that keeps failing (the slave side of a new pseudo terminal hung up until
// the device's program opens it again) is tried again after this pause, not at once.
constexpr int kReadErrorPauseMs = 100;

bool terminalSpeed(int baudRate, speed_t *speed)
{
    switch (baudRate) {
    case 1200: *speed = B1200; return true;
    case 2400: *speed = B2400; return true;
    case 4800: *speed = B4800; return true;
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
    case 230400: *speed = B230400; return true;
    case 460800: *speed = B460800; return true;
    case 500000: *speed = B500000; return true;
    case 576000: *speed = B576000; return true;
    default: return false;
    }
}

tcflag_t characterSize(int byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

} // namespace

PortSerial::PortSerial()
    : QThread(nullptr)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_rxTimer(new QTimer(this))
{
    m_rxTimer->setSingleShot(true);
    connect(m_rxTimer, &QTimer::timeout, this, &PortSerial::rxBufferSend);
}

PortSerial::~PortSerial()
{
    m_quit = true;
    wake();
    wait();
    closeDevice();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// ---- settings --------------------------------------------------------------------------

QString PortSerial::address() const
{
    QMutexLocker lock(&m_addressLock);
    return m_address;
}

void PortSerial::setAddress(QString address)
{
    {
        QMutexLocker lock(&m_addressLock);
        if (m_address == address)
            return;
        m_address = address;
    }
    emit addressChanged(address);
}

void PortSerial::setBaudRate(int baudRate)
{
    if (m_baudRate.exchange(baudRate) != baudRate)
        emit baudRateChanged(baudRate);
}

void PortSerial::setParity(int parity)
{
    if (m_parity.exchange(parity) != parity)
        emit parityChanged(parity);
}

void PortSerial::setStopBits(int stopBits)
{
    if (m_stopBits.exchange(stopBits) != stopBits)
        emit stopBitsChanged(stopBits);
}

void PortSerial::setByteSize(int byteSize)
{
    if (m_byteSize.exchange(byteSize) != byteSize)
        emit byteSizeChanged(byteSize);
}

void PortSerial::setComMask(uint comMask)
{
    if (m_comMask == comMask)
        return;
    m_comMask = comMask;
    emit comMaskChanged(int(comMask));
}

void PortSerial::setRxBufferSize(int rxBufferSize)
{
    if (m_rxBufferSize.exchange(rxBufferSize) != rxBufferSize)
        emit rxBufferSizeChanged(rxBufferSize);
}

void PortSerial::setRxBufferTimeout(int rxBufferTimeout)
{
    if (m_rxBufferTimeout.exchange(rxBufferTimeout) == rxBufferTimeout)
        return;
    if (rxBufferTimeout != 0)
        m_rxTimer->setInterval(rxBufferTimeout);
    else
        m_rxTimer->stop();
    emit rxBufferTimeoutChanged(rxBufferTimeout);
}

void PortSerial::setPauses(int aroundOpenMs, int afterCloseMs)
{
    m_aroundOpenMs = aroundOpenMs;
    m_afterCloseMs = afterCloseMs;
}

// ---- the worker --------------------------------------------------------------------------

void PortSerial::run()
{
    while (!stopping()) {
        qDebug() << objectName() << "otvaranje serijskog porta";
        pause(m_aroundOpenMs);
        if (stopping())
            break;
        open();
        pause(m_aroundOpenMs);
        if (m_state == Open && !stopping()) {
            qInfo() << objectName() << "port otvoren, citanje podataka u toku ..." << address() << m_baudRate;
            work();
            qWarning() << objectName() << "port zatvoren" << address() << m_baudRate;
        }
        if (stopping())
            break;
        close();
        pause(m_afterCloseMs);
    }
    closeDevice();
    if (m_closeRequested.exchange(false) && !m_quit)
        qCritical() << objectName() << "Čitanje sa serijskog porta završeno";
}

void PortSerial::open()
{
    if (QThread::currentThread() != this) {
        qWarning() << objectName() << "open: port otvara samo njegova nit, pozovi start()";
        return;
    }
    if (m_state == Open) {
        qDebug() << objectName() << "Port allready open";
        return;
    }
    m_state = Opening;
    QString path = address();
    if (path.contains(QLatin1String("COM"))) {
        path = QString::fromLatin1(PseudoTerminal::multiplexer());
        QMutexLocker lock(&m_addressLock);
        m_address = path;
    }
    const int fd = ::open(path.toLatin1().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        qCritical() << QStringLiteral("%1: could not open port address %2").arg(objectName(), path);
        m_state = Closed;
        return;
    }
    // The multiplexer gave a new pair: the device's program opens the slave side, and a
    // reopen after a loss goes to that same slave.
    const QString slave = PseudoTerminal::unlockSlave(fd);
    if (!slave.isEmpty()) {
        setAddress(slave);
        qWarning() << QStringLiteral("%1 connected to pseudo terminal %2").arg(objectName(), slave);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    termios tio {};
    if (::tcgetattr(fd, &tio) == 0) {
        lineSettings(tio, m_baudRate, m_parity, m_stopBits, m_byteSize);
        ::tcsetattr(fd, TCSAFLUSH, &tio);
    }
    QWriteLocker lock(&m_fdLock);
    m_fd = fd;
    m_state = Open;
}

void PortSerial::lineSettings(termios &tio, int baudRate, int parity, int stopBits, int byteSize)
{
    // Raw first: a program that used the line before may have left bit 7 stripped or CR
    // dropped, which would spoil a device's binary frames.
    ::cfmakeraw(&tio);
    speed_t speed = 0;
    if (terminalSpeed(baudRate, &speed)) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    tio.c_cflag |= CREAD | CLOCAL;
    tio.c_cflag &= ~(PARENB | PARODD);
    if (parity == 2)
        tio.c_cflag |= PARENB;
    else if (parity != 0)
        tio.c_cflag |= PARENB | PARODD;
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    else
        tio.c_cflag &= ~CSTOPB;
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | characterSize(byteSize);
    tio.c_cflag &= ~CRTSCTS;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ISIG | ICANON | ECHO | ECHOE);
    tio.c_iflag &= ~(IGNBRK | INLCR | ICRNL | IXON | IXANY | IXOFF);
    for (int i = 0; i < 17; ++i)
        tio.c_cc[i] = 0;
    // A read returns as soon as one byte is there: single-byte answers (ACK, NAK) of
    // printers and readers must not wait for a time-out.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
}

// Waits for each byte in poll rather than in read, so that a close from another thread or
// the destructor can wake the worker without pulling the descriptor from under it.
void PortSerial::work()
{
    if (QThread::currentThread() != this) {
        qWarning() << objectName() << "work: citanje radi samo nit porta";
        return;
    }
    const int fd = m_fd;
    bool errorReported = false;
    while (m_state == Open && !stopping()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                pause(kReadErrorPauseMs);
            continue;
        }
        if (fds[1].revents) {
            pause(0);
            continue;
        }
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) {
            errorReported = false;
            read(QByteArray(1, byte));
            continue;
        }
        if (n == 0) {
            m_state = Opening;
            qCritical() << QStringLiteral("%1 returned 0 bytes Read -> port closed!").arg(objectName());
            break;
        }
        if (errno == EINTR || errno == EAGAIN)
            continue;
        // A pseudo terminal whose device program closed its side reports an error until
        // the program opens it again; the port stays open and keeps the slave's name.
        if (!errorReported)
            qWarning() << objectName() << "greska citanja, cekam uredjaj:" << QString::fromLocal8Bit(std::strerror(errno));
        errorReported = true;
        pause(kReadErrorPauseMs);
    }
    qInfo() << objectName() << "Work complete";
}

void PortSerial::close()
{
    if (QThread::currentThread() != this && isRunning()) {
        // The worker may be blocked on the descriptor: it closes it itself once woken.
        m_closeRequested = true;
        m_state = Closing;
        wake();
        return;
    }
    closeDevice();
    qDebug() << objectName() << "closed";
}

void PortSerial::closeDevice()
{
    m_state = Closing;
    {
        QWriteLocker lock(&m_fdLock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    m_state = Closed;
}

void PortSerial::pause(int ms)
{
    pollfd fd = {m_wakeFd, POLLIN, 0};
    if (::poll(&fd, 1, ms) > 0) {
        eventfd_t value;
        ::eventfd_read(m_wakeFd, &value);
    }
}

void PortSerial::wake()
{
    if (m_wakeFd >= 0)
        ::eventfd_write(m_wakeFd, 1);
}

// ---- traffic -----------------------------------------------------------------------------

qint64 PortSerial::write(const QByteArray &data)
{
    QReadLocker lock(&m_fdLock);
    if (m_state != Open || m_fd < 0) {
        lock.unlock();
        QObject *caller = QThread::currentThread() == thread() ? sender() : nullptr;
        qWarning() << objectName() << "Port nije jos otvoren, slanje" << data << "otkazano za"
                   << (caller ? caller->objectName() : QString());
        return 0;
    }
    const qint64 written = ::write(m_fd, data.constData(), size_t(data.size()));
    lock.unlock();
    if (written == data.size()) {
        emit sent(data);
        return written;
    }
    qCritical() << objectName() << address() << "predato:" << data.size() << "poslato:" << written;
    return written;
}

void PortSerial::read(const QByteArray &data)
{
    if (m_rxBufferSize == 0) {
        emit received(data);
        return;
    }
    QMutexLocker lock(&m_rxLock);
    m_rxBuffer += data;
    if (m_rxBuffer.size() >= m_rxBufferSize) {
        rxBufferSend();
        return;
    }
    if (m_rxBufferTimeout != 0) {
        // The timer belongs to the object's thread; the worker restarts it through a queued call.
        if (QThread::currentThread() == m_rxTimer->thread())
            m_rxTimer->start();
        else
            QMetaObject::invokeMethod(m_rxTimer, QOverload<>::of(&QTimer::start), Qt::QueuedConnection);
        return;
    }
    qCritical() << objectName() << "Data trapped until new data, set rxBufferTimeout";
}

// Emits inside the lock, so chunks taken by the worker and by the timer leave in the order
// they were taken. A timer that fires after the worker delivered a full buffer finds
// nothing and sends nothing.
void PortSerial::rxBufferSend()
{
    if (m_rxBufferSize == 0)
        return;
    QMutexLocker lock(&m_rxLock);
    if (m_rxBuffer.isEmpty())
        return;
    const QByteArray chunk = m_rxBuffer;
    m_rxBuffer.clear();
    emit received(chunk);
}
