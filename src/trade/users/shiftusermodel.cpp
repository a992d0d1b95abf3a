/*
 * The `shift_user` rows of one shift are read into records, keyed by id and served as a
 * five-column table. The first three columns come from the row itself. The last two are looked up
 * in `UserModel` by the row's user id whenever a cell is asked for, so they follow that model's
 * present content.
 */
#include "trade/users/shiftusermodel.h"

#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QDebug>

ShiftUserModel::ShiftUserModel(QObject *parent)
    : SyncTableTemplate<ShiftUser>(parent)
{
    setObjectName(QStringLiteral("ShiftUserModel"));
}

void ShiftUserModel::load(int shiftId)
{
    qDebug() << objectName() << "Učitavanje korisnik-smjena...";
    QList<ShiftUser *> shiftUsers;
    if (!selectRows(QStringLiteral("SELECT * FROM shift_user where shift_id = %1").arg(shiftId), shiftUsers)) {
        qCritical() << objectName() << "Greska ucitavanja smjena-korisnici iz baze";
        return;
    }
    // Rows of an earlier load that this one lacks are released by the reset.
    setMap(byId(shiftUsers));
}

int ShiftUserModel::columnCount(const QModelIndex &) const
{
    // Has to agree with data() and headerData(), which number their columns 0 to 4.
    return 5;
}

QVariant ShiftUserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const ShiftUser *shiftUser = at(index.row());
    if (!shiftUser)
        return QVariant();
    if (shiftUser->count() == 0) {
        qWarning() << objectName() << "prazan model";
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return shiftUser->id();
    case 1:
        return shiftUser->value(QStringLiteral("shift_id"));
    case 2:
        return shiftUser->value(QStringLiteral("user_id"));
    // Columns 3 and 4 need the user's own record and are answered below the switch.
    default:
        break;
    }
    const int userId = shiftUser->userId();
    // User id 0 counts as no user and is not looked up; an id missing from the map gives null too,
    // and both leave the cell empty.
    const Record *user = userId ? UserModel::instance()->map.value(userId) : nullptr;
    if (!user)
        return QVariant();
    // The map holds plain `Record` pointers, so the cast relies on its entries being `User`
    // objects.
    if (index.column() == 3)
        return static_cast<const User *>(user)->username();
    if (index.column() == 4)
        return user->name();
    return QVariant();
}

QVariant ShiftUserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    // Answered before the display-role test, which would otherwise turn this role away.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("id");
    case 1:
        return tr("smjena");
    case 2:
        return tr("korisnik_id");
    case 3:
        return tr("korisnik");
    case 4:
        return tr("ime");
    default:
        return QVariant();
    }
}
