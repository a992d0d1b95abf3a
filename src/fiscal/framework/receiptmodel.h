#pragma once

#include <QAbstractTableModel>
#include <QList>

class Receipt;

/// A list of receipts as a table: id, description (or what the lines say), discount and
/// total. Holds the receipts without owning them. On the receipts' thread.
class ReceiptModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ReceiptModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public slots:
    void append(Receipt *receipt);
    /// Takes the receipt of a valid row out of the list; the caller takes it over.
    Receipt *takeAt(int index);

private:
    QList<Receipt *> m_receipts;
};
