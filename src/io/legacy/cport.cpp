#include "io/legacy/cport.h"

#include "core/systemclock.h"
#include "io/pseudoterminal.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

QMap<int, CPort *> CPort::mapa;

namespace {
constexpr int kReopenPauseMs = 1000;
// A descriptor that keeps failing (a pseudo-terminal master nobody opened the slave of
// reports a hang-up on every read) must not spin a time-critical thread.
constexpr int kReadErrorPauseMs = 100;

speed_t termiosSpeed(qint64 baud, bool *known)
{
    *known = true;
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 115200: return B115200;
    default: *known = false; return B0;
    }
}

template<typename E>
const char *enumKey(E value)
{
    const char *key = QMetaEnum::fromType<E>().valueToKey(int(value));
    return key ? key : "?";
}
} // namespace

CPort::CPort()
    : QThread(nullptr)
{
}

CPort::~CPort()
{
    m_stop = true;
    wake();
    if (isRunning())
        wait();
    closeSerial();
    dropProcess();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

QDateTime CPort::lastReceived() const
{
    const qint64 ms = m_lastReceivedMs;
    return ms ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

QDateTime CPort::lastSent() const
{
    const qint64 ms = m_lastSentMs;
    return ms ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

// ---- opening and closing ---------------------------------------------------------------

void CPort::Otvori()
{
    switch (m_vrsta) {
    case KindNull: m_otvoren = true; break;
    case KindRs232: openSerial(); break;
    case KindTcp: openTcp(); break;
    case KindUdp: openUdp(); break;
    case KindTerminal: openTerminal(); break;
    default: break; // LPT has no channel behind it
    }
}

void CPort::openSerial()
{
    {
        QWriteLocker lock(&m_fdLock);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        const QByteArray path = m_adresa.toLatin1();
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            qCritical() << "Ne mogu da otvorim port " << m_adresa;
            m_otvoren = false;
            return;
        }
        // Opening the pseudo-terminal multiplexer makes a fresh pair: the program on the
        // other side needs the slave's name and a slave it may open.
        const QString slave = PseudoTerminal::unlockSlave(fd);
        if (!slave.isEmpty()) {
            m_opis = slave;
            qCritical() << m_adresa << " = pseudo terminal: " << m_opis;
        }
        ::fcntl(fd, F_SETFL, 0); // reads block from here on

        termios tio {};
        if (::tcgetattr(fd, &tio) == 0) {
            // Raw first: what a program that used the line before left on it (bit 7
            // stripped, CR dropped) would spoil the printers' binary frames.
            ::cfmakeraw(&tio);
            bool known = false;
            const speed_t speed = termiosSpeed(m_baud, &known);
            if (known) {
                ::cfsetispeed(&tio, speed);
                ::cfsetospeed(&tio, speed);
            }
            tio.c_oflag &= ~OPOST;
            tio.c_cflag |= CREAD | CLOCAL;
            if (m_parity == 0) {
                tio.c_cflag &= ~PARENB;
            } else if (m_parity == 1) {
                tio.c_cflag |= PARENB;
                tio.c_cflag &= ~PARODD;
            } else {
                tio.c_cflag |= PARENB | PARODD;
            }
            // The older printers all speak 8N1 whatever the table row says.
            tio.c_cflag &= ~CSIZE;
            tio.c_cflag |= CS8;
            tio.c_cflag &= ~(CSTOPB | CRTSCTS);
            tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
            tio.c_iflag &= ~(IGNBRK | INLCR | ICRNL | IXON | IXOFF | IXANY);
            for (int i = 0; i <= 16; ++i)
                tio.c_cc[i] = 0;
            // One byte is enough for a read to return: the printer's single-byte answers
            // (ACK, NAK, SYN) must not wait for a time-out.
            tio.c_cc[VMIN] = 1;
            tio.c_cc[VTIME] = 0;
            ::tcsetattr(fd, TCSAFLUSH, &tio);
        }
        m_fd = fd;
        m_otvoren = true;
        m_modemErrorLogged = false;
    }
    if (!isRunning()) {
        if (m_wakeFd < 0)
            m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_stop = false;
        start(QThread::TimeCriticalPriority);
    }
}

void CPort::connectSocket(QAbstractSocket *socket)
{
    connect(socket, &QAbstractSocket::readyRead, this, &CPort::ObradiPaket);
    connect(socket, &QAbstractSocket::disconnected, this, &CPort::Zatvoren);
    connect(socket, &QAbstractSocket::connected, this, &CPort::Otvoren);
    connect(socket, &QAbstractSocket::stateChanged, this, &CPort::NovoStanje);
    connect(socket, &QAbstractSocket::errorOccurred, this, &CPort::TCPGreska);
}

void CPort::openTcp()
{
    if (!m_tcp) {
        m_tcp = new QTcpSocket(this);
        connectSocket(m_tcp);
    }
    m_tcp->abort();
    m_tcp->connectToHost(m_adresa, quint16(m_port & 0xFFFF), QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
}

void CPort::openUdp()
{
    if (!m_udp) {
        m_udp = new QUdpSocket(this);
        connectSocket(m_udp);
    }
    // Opening a port that is already bound keeps the binding instead of failing on it.
    if (m_udp->state() == QAbstractSocket::BoundState) {
        m_otvoren = true;
        return;
    }
    m_otvoren = m_udp->bind(QHostAddress::Any, quint16(m_port & 0xFFFF),
                            QAbstractSocket::DefaultForPlatform);
}

// The program runs beside the GUI: Otvori returns at once, the program's output arrives
// through prcReadyRead, and the two time-outs kill a program that will not start or end.
void CPort::openTerminal()
{
    dropProcess();
    auto *process = new QProcess(this);
    m_process = process;
    connect(process, &QProcess::started, this, &CPort::prcStarted);
    connect(process, &QProcess::stateChanged, this, &CPort::prcStateChanged);
    connect(process, &QProcess::readyRead, this, &CPort::prcReadyRead);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &CPort::prcFinished);
    connect(process, &QProcess::errorOccurred, this, &CPort::prcError);

    auto *deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, [this, process] {
        qWarning() << m_opis << m_adresa << "Proces prekoracio vrijeme, prekidam";
        if (process->state() == QProcess::Running)
            process->kill(); // finished follows and releases it
        else if (m_process == process)
            dropProcess();
    });
    connect(process, &QProcess::started, deadline, [this, deadline] {
        deadline->start(m_finishTimeout);
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process] {
                if (m_process == process)
                    dropProcess();
            });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_process == process)
            dropProcess();
    });

    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setReadChannel(QProcess::StandardOutput);
    deadline->start(m_startTimeout);
    // An argument list, never a shell: the address is split at every blank as it stands.
    process->start(m_opis, m_adresa.split(QLatin1Char(' '), Qt::KeepEmptyParts),
                   QIODevice::ReadWrite);
}

