#pragma once

#include "core/money.h"
#include "db/taxexempt.h"
#include "db/taxexemptmodel.h"
#include "logcapture.h"
#include "pos/catalogue/item.h"
#include "pos/catalogue/itemmodel.h"
#include "pos/catalogue/tax.h"
#include "pos/catalogue/taxmodel.h"
#include "pos/documents/discount.h"
#include "pos/documents/discountmodel.h"
#include "pos/documents/documentitem.h"
#include "pos/documents/documentitemdiscountmodel.h"
#include "pos/partners/itemstock.h"
#include "pos/partners/itemstockmodel.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "writtendate.h"

#include <memory>

/// The database document lines are read from and written to, as the program makes it
/// (`prepare`: the schema, the shipped `pos` scenario and the migrations, so the document
/// types, taxes, users and the first shift are an installation's), with the shared
/// catalogue, tax-exemption, discount and stock models loaded from it; the tests put their
/// articles, discounts and lots straight into the models, and a tax of a rate the
/// installation lacks too. The first fixture of a test program opens the models; later
/// ones on another database only make that database (the models keep their rows in memory).
namespace LinesFixture {

/// Makes the database the manager points at an installation; false (logged) when it cannot be.
inline bool prepare()
{
    return ShippedDatabase::prepare(QStringLiteral("pos"));
}

/// The earlier form of the fixture, which some tests still stand on: a few tables made by
/// hand and hand-written types and shift (`seedDocumentDefaults`); not for new tests.

inline QStringList tables()
{
    return { QStringLiteral("tax"), QStringLiteral("item"), QStringLiteral("item_graph"),
             QStringLiteral("tax_exempt"), QStringLiteral("discount"), QStringLiteral("item_stock"),
             QStringLiteral("user"), QStringLiteral("shift"), QStringLiteral("document_type"), QStringLiteral("document"), QStringLiteral("document_item"), QStringLiteral("document_item_discount") };
}

/// The tables, with the line columns later migrations added and the amounts at 4 decimals.
inline bool createTables()
{
    if (!SyncTables::create(tables()))
        return false;
    // The links between documents come with a later migration.
    const bool sqlite = BazaTestDatabase::isSqlite();
    BazaTestDatabase::exec(QStringLiteral("DROP TABLE IF EXISTS document_graph"));
    if (!BazaTestDatabase::exec(QStringLiteral("CREATE TABLE document_graph (id %1, parent_id BIGINT NOT NULL, "
                                               "child_id BIGINT NOT NULL, layer VARCHAR(255) NOT NULL, weight INT)")
                                    .arg(sqlite ? QStringLiteral("INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT")
                                                : QStringLiteral("INT NOT NULL AUTO_INCREMENT PRIMARY KEY"))))
        return false;
    if (sqlite)
        return BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document_item ADD COLUMN discount_percent DECIMAL(10,2) NOT NULL DEFAULT 0"))
            && BazaTestDatabase::exec(QStringLiteral("ALTER TABLE document_item ADD COLUMN total DECIMAL(10,4) NOT NULL DEFAULT 0"));
    return BazaTestDatabase::exec(QStringLiteral(
        "ALTER TABLE document_item MODIFY price decimal(10,4) NOT NULL, MODIFY discount decimal(10,4) NOT NULL DEFAULT 0, "
        "ADD discount_percent decimal(10,2) NOT NULL DEFAULT 0 AFTER discount, MODIFY tax_amount decimal(10,4) NOT NULL "
        "DEFAULT 0, ADD total decimal(10,4) NOT NULL DEFAULT 0"));
}

/// Two document types, a sale lowering stock (1, the first) and a return raising it (3),
/// and shift 4 of user 1, for the models that read them on first use.
inline bool seedDocumentDefaults()
{
    return BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO document_type (id, name, type, customer, stock, item, payment, code, report, fiscal, sync, "
               "contact, installment, price, note, active) VALUES "
               "(1, 'RAČUN', 'invoice', 0, -1, 1, 1, 1, 1, 3, 0, 0, 0, 0, 'Hvala', 1), "
               "(3, 'POVRAT OD KUPCA', 'invoice', 0, 1, 1, -1, 1, 3, 0, 0, 0, 0, 0, NULL, 1)"))
        && BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO user (id, name, password_hash) VALUES (1, 'Operater', 'x')"))
        && BazaTestDatabase::exec(QStringLiteral(
               "INSERT INTO shift (id, user_id, start) VALUES (4, 1, '2026-12-17 08:00:00')"));
}

