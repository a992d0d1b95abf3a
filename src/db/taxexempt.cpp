/*
 * Binds the record to its table and reads the code column.
 */
#include "db/taxexempt.h"

TaxExempt::TaxExempt()
{
    table = QStringLiteral("tax_exempt");
}

TaxExempt::~TaxExempt() = default;

QString TaxExempt::code() const
{
    return value(QStringLiteral("code")).toString();
}
