#pragma once

#include "db/record.h"

#include <QString>

class QDebug;

/// One account of table `user`: login name, password hash, rights mask and flags. Rows live
/// in `UserModel`; the plain password is held in memory only (for the back-office login
/// token) and is never stored, logged or part of the JSON form.
///
/// `User::one` is the current user. It never points at a record of `UserModel`: the
/// current user is a record of its own (see `setCurrent`), so a server merge that frees a
/// model record or a login that reloads the current user cannot touch the other. GUI thread
/// writes it; the back-office client reads it from a pool thread without a lock.
class User : public Record
{
public:
    User();
    ~User() override;

    QString username() const;
    QString email() const;
    QString passwordHash() const;
    QString password() const { return m_password; }

    void setUsername(const QString &username);
    /// Keeps `password` in memory and sets `password_hash` as a pending change.
    void setPassword(const QString &password);

    /// The stored form of a password: MD5 over its UTF-8 bytes as 32 lower-case hex
    /// digits. Kept unsalted because the back-office server exchanges `password_hash` in
    /// exactly this form.
    static QString hashPassword(const QString &password);

    static User *one;

    /// Makes `one` a copy of `user` (fields, save state, plain password) and returns it;
    /// null clears `one`. A `one` that a model holds is left alone and `one` moves to the
    /// current-user record of this class, which lives until the process ends.
    static User *setCurrent(const User *user);
    /// `one`, pointed at the current-user record of this class first when it is null.
    static User *current();

private:
    void copyFrom(const User &other);

    QString m_password;
};

QDebug operator<<(QDebug debug, const User &user);

/// The change test between two copies of one user: false for different ids, else true
/// when the version or one of the compared fields differs.
bool operator>(const User &a, const User &b);
