#pragma once

#include <QStyledItemDelegate>

/// Shows a document's fiscal id in a list: a receipt printed with its number unknown reads
/// "broj nepoznat" instead of the stored mark; the model keeps the number, so an export of
/// the list still has it. GUI thread only.
class FiscalIdDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FiscalIdDelegate(QObject *parent = nullptr);

    QString displayText(const QVariant &value, const QLocale &locale) const override;
};
