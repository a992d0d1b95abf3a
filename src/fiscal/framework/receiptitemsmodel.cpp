/*
 * Shows receipt lines as a flat table of six columns, with two-line cells before the last one, and
 * spreads a discount over chosen lines. Edits go through setData to the line's own setters, which
 * check an amount and reckon the discount; the row is then announced as a whole, because one
 * figure changes others beside it. applyDiscount makes its checks first and then gives each line
 * either the definition itself or a share of its fixed amount.
 */
#include "fiscal/framework/receiptitemsmodel.h"

#include "trade/catalogue/item.h"
#include "trade/documents/discount.h"

#include <QDebug>
#include <QFont>

#include <algorithm>

namespace {
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// A whole or short percent: 3 significant digits below 10, 4 from there.
QString percent(double value, double limit)
{
    return QString::number(value, 'g', value < limit ? 3 : 4);
}
} // namespace

ReceiptItemsModel::ReceiptItemsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QModelIndex ReceiptItemsModel::index(int row, int column, const QModelIndex &parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex ReceiptItemsModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int ReceiptItemsModel::rowCount(const QModelIndex &) const
{
    return items.size();
}

int ReceiptItemsModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant ReceiptItemsModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= items.size() || index.column() > 5)
        return QVariant();
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return int(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole) {
        QFont font;
        if (column == 5)
            font.setWeight(75);
        return font;
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    const ReceiptItem &line = items.at(index.row());
    switch (column) {
    case 0:
        // A line without a catalogue item (a text line) has no code above its name.
        return (line.item ? line.item->value(QStringLiteral("code")).toString() : QString()) + QLatin1Char('\n')
            + line.name();
    case 1:
        return fixed(line.quantity(), 3) + QLatin1Char('\n')
            + (line.unit.isEmpty() ? QStringLiteral("kom.") : line.unit);
    case 2:
        return fixed(line.priceNoTax(), 2) + QLatin1Char('\n') + fixed(line.price(), 2);
    case 3: {
        const double discount = line.discount();
        if (discount == 0)
            return QVariant();
        // A line without value (price or quantity 0) shows its discount at 0 %.
        const double value = line.totalNoDiscount();
        // Worked back from the amount, so it covers the line's own percent and its discount rows
        // together: -3.00 on 29.97 is -10.01, shown with three digits as -10.
        const double p = value == 0 ? 0.0 : discount * 100 / value;
        return percent(p, 10) + QStringLiteral("%\n") + fixed(discount, 2);
    }
    case 4:
        return QString::number(line.taxPercent, 'g', line.taxPercent <= 9 ? 3 : 4) + QStringLiteral("%\n")
            + fixed(line.taxValue(), 2);
    default:
        return fixed(line.total(), 2);
    }
}

QVariant ReceiptItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section > 5)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    static const char *const headers[] = {
        QT_TR_NOOP("šira\nnaziv artikla"), QT_TR_NOOP("količina\nmjera"), QT_TR_NOOP("cijena\ncij.+pdv"),
        QT_TR_NOOP("popust %\niznos"),      QT_TR_NOOP("porez %\niznos"),  QT_TR_NOOP("ukupno"),
    };
    return tr(headers[section]);
}

Qt::ItemFlags ReceiptItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractItemModel::flags(index);
    return QAbstractItemModel::flags(index) | Qt::ItemIsEditable;
}

void ReceiptItemsModel::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, 5));
}

bool ReceiptItemsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= items.size()
        || role != Qt::EditRole)
        return false;
    ReceiptItem &line = items[index.row()];
    switch (index.column()) {
    case 0: line.setName(value.toString()); break;
    // Text that is no number converts to 0. When the setter refuses a value, the line keeps its
    // old figure, and the change signal below lets the view show that figure again.
    case 1: line.setQuantity(value.toDouble()); break;
    case 2: line.setPrice(value.toDouble()); break;
    default: break;
    }
    emitRowChanged(index.row());
    return true;
}

