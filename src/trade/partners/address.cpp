/*
 * Ties the address record type to its database table and gives it a one-line form for debug
 * output.
 */
#include "trade/partners/address.h"

#include <QDebug>

Address::Address()
{
    table = QStringLiteral("address");
}

Address::~Address() = default;

QDebug operator<<(QDebug debug, const Address &address)
{
    debug.nospace() << "Address: " << address.id() << " - " << address.value(QStringLiteral("address"));
    return debug;
}
