/*
 * Ties a record to table `shift_user` and reads its user id, 0 when the field holds no number.
 */
#include "trade/users/shiftuser.h"

#include <QDebug>

ShiftUser::ShiftUser()
{
    table = QStringLiteral("shift_user");
}

int ShiftUser::userId() const
{
    return value(QStringLiteral("user_id")).toInt();
}

QDebug operator<<(QDebug debug, const ShiftUser &shiftUser)
{
    debug << "Zaposleni u smjeni: " << shiftUser.id() << " - TODO";
    return debug;
}