bool ReceiptItemsModel::insertRow(int row, const QModelIndex &parent)
{
    return insertRows(row, 1, parent);
}

bool ReceiptItemsModel::insertRows(int row, int count, const QModelIndex &)
{
    beginInsertRows(QModelIndex(), row, row + count - 1);
    // New lines start with quantity 1, price 0 and the name "?". Each goes in at the same index,
    // so `row` must lie between 0 and rowCount() for the list to match the range announced to the
    // views.
    for (int i = 0; i < count; ++i)
        items.insert(row, ReceiptItem());
    endInsertRows();
    return true;
}

bool ReceiptItemsModel::removeRow(int row, const QModelIndex &parent)
{
    return removeRows(row, 1, parent);
}

bool ReceiptItemsModel::removeRows(int row, int count, const QModelIndex &)
{
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Later lines slide up after each removal, so the index stays put: row 1 and count 2 on A, B,
    // C, D leave A, D.
    for (int i = 0; i < count; ++i) {
        if (row >= 0 && row < items.size())
            items.removeAt(row);
    }
    endRemoveRows();
    return true;
}

void ReceiptItemsModel::applyDiscount(Discount *discount, QModelIndexList indexes)
{
    QList<int> rows;
    for (const QModelIndex &index : qAsConst(indexes)) {
        // A selected line can bring one index per cell, yet the discount must reach it only once.
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    // Fixes which line comes last and so takes the rounding remainder, whatever order the
    // selection arrived in.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        qWarning() << objectName() << "Nije odabran artikal za popust";
        return;
    }
    if (!discount) {
        for (int row : qAsConst(rows)) {
            qDebug() << objectName() << "Brisanje popusta" << discount << " za artikal" << items.at(row);
            items[row].applyDiscount(nullptr);
            emitRowChanged(row);
        }
        return;
    }
    const bool onDiscounted = discount->value(QStringLiteral("apply")).toInt() == Discount::OnDiscounted;
    const auto base = [onDiscounted](const ReceiptItem &line) {
        // A discount on the discounted value is weighed by totals that already include earlier
        // discounts, the other kinds by the plain line values.
        return onDiscounted ? line.total() : line.totalNoDiscount();
    };
    double sum = 0;
    for (int row : qAsConst(rows))
        sum += base(items.at(row));
    // Also keeps the division by `sum` below from meeting 0. A selection whose returns equal or
    // outweigh its sales ends here.
    if (sum <= 0) {
        qWarning() << objectName() << "Ne moze se racunati popust za iznos " << sum;
        return;
    }
    const double amount = discount->value(QStringLiteral("amount")).toDouble();
    qint32 amountCents = 0;
    // The last check before a line is changed, so a refused discount leaves them all as they were.
    if (amount != 0 && !ReceiptItem::toCents(amount * 100, &amountCents)) {
        qWarning() << objectName() << "Iznos popusta nije ispravan" << amount;
        return;
    }
    // Shares in whole cents; the last line takes what the others left, so they add up.
    qint64 sharedCents = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows.at(i);
        ReceiptItem &line = items[row];
        qDebug() << objectName() << "Primjena popusta" << *discount << " za stavku " << row << line;
        if (amount == 0) {
            line.applyDiscount(discount);
        } else {
            qint32 cents = 0;
            if (i + 1 == rows.size())
                cents = qint32(amountCents - sharedCents);
            else
                ReceiptItem::toCents(amountCents * base(line) / sum, &cents);
            sharedCents += cents;
            Discount share;
            share.updateFrom(discount);
            // A return line among sales gets a negative share, which calculateDiscount holds as an
            // increase. For a fixed 10.00 on the plain values 30 and -10, the shares are 15 and
            // -5, held as -15 and +5, so together the lines fall by 10.
            share.setAmount(cents / 100.0);
            line.applyDiscount(&share);
        }
        emitRowChanged(row);
    }
}
