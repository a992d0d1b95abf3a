#include "io/legacy/portfr.h"

#include "core/systemclock.h"
#include "io/legacy/cport.h"
#include "io/legacy/portw.h"
#include "ui_portfr.h"

#include <QMouseEvent>

namespace {
constexpr qint64 kLampMs = 100;
constexpr qint64 kBlinkCycleMs = 400;
constexpr qint64 kBlinkRedMs = 200;

bool lit(const QDateTime &at, qint64 now)
{
    return at.isValid() && now < at.toMSecsSinceEpoch() + kLampMs;
}
} // namespace

PortFr::PortFr(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::PortFr)
{
    ui->setupUi(this);
}

// The window shows nothing without its frame's refreshes, so it goes with the frame.
PortFr::~PortFr()
{
    delete m_window;
    delete ui;
}

void PortFr::setPort(CPort *port)
{
    m_port = port;
    if (m_window)
        m_window->setPort(port);
}

CPort *PortFr::port() const
{
    return m_port;
}

PortW *PortFr::terminalWindow() const
{
    return m_window;
}

QString PortFr::idleLampStyle() const
{
    const QWidget *owner = parentWidget() ? parentWidget() : this;
    const QPalette &palette = owner->palette();
    return QStringLiteral("background-color: ")
           + palette.color(palette.currentColorGroup(), QPalette::Window).name();
}

void PortFr::Prikazi()
{
    if (!m_port) {
        ui->opis->setText(QStringLiteral("<font color='black'> --- </font>"));
        return;
    }
    const qint64 now = SystemClock::currentMSecsSinceEpoch();
    const QString idle = idleLampStyle();
    ui->tx->setStyleSheet(lit(m_port->lastSent(), now) ? QStringLiteral("background-color: blue") : idle);
    ui->rx->setStyleSheet(lit(m_port->lastReceived(), now) ? QStringLiteral("background-color: lime") : idle);

    const QString opis = m_port->opis();
    ui->opis->setText(opis);
    if (!m_port->isOtvoren()) {
        if (!m_blinkStart || m_blinkStart + kBlinkCycleMs < now)
            m_blinkStart = now;
        else if (m_blinkStart + kBlinkRedMs < now)
            ui->opis->setText(QStringLiteral("<font color='cyan'>") + opis + QStringLiteral("</font>"));
        else
            ui->opis->setText(QStringLiteral("<font color='red'>") + opis + QStringLiteral("</font>"));
    }
    if (m_window)
        m_window->Prikazi();
}

void PortFr::DeleteWindow()
{
    m_window = nullptr;
}

void PortFr::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_port)
        return;
    if (!m_window) {
        m_window = new PortW;
        m_window->setPort(m_port);
        connect(m_window, &QObject::destroyed, this, &PortFr::DeleteWindow);
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    event->accept();
}

void PortFr::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QFrame::changeEvent(event);
}
