/*
 * Shows receipts to Qt views as a four-column, display-only table, working out each cell from the
 * receipt when a view asks for it. The list changes through appending and taking out, each wrapped
 * in the begin and end calls that keep attached views in step. Nothing here signals a change
 * inside a receipt already listed.
 */
#include "fiscal/framework/receiptmodel.h"

#include "fiscal/framework/receipt.h"
#include "fiscal/framework/receiptitemsmodel.h"

ReceiptModel::ReceiptModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("ReceiptModel"));
}

int ReceiptModel::rowCount(const QModelIndex &) const
{
    return m_receipts.size();
}

int ReceiptModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant ReceiptModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || index.row() < 0 || index.column() < 0 || !index.model()
        || index.row() >= m_receipts.size())
        return QVariant();
    Receipt *receipt = m_receipts.at(index.row());
    switch (index.column()) {
    case 0:
        return uint(receipt->id);
    case 1: {
        if (!receipt->description.isEmpty())
            return receipt->description;
        if (receipt->isEmpty())
            return QStringLiteral("Prazan dokument");
        // first() needs at least one line, so this relies on the isEmpty() branch above having
        // returned for a receipt without lines.
        const QList<ReceiptItem> &lines = receipt->items()->items;
        if (lines.size() == 1)
            return lines.first().name();
        // Three lines starting with "Kafa" read "Kafa ... + 2".
        return lines.first().name() + QStringLiteral(" ... + ") + QString::number(lines.size() - 1);
    }
    case 2:
        return receipt->discountSum();
    case 3:
        return receipt->totalSum();
    default:
        return QVariant();
    }
}

void ReceiptModel::append(Receipt *receipt)
{
    beginInsertRows(QModelIndex(), m_receipts.size(), m_receipts.size());
    m_receipts.append(receipt);
    endInsertRows();
}

Receipt *ReceiptModel::takeAt(int index)
{
    // An index outside the list gives null, with no removal announced to views.
    if (index < 0 || index >= m_receipts.size())
        return nullptr;
    beginRemoveRows(QModelIndex(), index, index);
    Receipt *receipt = m_receipts.takeAt(index);
    endRemoveRows();
    return receipt;
}
