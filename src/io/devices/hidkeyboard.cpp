#include "io/devices/hidkeyboard.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kEventKey = 1;
constexpr int kKeyEnter = 28;
constexpr int kKeyLeftShift = 42;

// Key numbers 0 to 89 of the Linux input layer; letters in upper case. Keys without a
// character of their own (modifiers, Tab, Backspace, function keys) type a space.
const char kKeyMap[] = "  1234567890-=  QWERTYUIOP()  ASDFGHJKL;'` \\ZXCVBNM,./ *               789-456+1230.      ";
} // namespace

bool HIDKeyboard::s_shift = false;

HIDKeyboard::HIDKeyboard(QObject *parent)
    : Port(parent)
    , m_reopenTimer(new QTimer(this))
{
    m_reopenTimer->setInterval(kReopenMs);
    connect(this, &Port::disconnected, m_reopenTimer, qOverload<>(&QTimer::start));
    connect(this, &Port::connected, m_reopenTimer, &QTimer::stop);
    connect(m_reopenTimer, &QTimer::timeout, this, &HIDKeyboard::open);
}

HIDKeyboard::~HIDKeyboard()
{
    releaseDevice();
}

QChar HIDKeyboard::keyCharacter(int code, bool shift)
{
    if (code == kKeyEnter)
        return QLatin1Char('\n');
    if (code < 0 || code >= int(sizeof(kKeyMap)) - 1)
        return QChar();
    const QChar c = QLatin1Char(kKeyMap[code]);
    if (!c.isLetter())
        return c;
    return shift ? c.toUpper() : c.toLower();
}

void HIDKeyboard::open()
{
    qDebug() << objectName() << ": otvaram uredjaj " << address();
    // Opening again drops the earlier descriptor instead of leaking it.
    releaseDevice();
    const int fd = ::open(QFile::encodeName(address()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString hint = QStringLiteral(" za privremeni pristup moze se poslati komanda:\n sudo chmod a+r ") + address()
            + QStringLiteral("\n za stalni pristup potrebno je podesiti udev rules... npr kao root kreirati\n"
                             "/etc/udev/rules.d/99-input.rules:KERNEL==\"event*\", NAME=\"input/%k\", "
                             "MODE=\"660\", GROUP=\"input\"\ni postati clan grupe input");
        qCritical() << objectName() << "Ne moze se otvoriti " << address() << hint;
        setIsOpen(false);
        return;
    }
    m_fd = fd;
    // Exclusive: the desktop and other readers no longer see the scanner's keys.
    ::ioctl(m_fd, EVIOCGRAB, 1);
    char name[256] = "Nepoznat uredjaj";
    ::ioctl(m_fd, EVIOCGNAME(sizeof(name)), name);
    name[sizeof(name) - 1] = '\0';
    qDebug() << objectName() << QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HIDKeyboard::readEvents);
    m_notifier->setEnabled(true);
    setIsOpen(true);
}

void HIDKeyboard::close()
{
    releaseDevice();
    qWarning() << objectName() << ": Zatvaram uredjaj " << address();
    setIsOpen(false);
}

void HIDKeyboard::releaseDevice()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void HIDKeyboard::readEvents()
{
    if (!m_notifier)
        return;
    m_notifier->setEnabled(false);
    char event[kEventSize];
    // A receiver may close the keyboard while a key is delivered: the loop then ends.
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, event, sizeof(event));
        if (n == kEventSize) {
            handleEvent(event);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if ((n < 0 && errno == EAGAIN) || n > 0) {
            // Nothing more for now; a partial event is dropped.
            if (m_notifier)
                m_notifier->setEnabled(true);
            return;
        }
        if (n < 0) {
            qWarning() << objectName() << "ocekivano " << kEventSize << " podataka, primljeno" << -1 << "greska "
                       << errno;
        } else {
            qWarning() << objectName() << "procitano 0 podataka, USB disconnect?? ";
        }
        close();
        return;
    }
}

// The event layout of a 64-bit system: time (two 8-byte fields), type, code, value.
void HIDKeyboard::handleEvent(const char *event)
{
    quint16 type = 0;
    quint16 code = 0;
    qint32 value = 0;
    std::memcpy(&type, event + 16, sizeof(type));
    std::memcpy(&code, event + 18, sizeof(code));
    std::memcpy(&value, event + 20, sizeof(value));
    if (type != kEventKey)
        return;
    if (code == kKeyLeftShift) {
        if (value == 1 || value == 2)
            s_shift = true;
        else if (value == 0)
            s_shift = false;
        return;
    }
    if (value != 0)
        return;
    const QChar c = keyCharacter(code, s_shift);
    if (!c.isNull())
        read(QString(c).toUtf8());
}