void CPort::dropProcess()
{
    if (!m_process)
        return;
    QProcess *process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    process->deleteLater();
}

void CPort::Zatvori()
{
    if (m_tcp) {
        m_tcp->close();
        m_tcp->deleteLater(); // Zatvori may run inside one of the socket's own signals
        m_tcp = nullptr;
    }
    if (m_udp) {
        m_udp->close();
        m_udp->deleteLater();
        m_udp = nullptr;
    }
    if (m_vrsta == KindTerminal && QThread::currentThread() == thread())
        dropProcess();
    closeSerial();
    m_otvoren = false;
}

void CPort::closeSerial()
{
    {
        QWriteLocker lock(&m_fdLock);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // A reading thread waiting on the old descriptor would not notice the close by itself.
    if (QThread::currentThread() != this)
        wake();
}

void CPort::Otvoren()
{
    m_otvoren = true;
}

void CPort::Zatvoren()
{
    m_otvoren = false;
}

// ---- the reading thread ----------------------------------------------------------------

void CPort::run()
{
    qWarning() << "started thread port:" << m_opis << m_adresa << QThread::currentThreadId();
    if (m_vrsta != KindRs232)
        return;
    while (!m_stop) {
        if (!m_otvoren) {
            Otvori();
            if (!m_otvoren)
                waitForWake(kReopenPauseMs);
            continue;
        }
        readSerialByte();
    }
}

// Waits for one byte (or a wake-up from Zatvori or the destructor) and delivers it. The
// descriptor blocks (VMIN 1), but the wait happens in poll so the thread can be stopped.
bool CPort::readSerialByte()
{
    const int fd = m_fd;
    if (fd < 0)
        return false;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            waitForWake(kReadErrorPauseMs);
        return false;
    }
    if (fds[1].revents) {
        waitForWake(0);
        return false;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        return false;
    char byte = 0;
    ssize_t n = -1;
    int error = 0;
    {
        QReadLocker lock(&m_fdLock);
        if (m_fd != fd)
            return false; // closed (and perhaps reopened) meanwhile
        n = ::read(fd, &byte, 1);
        error = errno;
    }
    if (n == 1) {
        m_primljeniZnak = byte;
        ObradiPaket();
        return true;
    }
    if (n == 0) {
        qCritical() << m_opis << "vratio 0 podataka, zatvaram port";
        Zatvori();
    } else if (error != EINTR && error != EAGAIN) {
        waitForWake(kReadErrorPauseMs);
    }
    return false;
}

void CPort::waitForWake(int ms)
{
    if (m_wakeFd < 0) {
        QThread::msleep(ulong(ms));
        return;
    }
    pollfd fd = {m_wakeFd, POLLIN, 0};
    if (::poll(&fd, 1, ms) > 0) {
        eventfd_t value;
        ::eventfd_read(m_wakeFd, &value);
    }
}

void CPort::wake()
{
    if (m_wakeFd >= 0)
        ::eventfd_write(m_wakeFd, 1);
}

// ---- receiving -------------------------------------------------------------------------

void CPort::ObradiPaket()
{
    m_lastReceivedMs = SystemClock::currentMSecsSinceEpoch();
    switch (m_vrsta) {
    case KindNull:
        emit StigaoPaket(m_rxBuffer);
        break;
    case KindRs232:
        m_rxBuffer.append(m_primljeniZnak);
        if (m_logRX)
            logReceived();
        emit StigaoPaket(m_rxBuffer);
        break;
    case KindTcp:
        if (!m_tcp)
            break;
        while (m_tcp->bytesAvailable() > 0)
            m_rxBuffer.append(m_tcp->readAll());
        if (!m_rxBuffer.isEmpty()) {
            if (m_logRX)
                logReceived();
            emit StigaoPaket(m_rxBuffer);
        }
        break;
    case KindUdp:
        receiveUdp();
        break;
    default:
        break;
    }
    if (m_ehoRX && !m_rxBuffer.isEmpty())
        PosaljiPaket(m_rxBuffer);
    m_rxBuffer.clear();
}

// Only the configured peer may feed a UDP port: anyone on the network could otherwise
// inject bytes into a printer's or a gate's conversation.
void CPort::receiveUdp()
{
    if (!m_udp)
        return;
    const QHostAddress peer(m_adresa);
    QByteArray accepted;
    while (m_udp->hasPendingDatagrams()) {
        QByteArray datagram;
        datagram.resize(int(qMax<qint64>(0, m_udp->pendingDatagramSize())));
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 n = m_udp->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        if (n < 0)
            break; // an unreadable datagram would keep the loop spinning
        datagram.resize(int(n));
        if (peer.isNull() || !from.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4)) {
            qWarning() << m_opis << "odbacen datagram nepoznatog posiljaoca"
                       << QStringLiteral("%1:%2").arg(from.toString()).arg(fromPort);
            continue;
        }
        m_rxBuffer = datagram;
        if (m_logRX)
            logReceived();
        emit StigaoPaket(m_rxBuffer);
        accepted = datagram;
    }
    m_rxBuffer = accepted;
}

