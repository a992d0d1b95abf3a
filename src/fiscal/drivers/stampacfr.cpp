#include "fiscal/drivers/stampacfr.h"

#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/camelw.h"
#include "fiscal/drivers/customw.h"
#include "fiscal/drivers/stampac.h"
#include "io/legacy/portfr.h"
#include "ui_stampacfr.h"

#include <QEvent>

StampacFr::StampacFr(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::StampacFr)
{
    ui->setupUi(this);
}

StampacFr::~StampacFr()
{
    delete ui;
}

void StampacFr::ensurePortDisplay()
{
    if (m_portFr)
        return;
    m_portFr = new PortFr();
    ui->PortFr->addWidget(m_portFr);
}

void StampacFr::setStampac(Stampac *s)
{
    m_stampac = s;
    if (!s)
        return;
    if (s->kind() == Stampac::VrstaCamel) {
        if (Camel *camel = s->camel()) {
            if (camel->port())
                s->setPort(camel->port());
        }
        if (m_camelW)
            m_camelW->DodijeliCamel(s->camel());
    }
    if (!s->port()) {
        delete m_portFr;
        return;
    }
    ensurePortDisplay();
    m_portFr->setPort(s->port());
}

void StampacFr::setCamel(Camel *c)
{
    m_camel = c;
    // The port is shown even before a facade brought a display.
    if (c && c->port()) {
        ensurePortDisplay();
        m_portFr->setPort(c->port());
    }
    if (m_camelW)
        m_camelW->DodijeliCamel(c);
}

void StampacFr::getStatus()
{
    if (!m_stampac || m_stampac->kind() != Stampac::VrstaCamel)
        return;
    Camel *camel = m_stampac->camel();
    if (!camel)
        return;
    m_stampac->setNemaPapira(camel->errPapir());
    m_stampac->setOpstaGreska(camel->errOpstaGreska());
    m_stampac->setZauzet(false);
}

void StampacFr::Prikazi(int ms)
{
    if (!m_stampac)
        return;
    getStatus();
    ui->nemaPapira->setChecked(m_stampac->nemaPapira());
    ui->maloPapira->setChecked(m_stampac->maloPapira());
    ui->opstaGreska->setChecked(m_stampac->opstaGreska());
    ui->zauzet->setChecked(m_stampac->zauzet());
    if (m_portFr)
        m_portFr->Prikazi();
    if (m_camelW)
        m_camelW->Prikazi(ms);
}

void StampacFr::Prikazi()
{
    Prikazi(100);
}

void StampacFr::DeleteWindow()
{
    m_camelW = nullptr;
    m_customW = nullptr;
}

void StampacFr::on_Detalji_clicked()
{
    if (!m_stampac)
        return;
    QWidget *window = nullptr;
    if (m_stampac->kind() == Stampac::VrstaCamel) {
        if (!m_camelW) {
            m_camelW = new CamelW();
            m_camelW->setAttribute(Qt::WA_DeleteOnClose);
            m_camelW->DodijeliCamel(m_stampac->camel());
            connect(m_camelW, &QObject::destroyed, this, &StampacFr::DeleteWindow);
        }
        window = m_camelW;
    } else if (m_stampac->kind() == Stampac::VrstaCustom) {
        if (!m_customW) {
            m_customW = new CustomW();
            m_customW->setAttribute(Qt::WA_DeleteOnClose);
            m_customW->DodijeliCustom(m_stampac->custom());
            connect(m_customW, &QObject::destroyed, this, &StampacFr::DeleteWindow);
        }
        window = m_customW;
    }
    if (!window)
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void StampacFr::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
