#pragma once

#include "fiscal/framework/receiptitem.h"

#include <QAbstractItemModel>
#include <QList>
#include <QModelIndexList>

class Discount;

/// The lines of one POS receipt as a six-column table of two-line cells (code over name,
/// quantity over unit, price without over price with tax, discount percent over amount,
/// tax percent over amount) and a bold total. A view may edit a line's name, quantity and
/// price, insert blank lines, remove lines and spread a discount over selected lines.
/// The receipt adds, merges and cancels lines in `items` directly. Owned by its receipt,
/// on the receipt's thread.
class ReceiptItemsModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit ReceiptItemsModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertRow(int row, const QModelIndex &parent = QModelIndex());
    bool removeRow(int row, const QModelIndex &parent = QModelIndex());

    /// Applies `discount` to the lines of `indexes` (each row once, ascending); an amount
    /// is shared by the lines' values in whole cents, the last line taking what is left.
    /// Null removes the lines' discounts.
    void applyDiscount(Discount *discount, QModelIndexList indexes);

    /// Around a change the receipt makes to `items` directly.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

    QList<ReceiptItem> items;

private:
    void emitRowChanged(int row);
};
