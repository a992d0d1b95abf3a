#pragma once

#include "core/money.h"
#include "db/taxexempt.h"
#include "db/taxexemptmodel.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/tax.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"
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

/// Loads the shared models from the manager's database.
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
