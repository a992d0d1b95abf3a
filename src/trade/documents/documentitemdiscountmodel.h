#pragma once

#include "db/synctabletemplate.h"
#include "trade/documents/documentitemdiscount.h"

/// The discounts of one document line, in the order they were applied: loaded with the
/// line, compared when equal lines are joined, and cleared of rows that take nothing off.
/// Not shown in views (every index is invalid). `baseValue` is a value a caller may keep
/// here (0 at first); `discount` is the rows' amounts summed and `discountedValue` the base
/// less that sum. Owned by its line, on the line's thread.
class DocumentItemDiscountModel : public SyncTableTemplate<DocumentItemDiscount>
{
    Q_OBJECT
    Q_PROPERTY(double baseValue READ baseValue WRITE setBaseValue NOTIFY baseValueChanged)
    Q_PROPERTY(double discount READ discount NOTIFY discountChanged)
    Q_PROPERTY(double discountedValue READ discountedValue NOTIFY discountedValueChanged)

public:
    explicit DocumentItemDiscountModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Replaces the rows with the stored discounts of line `documentItemId`, in id order;
    /// a failed query keeps the rows.
    void load(int documentItemId);
    /// Writes the line's id into every row.
    void setDocumentItemId(int documentItemId);
    int documentItemId() const { return m_documentItemId; }
    /// The same discounts, row by row: definition, apply mode and, where this row has a
    /// percent, the percent. Amounts are not compared.
    bool equals(DocumentItemDiscountModel *other) const;

    double baseValue() const { return m_baseValue; }
    double discount() const;
    double discountedValue() const;

signals:
    void baseValueChanged(double baseValue);
    void discountChanged(double discount);
    void discountedValueChanged(double discountedValue);

public slots:
    void setBaseValue(double baseValue);
    /// Adds to each amount row the amount of `other`'s row at the same place, as far as
    /// both lists go.
    void mergeModel(DocumentItemDiscountModel *other);
    /// Deletes, from the table and the list, the rows with neither percent nor amount; a
    /// row whose delete fails stays.
    void clearEmptyDiscounts();

private:
    int m_documentItemId = 0;
    double m_baseValue = 0;
};
