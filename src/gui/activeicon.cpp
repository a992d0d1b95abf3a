#include "activeicon.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QTimer>

QTimer *ActiveIcon::timer = nullptr;

static QThread *guiThread()
{
    return QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
}

// The state symbols, each read from its image file once: every icon draws in the GUI thread.
// Kept to the end of the program (never freed: pixmaps must not outlive the application).
static QIcon activeIconSymbol(const char *symbol)
{
    static auto *loaded = new QHash<const char *, QIcon>;
    if (QThread::currentThread() != guiThread())
        return QIcon(QString::fromLatin1(symbol));
    auto found = loaded->find(symbol);
    if (found == loaded->end())
        found = loaded->insert(symbol, QIcon(QString::fromLatin1(symbol)));
    return *found;
}

ActiveIcon::ActiveIcon(QObject *parent)
    : Object(parent)
{
    // Pixmaps are drawn in the GUI thread only; a parentless icon made by a job goes there.
    if (!parent && thread() != guiThread())
        moveToThread(guiThread());
    if (!timer) {
        // One timer for every icon, so all blinking icons change on the same ticks. It
        // belongs to the GUI thread even when the first icon is made elsewhere.
        timer = new QTimer;
        timer->setInterval(300);
        if (guiThread() == QThread::currentThread()) {
            timer->start();
        } else {
            timer->moveToThread(guiThread());
            QMetaObject::invokeMethod(timer, "start", Qt::QueuedConnection);
        }
    }
    connect(timer, &QTimer::timeout, this, &ActiveIcon::onTimer);
}

template<class Call>
bool ActiveIcon::queuedFromOtherThread(Call call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
    return true;
}

void ActiveIcon::setIcon(QIcon icon)
{
    if (queuedFromOtherThread([this, icon] { setIcon(icon); }))
        return;
    m_base = icon;
    clear();
}

void ActiveIcon::clear()
{
    if (queuedFromOtherThread([this] { clear(); }))
        return;
    m_stateSymbol = nullptr;
    m_blinking = false;
    m_icon = m_base;
    emit iconChanged(m_icon);
}

// Every state is drawn in the icon's own thread; a call from a job thread is queued there.
void ActiveIcon::showState(void (ActiveIcon::*state)(), const char *symbol, bool blink)
{
    if (queuedFromOtherThread([this, state] { (this->*state)(); }))
        return;
    if (!blink)
        m_blinking = false;
    // The state shown already stays as drawn: drawing it again would decode the symbol's
    // image and paint both phases anew for the same pictures (a sales screen sets its
    // states after every scan).
    if (m_stateSymbol == symbol) {
        m_blinking = blink;
        return;
    }
    setOverIcon(activeIconSymbol(symbol));
    m_stateSymbol = symbol;
    if (blink) {
        m_phase = false;
        m_blinking = true;
    }
}

void ActiveIcon::success() { showState(&ActiveIcon::success, ":/RES/Apply.png", false); }
void ActiveIcon::enable() { showState(&ActiveIcon::enable, ":/RES/Apply.png", false); }
void ActiveIcon::disable() { showState(&ActiveIcon::disable, ":/RES/Erase.png", false); }
void ActiveIcon::search() { showState(&ActiveIcon::search, ":/RES/Search.png", false); }
void ActiveIcon::clock() { showState(&ActiveIcon::clock, ":/RES/Time.png", true); }
void ActiveIcon::alarm() { showState(&ActiveIcon::alarm, ":/RES/alarm.png", true); }
void ActiveIcon::db() { showState(&ActiveIcon::db, ":/RES/db.png", true); }
void ActiveIcon::busy() { showState(&ActiveIcon::busy, ":/RES/Calculator.png", true); }
void ActiveIcon::warning() { showState(&ActiveIcon::warning, ":/RES/asterisk.png", true); }
void ActiveIcon::error() { showState(&ActiveIcon::error, ":/RES/Error.png", true); }

QSize ActiveIcon::baseSize() const
{
    const QList<QSize> sizes = m_base.availableSizes(QIcon::Normal, QIcon::Off);
    return sizes.isEmpty() ? QSize() : sizes.first();
}

// A base icon without a fixed size (empty, or scalable only) has nothing to draw into:
// the symbol alone stands for it then.
void ActiveIcon::setOverIcon(QIcon aIcon)
{
    if (queuedFromOtherThread([this, aIcon] { setOverIcon(aIcon); }))
        return;
    m_stateSymbol = nullptr;
    const QSize size = baseSize();
    if (!size.isValid()) {
        m_icon = aIcon;
        m_alternate = aIcon;
        emit iconChanged(m_icon);
        return;
    }
    const int w = size.width();
    const int h = size.height();
    const QPixmap symbol = aIcon.pixmap(qRound(w * 0.5), qRound(h * 0.5), QIcon::Normal, QIcon::Off);
    const QRect topRight(w - w / 2, 0, w / 2, h / 2);
    const QRect topLeft(0, 0, w / 2, h / 2);

    QPixmap right = m_base.pixmap(size, QIcon::Normal, QIcon::Off);
    {
        QPainter painter(&right);
        painter.drawPixmap(topRight, symbol);
    }
    QPixmap left = m_base.pixmap(size, QIcon::Normal, QIcon::Off);
    {
        QPainter painter(&left);
        painter.drawPixmap(topLeft, symbol);
    }
    m_icon = QIcon(right);
    m_alternate = QIcon(left);
    emit iconChanged(m_icon);
}

void ActiveIcon::onTimer()
{
    if (!m_blinking)
        return;
    emit iconChanged(m_phase ? m_icon : m_alternate);
    m_phase = !m_phase;
}

void ActiveIcon::gray()
{
    if (queuedFromOtherThread([this] { gray(); }))
        return;
    m_stateSymbol = nullptr;
    const QSize size = baseSize();
    m_icon = size.isValid() ? QIcon(m_base.pixmap(size, QIcon::Disabled, QIcon::Off)) : m_base;
    m_phase = false;
    m_blinking = false;
}
