/*
 * Ties the delivery type record to its table, prints it for debugging and detects changed rows.
 */
#include "trade/partners/deliverytype.h"

#include <QDebug>

DeliveryType::DeliveryType()
{
    table = QStringLiteral("delivery_type");
}

DeliveryType::~DeliveryType() = default;

QDebug operator<<(QDebug debug, const DeliveryType &type)
{
    debug.nospace() << "Način isporuke: " << type.id() << " - " << type.name();
    return debug;
}

// Not an ordering: records with different ids give false both ways round, while id 4 in versions 1
// and 2 gives true both ways.
bool operator>(const DeliveryType &left, const DeliveryType &right)
{
    if (left.id() != right.id())
        return false;
    const QString name = QStringLiteral("name");
    return left.version() != right.version() || left.value(name).toString() != right.value(name).toString();
}
