/*
 * Ties the country record type to its database table.
 */
#include "trade/partners/country.h"

Country::Country()
{
    table = QStringLiteral("country");
}

Country::~Country() = default;
