#include "trade/users/shift.h"

#include "core/systemclock.h"
#include "trade/users/shiftusermodel.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QDebug>
#include <QJsonArray>

Shift *Shift::one = nullptr;

Shift::Shift()
{
    table = QStringLiteral("shift");
}

Shift::~Shift()
{
    delete shiftUserModel;
}

Shift *Shift::instance()
{
    if (one)
        return one;
    one = new Shift;
    one->dbSelectLast();
    if (one->id()) {
        qDebug() << "Ucitana poslednja smjena" << one->id();
        return one;
    }
    qWarning() << "Smjena automatski napravljena";
    one->insertDefaultRow();
    return one;
}

void Shift::updateInstance()
{
    if (!one) {
        one = new Shift;
    } else {
        // Reloaded in place rather than replaced: open windows and the synchroniser hold
        // this object and its user model.
        one->clearFields();
    }
    one->dbSelectLast();
    if (one->id())
        return;
    qCritical() << "Smjena automatski azurirana";
    one->insertDefaultRow();
}

// The table requires a user and a start: user 1 and now, as for an empty table.
void Shift::insertDefaultRow()
{
    insert(QStringLiteral("user_id"), 1);
    insert(QStringLiteral("start"), SystemClock::now());
    dbInsert();
    ensureUserModel();
    shiftUserModel->clear();
}

void Shift::clearFields()
{
    values.clear();
    changes.clear();
    errors.clear();
    propertyCache = QJsonObject();
    m_saveState = New;
}

void Shift::ensureUserModel()
{
    if (!shiftUserModel)
        shiftUserModel = new ShiftUserModel(nullptr);
}

void Shift::loadRecord(QSqlRecord row)
{
    Record::loadRecord(row);
    ensureUserModel();
    shiftUserModel->load(id());
}

QJsonObject Shift::toJsonObject() const
{
    QJsonObject object = Record::toJsonObject();
    if (!shiftUserModel)
        return object;
    QJsonArray users;
    for (int row = 0; row < shiftUserModel->rowCount(); ++row)
        users.append(shiftUserModel->at(row)->toJsonObject());
    object.insert(QStringLiteral("shiftUser"), users);
    return object;
}

QString Shift::jsonText(bool maskSecrets) const
{
    return jsonTextOf(toJsonObject(), maskSecrets);
}

User *Shift::user()
{
    const QVariant userId = value(QStringLiteral("user_id"));
    qDebug() << userId << "Ucitavanje korisnika " << userId.toInt() << "iz smjene" << id();
    auto *found = static_cast<User *>(UserModel::instance()->map.value(userId.toInt()));
    if (!found) {
        qWarning() << "Nije pronadjen korisnik koji je napravio smjenu";
        User::setCurrent(nullptr);
        return nullptr;
    }
    // The current user is a copy: a later login reloads it without touching the model.
    User::setCurrent(found);
    return found;
}

bool Shift::confirmLogin() const
{
    return value(QStringLiteral("confirm_login")).toBool();
}

void Shift::setConfirmLogin(bool confirm)
{
    insert(QStringLiteral("confirm_login"), confirm ? 1 : 0);
}

void Shift::markForSync()
{
    insert(QStringLiteral("remote_version"), QVariant());
    dbSave();
}

void Shift::userJoin(int userId)
{
    qDebug() << table << "Dodavanje korisnika " << userId << "u smjene " << id();
    auto *shiftUser = new ShiftUser;
    shiftUser->insert(QStringLiteral("shift_id"), id());
    shiftUser->insert(QStringLiteral("user_id"), userId);
    shiftUser->dbInsert();
    ensureUserModel();
    shiftUserModel->add(shiftUser, false);
}

void Shift::userLeave(int userId)
{
    if (!shiftUserModel)
        return;
    for (int row = shiftUserModel->rowCount() - 1; row >= 0; --row) {
        ShiftUser *shiftUser = shiftUserModel->at(row);
        if (!shiftUser || shiftUser->userId() != userId)
            continue;
        qDebug() << table << "Brisanje korisnika " << userId << "iz smjene " << id();
        shiftUserModel->deleteId(shiftUser->id());
    }
}

void Shift::removeShiftUser(int shiftUserId)
{
    Record *shiftUser = shiftUserModel ? shiftUserModel->map.value(shiftUserId) : nullptr;
    if (!shiftUser) {
        qWarning() << table << shiftUserId << "zapis nije pronadjen ";
        return;
    }
    userLeave(static_cast<ShiftUser *>(shiftUser)->userId());
}

QDebug operator<<(QDebug debug, const Shift &shift)
{
    debug << "Shift: " << shift.id();
    return debug;
}
