/*
 * Keeps the tax rate entirely in the record's own fields, converting on each read, so there is no
 * second copy to fall out of step.
 */
#include "trade/catalogue/tax.h"

#include <QDebug>

Tax::Tax()
{
    table = QStringLiteral("tax");
}

Tax::~Tax() = default;

int Tax::fiscalId() const
{
    const QString key = QStringLiteral("tax_group");
    if (!contains(key))
        return -1;
    // A null group would convert to 0, which is a real group, so it is sorted out first.
    const QVariant group = value(key);
    if (group.isNull())
        return -1;
    return group.toInt();
}

void Tax::setFiscalId(int group)
{
    insert(QStringLiteral("tax_group"), group);
}

double Tax::percent() const
{
    return value(QStringLiteral("percent")).toDouble();
}

void Tax::setPercent(double percent)
{
    insert(QStringLiteral("percent"), percent);
}

QDebug operator<<(QDebug debug, const Tax &tax)
{
    debug.nospace() << "Porez: " << tax.name()
                    << QString(QStringLiteral(" ") + QString::number(tax.percent(), 'f', 2) + QStringLiteral("% "));
    return debug;
}
