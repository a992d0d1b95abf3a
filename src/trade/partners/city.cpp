/*
 * Ties the city record type to its database table.
 */
#include "trade/partners/city.h"

City::City()
{
    table = QStringLiteral("city");
}

City::~City() = default;
