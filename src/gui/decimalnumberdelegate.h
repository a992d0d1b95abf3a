#pragma once

#include <QColor>
#include <QMap>
#include <QStyledItemDelegate>

/// Shows a number with a fixed count of decimals (always with a point, no grouping),
/// right-aligned, optionally bold, and in a colour chosen by thresholds: a value takes the
/// colour of the nearest threshold at or above it. Made by the table forms for their
/// columns, with the form as parent. GUI thread only.
class DecimalNumberDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_PROPERTY(int decimalPlaces READ decimalPlaces WRITE setDecimalPlaces NOTIFY decimalPlacesChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)

public:
    explicit DecimalNumberDelegate(QObject *parent = nullptr);

    int decimalPlaces() const { return m_decimalPlaces; }
    bool bold() const { return m_bold; }
    /// The colour a value is shown in; invalid when it keeps the normal colour.
    QColor valueColor(double value) const;

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

public slots:
    void setDecimalPlaces(int decimalPlaces);
    void setValueColor(double value, QColor color);
    void setBold(bool bold);

signals:
    void decimalPlacesChanged(int decimalPlaces);
    void boldChanged(bool bold);

private:
    int m_decimalPlaces = 2;
    bool m_bold = false;
    QMap<double, QColor> m_valueColors;
};
