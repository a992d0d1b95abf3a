/*
 * Maps a fiscal payment type number to a caption and an icon, and shows the list as a Qt model
 * whose row number is that type. Both lookups are static and need no instance, so they also answer
 * numbers beyond the listed rows.
 */
#include "paymentsmodel.h"

#include <QIcon>

PaymentsModel::PaymentsModel() = default;

PaymentsModel *PaymentsModel::instance()
{
    // Initialised once by the language even with several threads calling, and not deleted, so the
    // pointer stays good until the process ends.
    static PaymentsModel *const model = new PaymentsModel;
    return model;
}

QString PaymentsModel::caption(int fiscalType)
{
    switch (fiscalType) {
    case 0: return QStringLiteral("Gotovina");
    case 1: return QStringLiteral("Kredit");
    case 2: return QStringLiteral("Ček");
    case 3: return QStringLiteral("Kartica");
    case 4: return QStringLiteral("Virman-Odloženo");
    case 5: return QStringLiteral("Vaučer");
    case 6: return QStringLiteral("Kartica preduzeća");
    default: return QStringLiteral("Nepoznato");
    }
}

QString PaymentsModel::iconPath(int fiscalType)
{
    switch (fiscalType) {
    case 1: return QStringLiteral(":/RES/Calendar.png");
    // Types 2 and 5 share one picture; type 0 and unknown numbers fall to the default.
    case 2:
    case 5: return QStringLiteral(":/RES/Cheque.png");
    case 3: return QStringLiteral(":/RES/Visa.png");
    case 4: return QStringLiteral(":/RES/Stamp.png");
    case 6: return QStringLiteral(":/RES/vip.png");
    default: return QStringLiteral(":/RES/Money.png");
    }
}

int PaymentsModel::rowCount(const QModelIndex &) const
{
    // Bounds the rows to types 0 to 4.
    return 5;
}

QVariant PaymentsModel::data(const QModelIndex &index, int role) const
{
    // Only the row counts: an invalid index reads as row -1, "Nepoznato".
    const int row = index.isValid() ? index.row() : -1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return caption(row);
    case Qt::DecorationRole:
        return QIcon(iconPath(row));
    default:
        return QVariant();
    }
}
