#pragma once

#include "trade/users/korisnik.h"

#include <QDialog>
#include <QItemSelection>

class QSqlTableModel;

namespace Ui {
class Korisnici;
}

/// The user administration dialog: the table of users, editors for one user and refresh,
/// add, delete and save. Before it reads or changes anything it asks for the administration
/// login (`requestAdministrationLogin`); refused, it stays empty and disabled. The table
/// never shows password hashes or tokens and the password editor never holds a stored
/// hash; an account is never added without a password. Created without parent and not
/// modal by the main window; GUI thread, default connection.
class Korisnici : public QDialog
{
    Q_OBJECT

public:
    Korisnici();
    ~Korisnici() override;

    /// The application property holding the rights mask of administrators; 0 or unset:
    /// only the installation's own accounts administer.
    static const char *const requiredRightsProperty;

    /// Whether `user` may administer users and the database: the installation's own
    /// accounts ("kelvora" and "admin") always, other users when the mask of
    /// `requiredRightsProperty` is set and their rights hold all of it.
    static bool mayAdminister(const Korisnik &user);
    /// Runs the login dialog for an administrator without changing the current user;
    /// true when one logged in.
    static bool requestAdministrationLogin();

    bool isAuthorized() const { return m_authorized; }

    /// The user shown in the editors; `id` 0: none.
    Korisnik korisnik;

public slots:
    void on_Osvjezi_clicked();
    void on_Dodaj_clicked();
    void on_Obrisi_clicked();
    void on_Sacuvaj_clicked();
    void onSelekcija(const QItemSelection &sel, const QItemSelection &des);

public:
    void prikazi();
    void ucitaj();

protected:
    void changeEvent(QEvent *e) override;

private:
    void hideSecretColumns();

    Ui::Korisnici *ui;
    QSqlTableModel *m_model;
    bool m_authorized = false;
};
