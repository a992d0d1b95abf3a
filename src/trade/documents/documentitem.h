#pragma once

#include "db/record.h"

#include <QDateTime>

class Discount;
class DocumentItemDiscountModel;
class Item;
class ItemStock;
class QDebug;

/// One line of a document (table "document_item"): an article sold, returned or moved, with
/// its quantity, unit price with tax, discount, tax and total, its seller and the stock lot
/// it draws from. The line does the price, tax and discount arithmetic of the whole program:
/// the net unit price (4 decimals) is the master value, and every amount follows from it,
/// the quantity and the discount percent, rounded at each step (`Money::round`). Its
/// discounts are the rows of its own `discountModel`, which it owns, loads and saves.
///
/// The line computes with its article's tax rate as the catalogue has it now, not with the
/// stored `tax_percent`; the stored `total` and `tax_amount` follow only when the line is
/// edited. A line whose article the catalogue lacks computes at 0 %, has no stock flags to
/// miss and takes no discount bound to a collection. Lives on its document's thread.
class DocumentItem : public Record
{
public:
    DocumentItem();
    DocumentItem(const DocumentItem &) = delete;
    DocumentItem &operator=(const DocumentItem &) = delete;

    bool isModified() override;
    ~DocumentItem() override;
    /// The record's members plus "documentItemDiscount", "tax_exempt_code" (exempt lines),
    /// "basePrice" (the net unit price) and "total" (computed).
    QJsonObject toJsonObject() const override;
    QString jsonText(bool maskSecrets) const override;
    /// The row, then its discount rows from the table.
    void loadRecord(QSqlRecord row) override;
    /// The line and its discount rows become new records, inserted anew by the next save.
    void dbDetach() override;
    /// The line, then its discount rows in order; false at the first failure.
    bool dbSave() override;
    /// The line's stored discount rows, then its row, in the caller's transaction if one
    /// is open: the schema's cascade does not act where foreign keys are off (SQLite). A
    /// row already gone counts as deleted.
    bool dbDelete() override;
    /// Fills the errors of "price", "discount" and "item_stock_id".
    void validate() override;

    // Class-wide settings of the arithmetic.
    static int priceDecimal;
    static int quantityDecimal;
    static int discountDecimal;
    static int priceDecimalView;
    static bool mainPriceIsTaxed;
    static bool discountOnQuantity;
    static bool discountIsAmount;

    // Fields.
    int itemId() const;
    /// Takes the article's name, price and tax from the catalogue, then recomputes.
    void setItemId(int itemId);
    void setDocumentId(int documentId);
    /// The stored text, else the article's name, else "".
    QString description() const;
    void setDescription(const QString &description);
    double quantity() const;
    /// Rounded to 3 decimals, then recomputes.
    void setQuantity(double quantity);
    /// The stored unit price with tax, as stored (the column keeps 4 decimals).
    double storedPrice() const;
    /// Stored unrounded, then recomputes.
    void setPrice(double price);
    double discount() const;
    double discountPercent() const;
    /// The percent the cashier gave: that of the line's one percent discount, else
    /// `discountPercent` (the share the rounded amount makes of the line).
    double shownDiscountPercent() const;
    double delivery() const;
    /// 3 decimals, kept between 0 and the quantity.
    void setDelivery(double delivery);
    int taxExemptId() const;
    void setTaxExemptId(int taxExemptId);
    int userId() const;
    void setUserId(int userId);
    int itemStockId() const;
    void setItemStockId(int itemStockId);
    int bundleItemId() const;
    void setBundleItemId(int bundleItemId);
    QString size() const;
    void setSize(const QString &size);
    QString color() const;
    void setColor(const QString &color);
    QString batch() const;
    void setBatch(const QString &batch);
    QString dot() const;
    void setDot(const QString &dot);
    /// The serial number of the piece sold; kept in memory and JSON only, no column.
    QString serial() const;
    void setSerial(const QString &serial);
    QDateTime produced() const;
    void setProduced(const QDateTime &produced);
    QDateTime expires() const;
    void setExpires(const QDateTime &expires);

    // The article as the catalogue has it.
    Item *item() const;
    QString itemCode() const;
    QString measure() const;
    double itemTaxPercent() const;
    QString taxExemptCode() const;
    QString taxCode() const;

    // Amounts.
    double priceTaxFree() const;
    /// The unit price with tax as derived from the net price (or the stored one when the
    /// taxed price is the master value).
    double price() const;
    double taxedPrice() const;
    double totalNoDiscount() const;
    double wsPrice() const;
    double wsValue() const;
    double wsTax() const;
    double wsTotal() const;
    double total() const;
    double taxValue() const;
    /// `total()` and `taxValue()` at once, the line's figures read once for both.
    void totalAndTax(double *total, double *taxValue) const;
    double totalTaxFree() const;
    double taxBase() const;
    double rtPrice() const;
    double rtTotal() const;
    double rtTax() const;
    double rtValue() const;
    /// Discount from the rows, then the stored `total` and `tax_amount`.
    void setCalculatedValues();
    /// Sets the total by changing the quantity; refused on a line whose total or quantity
    /// is 0.
    void setTotal(double total);
    void calculateTax();

    // Discounts.
    /// Adds a row made from `discount` (mode 0 first deletes the line's rows from the
    /// table); null deletes every row. Then recomputes.
    void applyDiscount(Discount *discount);
    /// Applies the discount the article names.
    void setItemDiscount();
    bool canApplyDiscount(Discount *discount) const;
    /// Refreshes the amounts of the percent rows and sets the line's discount from the sum.
    void calculateDiscount();
    /// Sets `discount` and `discount_percent` from a discount amount.
    void setDiscount(double amount);

    // Stock.
    void applyItemStock(ItemStock *stock);
    bool matchStock(DocumentItem *other) const;
    /// The article's flag bits that `stock` (or, when null, this line) leaves unsatisfied.
    int missingFlags(ItemStock *stock) const;
    QString stockInfo() const;
    void autoSelectStock();

    DocumentItemDiscountModel *discountModel = nullptr;

};

QDebug operator<<(QDebug debug, const DocumentItem &line);