/// Loads the shared models from the (empty) tables.
inline void openModels()
{
    LogCapture quiet;
    quiet.setQuiet(true);
    TaxModel::instance();
    ItemModel::instance();
    TaxExemptModel::instance();
    DiscountModel::instance();
    ItemStockModel::instance();
}

/// The tax of `percent`: the installation's, or one made on first use with an id of its own.
inline Tax *tax(double percent)
{
    TaxModel *taxes = TaxModel::instance();
    for (Record *row : qAsConst(taxes->rows)) {
        if (static_cast<Tax *>(row)->percent() == percent)
            return static_cast<Tax *>(row);
    }
    auto *t = new Tax;
    t->setId(100 + taxes->rowCount());
    t->setPercent(percent);
    taxes->add(t);
    return t;
}

/// Article `id` (replacing an earlier one of that id) at `price` with tax; a negative
/// percent means an article without tax.
inline Item *article(int id, double price, double taxPercent, Item::Flags flags = {}, int type = 1)
{
    ItemModel *items = ItemModel::instance();
    if (items->map.contains(id))
        items->removeId(id);
    auto *item = new Item;
    item->setId(id);
    item->setName(QStringLiteral("Artikal %1").arg(id));
    item->insert(QStringLiteral("code"), QStringLiteral("A%1").arg(id));
    item->setPrice(price);
    item->insert(QStringLiteral("type_id"), type);
    item->setFlags(flags);
    if (taxPercent >= 0)
        item->insert(QStringLiteral("tax_id"), tax(taxPercent)->id());
    items->add(item);
    return item;
}

/// Writes the catalogue articles `ids` (made by `article`) as rows of the manager's database,
/// for lines that are saved and must name a stored article.
inline bool storeArticles(const QList<int> &ids)
{
    for (int id : ids) {
        const Item *item = static_cast<const Item *>(ItemModel::instance()->map.value(id));
        if (!item)
            return false;
        const QVariant tax = item->value(QStringLiteral("tax_id"));
        if (!BazaTestDatabase::exec(QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price) "
                                                   "VALUES (%1, %2, %3, 'A%1', 'Artikal %1', 'kom', %4)")
                                        .arg(id)
                                        .arg(item->value(QStringLiteral("type_id")).toInt())
                                        .arg(tax.isNull() ? QStringLiteral("NULL") : tax.toString())
                                        .arg(item->price())))
            return false;
    }
    return true;
}

/// A discount definition as the dialog hands it over (not held by any model).
inline std::unique_ptr<Discount> discount(int id, double percent, double amount, int apply, int itemId = 0,
                                          int collectionId = 0)
{
    auto d = std::make_unique<Discount>();
    d->setId(id);
    d->setName(QStringLiteral("Popust %1").arg(id));
    d->setPercent(percent);
    d->setAmount(amount);
    d->setApply(apply);
    d->setItemId(itemId);
    d->setCollectionId(collectionId);
    return d;
}

/// A line of `quantity` of article `itemId` priced from the catalogue.
inline DocumentItem *line(int itemId, double quantity)
{
    auto *l = new DocumentItem;
    l->setItemId(itemId);
    l->setQuantity(quantity);
    return l;
}

inline QList<double> rowAmounts(const DocumentItem &l)
{
    QList<double> result;
    for (const Record *row : qAsConst(l.discountModel->rows))
        result << static_cast<const DocumentItemDiscount *>(row)->amount();
    return result;
}

} // namespace LinesFixture
