#pragma once

#include <QString>
#include <QtGlobal>

/// A plain, copyable description of one user of table `user`: the main window's logged-in
/// user, the login dialog's result and the user edited in the user administration. It also
/// carries the statements of those screens and the start and end of shifts. Outcomes go to
/// the log; callers read the fields afterwards (`id` 0 means nobody). GUI thread only: every
/// statement runs on the GUI thread's connection.
///
/// Passwords: `password` holds a typed plain password, or the stored hash when nobody typed
/// one; `save` re-hashes exactly when it differs from `passwordHash`. Hashes are computed
/// here and bound, never computed by SQL from a bound plain password.
class Korisnik
{
public:
    Korisnik() = default;

    quint64 getPrava() const { return prava; }
    void setPrava(const unsigned long long &p) { prava = p; }

    void insert();
    void save();
    /// Changes the stored password from `oldPassword` to `password`; false when the current
    /// password did not match or the statement failed.
    bool promjenaLozinke();
    /// Asks for confirmation, then deletes the row with this `id`.
    void remove();
    void load(int id);
    void Odjavi();

    void endShift();
    void startShift();
    void Smjena() { startShift(); }
    void loadFromShift();

    /// The rights mask as read from the INT column `flags`: sign-extended to 64 bits.
    static quint64 rightsFromColumn(qint32 flags) { return quint64(qint64(flags)); }
    /// The value written to `flags`: the low 32 bits, the only ones the column holds.
    static qint32 rightsToColumn(quint64 rights) { return qint32(quint32(rights)); }

    int id = 0;
    QString name;
    QString username;
    QString password;
    QString oldPassword;
    QString passwordHash;
    bool active = false;
    bool visible = false;
    quint64 prava = 0;
};
