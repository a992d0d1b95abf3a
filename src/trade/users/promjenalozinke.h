#pragma once

#include <QWidget>

class Korisnik;

namespace Ui {
class PromjenaLozinke;
}

/// The password form of the logged-in user: the current password and the new one twice.
/// Closes (and deletes itself) only after the password was changed or on "odustani"; a
/// wrong current password or a mismatched repetition is shown and the form stays open.
/// The `Korisnik` it works on belongs to the caller (the main window). GUI thread.
class PromjenaLozinke : public QWidget
{
    Q_OBJECT

public:
    explicit PromjenaLozinke(QWidget *parent = nullptr);
    ~PromjenaLozinke() override;

    void setKorisnik(Korisnik *k);

public slots:
    void on_odustani_clicked();
    void on_promijeni_clicked();

protected:
    void changeEvent(QEvent *e) override;

private:
    Ui::PromjenaLozinke *ui;
    Korisnik *korisnik = nullptr;
};