void CPort::logReceived()
{
    const QByteArray line = m_opis.toLatin1() + " < " + m_rxBuffer.toHex();
    qWarning("%s", line.constData());
}

void CPort::prcReadyRead()
{
    if (!m_process)
        return;
    QByteArray bytes;
    while (m_process->bytesAvailable() > 0) {
        bytes.append(m_process->readAll());
        bytes.replace(QByteArray(1, '\0'), QByteArray());
    }
    emit StigaoPaket(bytes);
}

void CPort::ReEmitujPaket(QByteArray *txb)
{
    if (txb)
        emit StigaoPaket(*txb);
}

// ---- sending ---------------------------------------------------------------------------

void CPort::PosaljiZnak(char znak)
{
    PosaljiPaket(&znak, 1);
}

void CPort::PosaljiPaket(QByteArray *txb)
{
    if (txb)
        PosaljiPaket(txb->constData(), txb->size());
}

void CPort::PosaljiPaket(QByteArray txb)
{
    PosaljiPaket(txb.constData(), txb.size());
}

void CPort::PosaljiPaket(const char *buff, int koliko)
{
    if (koliko < 0 || (!buff && koliko > 0))
        return;
    const QByteArray bytes(buff, koliko);
    // Sockets belong to the port's thread; a send from elsewhere is handed over to it.
    if ((m_vrsta == KindTcp || m_vrsta == KindUdp) && QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, bytes] { sendNow(bytes); }, Qt::QueuedConnection);
        return;
    }
    sendNow(bytes);
}

