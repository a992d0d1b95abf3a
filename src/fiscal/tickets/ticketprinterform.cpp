#include "ticketprinterform.h"
#include "ui_ticketprinterform.h"

#include "core/object.h"
#include "fiscal/tickets/ticketprinter.h"

#include <QDebug>

TicketPrinterForm::TicketPrinterForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_TicketPrinterForm)
{
    ui->setupUi(this);
    hideControls();
}

TicketPrinterForm::~TicketPrinterForm()
{
    delete ui;
}

void TicketPrinterForm::setViewee(const QString &path)
{
    QObject *object = Object::findObject(path);
    if (!object) {
        qCritical().noquote() << objectName() + QStringLiteral(": ") + path + QStringLiteral(" nije pronadjen");
        return;
    }
    auto *printer = qobject_cast<TicketPrinter *>(object);
    if (!printer) {
        qCritical().noquote() << objectName() << object->objectName() << "nije stampac ulaznica";
        return;
    }
    ui->state->clear();
    ui->group->setTitle(printer->objectName());
    connect(printer, &TicketPrinter::busyChanged, this, &TicketPrinterForm::busyChanged);
    connect(printer, &TicketPrinter::ticketCompleted, this, &TicketPrinterForm::ticketCompleted);
    connect(printer, &TicketPrinter::ticketFailed, this, &TicketPrinterForm::ticketFailed);
    // The buttons make the printer itself announce the outcome, so the gate wired to the
    // printer acts on it as on a real one.
    connect(ui->debug1, &QToolButton::clicked, printer, &TicketPrinter::ticketCompleted);
    connect(ui->debug0, &QToolButton::clicked, printer, &TicketPrinter::ticketFailed);
}

void TicketPrinterForm::busyChanged(bool busy)
{
    if (busy)
        ui->state->setText(tr("Stampac je zauzet"));
}

void TicketPrinterForm::ticketCompleted()
{
    ui->state->setText(tr("Stampac spreman"));
}

void TicketPrinterForm::ticketFailed()
{
    ui->state->setText(tr("GRESKA STAMPE"));
}

void TicketPrinterForm::showControls()
{
    ui->debug1->show();
    ui->debug0->show();
}

void TicketPrinterForm::hideControls()
{
    ui->debug1->hide();
    ui->debug0->hide();
}
