#include "fiscal/drivers/camelfr.h"

#include "fiscal/drivers/camel.h"
#include "fiscal/drivers/camelw.h"
#include "io/legacy/portfr.h"
#include "ui_camelfr.h"

#include <QEvent>

CamelFr::CamelFr(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CamelFr)
{
    ui->setupUi(this);
}

CamelFr::~CamelFr()
{
    delete ui;
}

void CamelFr::DodijeliCamel(Camel *camel)
{
    m_camel = camel;
    if (m_portFr && camel)
        m_portFr->setPort(camel->port());
    if (m_window)
        m_window->DodijeliCamel(camel);
}

void CamelFr::Prikazi(int)
{
    if (!m_camel)
        return;
    ui->nemaPapira->setChecked(m_camel->errPapir());
    ui->greskaDisplej->setChecked(m_camel->errDisplej());
    ui->opstaGreska->setChecked(m_camel->errOpstaGreska());
}

void CamelFr::Prikazi()
{
    Prikazi(100);
}

void CamelFr::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
