#pragma once

#include "db/record.h"

#include <QJsonObject>

class QDebug;
class ShiftUserModel;
class User;

/// One working period of the cash register (a row of table `shift`) with the users who
/// work in it. The current shift (`instance`) is the row with the highest id; new
/// documents carry its id and closing a sale picks one of its users.
///
/// The current shift is one object for the life of the process: `updateInstance` reloads
/// it in place, so the windows and the synchroniser that keep a pointer to it, or to its
/// `shiftUserModel`, always see the current shift and never a freed one. GUI thread; the
/// synchroniser reads it from a pool thread without a lock.
class Shift : public Record
{
public:
    Shift();
    ~Shift() override;
    Shift(const Shift &) = delete;
    Shift &operator=(const Shift &) = delete;

    /// The current shift; never null. An empty table gets a shift of user 1 starting now.
    static Shift *instance();
    /// Makes the last row the current shift again; called after a new shift row was inserted.
    static void updateInstance();

    /// Loads the row, then the shift's users.
    void loadRecord(QSqlRecord row) override;
    /// The shift's fields plus "shiftUser", its users' rows, once it was loaded.
    QJsonObject toJsonObject() const override;
    QString jsonText(bool maskSecrets) const override;

    /// The user who started the shift, from `UserModel`; also made the current user.
    User *user();
    bool confirmLogin() const;
    void setConfirmLogin(bool confirm);
    /// Makes the synchroniser send the shift again: `remote_version` NULL, saved.
    void markForSync();

    void userJoin(int userId);
    /// Removes every `shift_user` row of that user from this shift.
    void userLeave(int userId);
    void removeShiftUser(int shiftUserId);

    /// The users of this shift; owned, created at the first load.
    ShiftUserModel *shiftUserModel = nullptr;

    static Shift *one;

private:
    void clearFields();
    void insertDefaultRow();
    void ensureUserModel();
};

QDebug operator<<(QDebug debug, const Shift &shift);
