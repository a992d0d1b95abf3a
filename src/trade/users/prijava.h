#pragma once

#include "trade/users/korisnik.h"

#include <QDialog>
#include <QModelIndex>

#include <functional>

class QSqlQueryModel;
class User;

namespace Ui {
class Prijava;
}

/// The modal login dialog: pick or type a user name, type the password, "Prijavi". On a
/// login that passes the rights test it fills `korisnik`, sets `prijavljen`, makes the
/// user the current user (`User::one`) and closes itself; a refused attempt shows why and
/// leaves nobody logged in. It closes with `close()`, so `exec()`'s result says nothing:
/// callers read `prijavljen` and `korisnik`, then delete it. GUI thread.
class Prijava : public QDialog
{
    Q_OBJECT

public:
    Prijava();
    ~Prijava() override;

    Korisnik korisnik;
    /// True once a user logged in; false again when the rights test refuses the user.
    bool prijavljen = false;
    /// Rights the login requires; 0 requires none.
    quint64 potrebnaPrava = 0;
    /// False for a check of someone's rights that must not change the current user.
    bool makeCurrent = true;
    /// When set, decides who passes instead of `potrebnaPrava`: the matched user, with
    /// `id`, `username` and `prava` filled.
    std::function<bool(const Korisnik &)> admits;

public slots:
    void setForcedUser(User *u);

private slots:
    void on_TVidljivi_doubleClicked(const QModelIndex &index);
    void on_TVidljivi_clicked(const QModelIndex &index);
    void on_Odustani_clicked();
    void on_Prijavi_clicked();

protected:
    void changeEvent(QEvent *e) override;

private:
    QString logIn(const QString &username, const QString &password);

    Ui::Prijava *ui;
    QSqlQueryModel *m_users;
};