void CPort::sendNow(const QByteArray &bytes)
{
    QByteArray sent;
    {
        QMutexLocker lock(&m_txLock);
        m_txBuffer.append(bytes);
        m_lastSentMs = SystemClock::currentMSecsSinceEpoch();
        if (m_logTX) {
            const QByteArray line = m_opis.toLatin1() + " > " + m_txBuffer.toHex().toUpper();
            qWarning("%s", line.constData());
        }
        switch (m_vrsta) {
        case KindTcp:
            if (m_tcp && m_tcp->state() == QAbstractSocket::ConnectedState)
                m_tcp->write(bytes);
            else
                qWarning() << m_opis << " nije otvoren";
            break;
        case KindUdp: {
            // Taken as an IP address as it stands: the older devices are configured by
            // number and a name lookup would stall the sender.
            const QHostAddress to(m_adresa);
            if (m_udp && !to.isNull())
                m_udp->writeDatagram(bytes, to, quint16(m_port & 0xFFFF));
            break;
        }
        case KindRs232:
            writeSerial(bytes);
            break;
        default:
            break;
        }
        sent = m_txBuffer;
        m_txBuffer.clear();
    }
    emit PoslatPaket(sent);
}

void CPort::writeSerial(const QByteArray &bytes)
{
    QReadLocker lock(&m_fdLock);
    const ssize_t n = m_fd >= 0 ? ::write(m_fd, bytes.constData(), size_t(bytes.size())) : -1;
    if (n != bytes.size())
        qWarning() << m_opis << "predato:" << bytes.size() << "poslato:" << qint64(n);
}

// ---- modem lines -----------------------------------------------------------------------

// Ports without modem lines, and serial devices that cannot report them (pseudo terminals),
// read as all lines set, so a driver waiting for CTS or DSR is not stopped by them.
int CPort::GetStatus()
{
    if (m_vrsta != KindRs232)
        return -1;
    int bits = 0;
    int error = 0;
    {
        QReadLocker lock(&m_fdLock);
        if (m_fd < 0)
            error = EBADF;
        else if (::ioctl(m_fd, TIOCMGET, &bits) < 0)
            error = errno;
    }
    if (error) {
        if (!m_modemErrorLogged) {
            m_modemErrorLogged = true;
            qCritical() << m_opis << "ne mogu da procitam stanje linija:"
                        << QString::fromLocal8Bit(std::strerror(error));
        }
        return -1;
    }
    m_dtr = bits & TIOCM_DTR;
    m_rts = bits & TIOCM_RTS;
    m_cts = bits & TIOCM_CTS;
    m_dcd = bits & TIOCM_CAR;
    m_rng = bits & TIOCM_RNG;
    m_dsr = bits & TIOCM_DSR;
    return bits;
}

void CPort::SetStatus(int set, int clear)
{
    if (m_vrsta != KindRs232)
        return;
    int error = 0;
    {
        QReadLocker lock(&m_fdLock);
        int bits = 0;
        if (m_fd < 0) {
            error = EBADF;
        } else if (::ioctl(m_fd, TIOCMGET, &bits) < 0) {
            error = errno;
        } else {
            bits = (bits | set) & ~clear;
            if (::ioctl(m_fd, TIOCMSET, &bits) < 0)
                error = errno;
        }
    }
    if (error) {
        qCritical() << m_opis << "ne mogu da postavim stanje linija:"
                    << QString::fromLocal8Bit(std::strerror(error));
        return;
    }
    GetStatus();
}

void CPort::SetDTR(bool on)
{
    on ? SetStatus(TIOCM_DTR, 0) : SetStatus(0, TIOCM_DTR);
}

void CPort::SetRTS(bool on)
{
    on ? SetStatus(TIOCM_RTS, 0) : SetStatus(0, TIOCM_RTS);
}

bool CPort::GetCTS()
{
    return GetStatus() & TIOCM_CTS;
}

bool CPort::GetDSR()
{
    return GetStatus() & TIOCM_DSR;
}

int CPort::brojPrijemnika()
{
    return receivers(SIGNAL(StigaoPaket(QByteArray)));
}

// ---- socket and process reports --------------------------------------------------------

void CPort::TCPGreska(QAbstractSocket::SocketError error)
{
    qCritical() << "QAbstractSocket::SocketError " << error;
}

void CPort::NovoStanje(QAbstractSocket::SocketState state)
{
    qWarning() << state;
}

void CPort::prcError(QProcess::ProcessError error)
{
    qCritical() << m_opis << m_adresa << "Greska procesa = " << enumKey(error);
}

void CPort::prcFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qWarning() << objectName() << "Proces zavrsen, exitCode = " << exitCode
               << ", exitStatus = " << enumKey(exitStatus);
}

void CPort::prcStateChanged(QProcess::ProcessState newState)
{
    qWarning() << objectName() << "Promjena stanja procesa u: " << enumKey(newState);
}

void CPort::prcReadyReadStandardError() {}
void CPort::prcReadyReadStandardOutput() {}
void CPort::prcStarted() {}
