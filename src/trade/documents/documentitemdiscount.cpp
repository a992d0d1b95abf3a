/*
 * Gives typed access to one discount row by reading and writing the record's columns by name.
 * There are no separate members to keep in step, and an empty or NULL column reads as 0 through
 * the variant conversion.
 */
#include "trade/documents/documentitemdiscount.h"

#include <QDebug>

DocumentItemDiscount::DocumentItemDiscount()
{
    table = QStringLiteral("document_item_discount");
}

DocumentItemDiscount::~DocumentItemDiscount() = default;

double DocumentItemDiscount::percent() const
{
    return value(QStringLiteral("percent")).toDouble();
}

void DocumentItemDiscount::setPercent(double percent)
{
    insert(QStringLiteral("percent"), percent);
}

double DocumentItemDiscount::amount() const
{
    return value(QStringLiteral("amount")).toDouble();
}

void DocumentItemDiscount::setAmount(double amount)
{
    insert(QStringLiteral("amount"), amount);
}

int DocumentItemDiscount::applyMode() const
{
    return value(QStringLiteral("apply")).toInt();
}

void DocumentItemDiscount::setApplyMode(int applyMode)
{
    insert(QStringLiteral("apply"), applyMode);
}

int DocumentItemDiscount::discountId() const
{
    return value(QStringLiteral("discount_id")).toInt();
}

void DocumentItemDiscount::setDiscountId(int discountId)
{
    // A plain 0 would be stored as a real id; the null variant still reads back as 0 in
    // discountId().
    insert(QStringLiteral("discount_id"), discountId ? QVariant(discountId) : QVariant());
}

QDebug operator<<(QDebug debug, const DocumentItemDiscount &discount)
{
    // Restores the caller's spacing after nospace() below.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Popust za artikal: " << discount.id();
    return debug;
}
