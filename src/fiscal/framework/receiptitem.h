#pragma once

#include <QMetaType>
#include <QSqlRecord>
#include <QString>

#include <memory>

class Discount;
class DocumentItemDiscountModel;
class Item;
class QDebug;
class Tax;

/// One line of a POS receipt, a value the receipt, its models, the item pickers and the
/// imports copy freely: an item with its screen and fiscal names, the unit price with
/// tax, the quantity, the discount (an own percent and amount plus the discount rows
/// applied to it), the tax (id, fiscal group, whole percent), the unit and the item's
/// stock. A discount is a negative amount added to the line value; on a return line
/// (negative quantity) its sign turns with the value.
///
/// Each discount row holds its share of the line's discount, in the line's sign (a 10 %
/// row on 3 × 9.99 holds -3). The table keeps the rows as document lines keep theirs,
/// positive reductions, so both kinds of line share it: the rows turn to that form for
/// a write and back after it, and after a read. Copies of a line share one row list; the last copy to let
/// go of it frees it. The tax and item records belong to the process-wide models.
/// Used on its caller's thread.
class ReceiptItem
{
public:
    ReceiptItem();

    /// Back to a new line; drops this copy's hold on the discount rows (nothing is
    /// written to the database). The stored ids, tax and item stay.
    void clear();
    /// Fills the line from a row of item data (`id`, `remote_id`, `name`, `fiscal_name`,
    /// `price`, `tax_id`, optionally `quantity` and `discount`).
    void load(QSqlRecord row);
    /// Fills the line from a stored `document_item` row, with its discount rows.
    void loadStored(QSqlRecord row);
    /// Fills the line from the catalogue item `itemId`.
    void loadItem(int itemId);
    void loadTax(int taxId);
    /// Reads the item's stock at store `storeId` from the closed documents.
    void loadStock(int storeId);
    /// Turns the discount rows into the line's discount amount.
    void calculateDiscount();
    /// Adds a discount row made from `discount` (one that replaces drops the earlier rows
    /// from the database first); null drops every row and zeroes the discount amount.
    void applyDiscount(Discount *discount);
    /// Each refuses, with a warning, a value that is no number or takes the line value
    /// out of the cent range.
    void setQuantity(double quantity);
    void setPrice(double price);
    /// The quantity that gives `total`; refused at price 0 or a percent of -100.
    void setTotal(double total);

    /// The discount rows, made on first use.
    DocumentItemDiscountModel *discounts();
    /// Turns the discount rows into the form the table keeps, for a write; `fromStored`
    /// turns them back into the line's form, after the write or after a read.
    void discountRowsToStored();
    void discountRowsFromStored();
    bool hasDiscounts() const { return m_discounts != nullptr; }

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    /// The fiscal name, or the name when that is empty.
    QString fiscalName() const;
    void setFiscalName(const QString &fiscalName) { m_fiscalName = fiscalName; }
    double quantity() const { return m_quantity; }
    double price() const { return m_price; }
    /// Quantity times price, not rounded.
    double totalNoDiscount() const;
    /// Negative for a reduction of a sale.
    double discount() const;
    double total() const;
    double taxBase() const;
    double taxValue() const;
    double priceNoTax() const;

    /// The discount in the form document lines store (`document_item.discount`): a
    /// reduction subtracted from the value, negative on a return line.
    double storedDiscount() const { return -discount(); }
    /// The line's discount amount for a stored `discount`.
    static double discountFromStored(double stored) { return -stored; }

    /// Cents of `value` (halves up, also below zero) in `cents`; false beyond 32 bits
    /// or for no number.
    static bool toCents(double value, qint32 *cents);

    QSqlRecord record;
    int documentItemId = 0;
    int itemId = 0;
    double remoteId = 0;
    double discountPercent = 0;
    double discountAmount = 0;
    double stock = 0;
    Tax *tax = nullptr;
    Item *item = nullptr;
    int taxId = 0;
    /// -1 for a tax without a fiscal group.
    int taxGroup = 0;
    /// Whole percent, truncated toward zero.
    int taxPercent = 0;
    QString unit;

private:
    /// False, with a warning naming `what`, when quantity × price leaves the cent range.
    bool acceptable(const char *what, double quantity, double price) const;
    /// Deletes the discount rows from the list and the database.
    void deleteDiscounts();
    /// Negates every row's amount in the line's sign: the line's form to the table's and back.
    void turnDiscountRows();

    double m_quantity = 1;
    double m_price = 0;
    QString m_name;
    QString m_fiscalName;
    std::shared_ptr<DocumentItemDiscountModel> m_discounts;
};

Q_DECLARE_METATYPE(ReceiptItem)

QDebug operator<<(QDebug debug, const ReceiptItem &line);
