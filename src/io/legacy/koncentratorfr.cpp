/*
 * Binds a concentrator's ports to the frames of the form: `setKoncentrator` hands them over once,
 * and `Prikazi` then passes each refresh on to the master frame and the eight channel frames.
 */
#include "io/legacy/koncentratorfr.h"

#include "io/legacy/koncentrator.h"
#include "io/legacy/portfr.h"
#include "ui_koncentratorfr.h"

KoncentratorFr::KoncentratorFr(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KoncentratorFr)
{
    ui->setupUi(this);
}

KoncentratorFr::~KoncentratorFr()
{
    delete ui;
}

Koncentrator *KoncentratorFr::koncentrator() const
{
    return m_koncentrator;
}

PortFr *KoncentratorFr::masterFrame() const
{
    return ui->master;
}

PortFr *KoncentratorFr::channelFrame(int kanal) const
{
    // The array order ties channel numbers to the form's widgets; a number outside 0 to 7 gives
    // null.
    PortFr *frames[Koncentrator::kKanala] = {ui->kanal0, ui->kanal1, ui->kanal2, ui->kanal3,
                                             ui->kanal4, ui->kanal5, ui->kanal6, ui->kanal7};
    return kanal >= 0 && kanal < Koncentrator::kKanala ? frames[kanal] : nullptr;
}

void KoncentratorFr::setKoncentrator(Koncentrator *koncentrator)
{
    // Held through a QPointer, so `koncentrator` returns null after the object is deleted, as
    // happens when the table is loaded again.
    m_koncentrator = koncentrator;
    if (!koncentrator)
        return;
    ui->opis->setText(koncentrator->opis());
    ui->master->setPort(koncentrator->master());
    for (int kanal = 0; kanal < Koncentrator::kKanala; ++kanal)
        channelFrame(kanal)->setPort(koncentrator->slave(kanal));
}

void KoncentratorFr::Prikazi()
{
    ui->master->Prikazi();
    for (int kanal = 0; kanal < Koncentrator::kKanala; ++kanal)
        channelFrame(kanal)->Prikazi();
}

void KoncentratorFr::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
