/*
 * Replaces a value that converts to an integer equal to kFiscalNumberUnknown with fixed text when
 * drawn; unconvertible text keeps its normal display.
 */
#include "fiscaliddelegate.h"

#include "fiscal/framework/fiscalizer.h"

FiscalIdDelegate::FiscalIdDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString FiscalIdDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    bool number = false;
    if (value.toInt(&number) == kFiscalNumberUnknown && number)
        return QStringLiteral("broj nepoznat");
    return QStyledItemDelegate::displayText(value, locale);
}
