#include "trade/users/promjenalozinke.h"

#include "trade/users/korisnik.h"
#include "ui_promjenalozinke.h"

#include <QDebug>

PromjenaLozinke::PromjenaLozinke(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PromjenaLozinke)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

PromjenaLozinke::~PromjenaLozinke()
{
    delete ui;
}

void PromjenaLozinke::setKorisnik(Korisnik *k)
{
    korisnik = k;
    ui->korisnik->setText(k ? k->username : QStringLiteral("-"));
}

void PromjenaLozinke::on_odustani_clicked()
{
    close();
}

void PromjenaLozinke::on_promijeni_clicked()
{
    if (ui->ponova->text() != ui->nova->text()) {
        qCritical() << "Razlicita ponovljena lozinka";
        ui->poruka->setText(tr("Razlicita ponovljena lozinka"));
        return;
    }
    if (!korisnik) {
        ui->poruka->setText(tr("Korisnik nije prijavljen"));
        return;
    }
    korisnik->oldPassword = ui->stara->text();
    korisnik->password = ui->nova->text();
    if (!korisnik->promjenaLozinke()) {
        ui->poruka->setText(tr("Pogrešna stara lozinka"));
        ui->stara->clear();
        ui->stara->setFocus();
        return;
    }
    close();
}

void PromjenaLozinke::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
