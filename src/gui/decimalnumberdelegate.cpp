#include "decimalnumberdelegate.h"

#include <QPainter>

DecimalNumberDelegate::DecimalNumberDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// The locale is left out on purpose: amounts read the same on every installation, with
// the point that QString::toDouble reads back.
QString DecimalNumberDelegate::displayText(const QVariant &value, const QLocale &locale) const
{
    Q_UNUSED(locale)
    return QString::number(value.toDouble(), 'f', m_decimalPlaces);
}

// The nearest threshold at or above the value gives the colour, so thresholds can band
// values (red up to 0, yellow up to 10); above the highest one the colour stays normal.
QColor DecimalNumberDelegate::valueColor(double value) const
{
    const auto it = m_valueColors.lowerBound(value);
    return it == m_valueColors.cend() ? QColor() : it.value();
}

void DecimalNumberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem copy(option);
    copy.displayAlignment = (copy.displayAlignment & ~Qt::AlignLeft) | Qt::AlignRight;
    const QColor color = valueColor(index.data(Qt::DisplayRole).toDouble());
    if (color.isValid())
        copy.palette.setBrush(QPalette::All, QPalette::Text, QBrush(color));
    copy.font.setWeight(m_bold ? QFont::Bold : QFont::Normal);
    QStyledItemDelegate::paint(painter, copy, index);
}

void DecimalNumberDelegate::setDecimalPlaces(int decimalPlaces)
{
    if (m_decimalPlaces == decimalPlaces)
        return;
    m_decimalPlaces = decimalPlaces;
    emit decimalPlacesChanged(decimalPlaces);
}

void DecimalNumberDelegate::setValueColor(double value, QColor color)
{
    m_valueColors.insert(value, color);
}

void DecimalNumberDelegate::setBold(bool bold)
{
    if (m_bold == bold)
        return;
    m_bold = bold;
    emit boldChanged(bold);
}
