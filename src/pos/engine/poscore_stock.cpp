// Stock: moving the stock entries of a closed document's lines, checking that the lines
// fit their entries, and the demonstration stock of the remote stock model.
#include "pos/engine/poscore.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"

#include <QDebug>
#include <QSqlError>

#include <map>

namespace {
bool isStockGoods(const Item *item)
{
    return item && item->typeId() == 1;
}

/// One entry a document changes: what to add to it, or the counted quantity it is set to.
struct StockChange
{
    ItemStock *entry = nullptr;
    double delta = 0;
    bool counted = false;
    double count = 0;
};

/// Writes each entry's change in ascending order of id (every close takes the rows' locks
/// in that order, so two tills closing at once wait for each other instead of deadlocking):
/// a delta is added to the stored quantity in the table itself, so that two tills selling
/// from one entry at once both count; a count is written as it is. The entries are read
/// back afterwards (in one statement). False at the first write the database refuses.
bool writeInIdOrder(const std::map<int, StockChange> &changes)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("UPDATE item_stock SET quantity = quantity + ? WHERE id = ?"));
    QList<ItemStock *> added;
    for (const auto &[id, change] : changes) {
        if (change.counted) {
            change.entry->setQuantity(change.count);
            if (!change.entry->dbSave()) {
                qCritical() << "Zalihe nisu azurirane id" << id << change.entry->lastError;
                return false;
            }
            continue;
        }
        if (change.delta == 0)
            continue;
        query.addBindValue(change.delta);
        query.addBindValue(id);
        if (!query.exec()) {
            qCritical() << "Zalihe nisu azurirane id" << id << query.lastError().text();
            return false;
        }
        added << change.entry;
    }
    ItemStockModel::reread(added);
    return true;
}
} // namespace

bool PosCore::updateStock(Document *document, QList<ItemStock *> *createdEntries)
{
    if (!document)
        return true;
    const DocumentType *type = document->documentType();
    if (!type) {
        qCritical() << objectName() << "Nepoznata vrsta dokumenta, ne mogu se azurirati zalihe";
        return true;
    }
    const int stock = type->stock();
    if (stock == 0) {
        qDebug() << objectName() << "Dokument ne utice na zalihe" << document->id();
        return true;
    }
    ItemStockModel *shared = ItemStockModel::instance();
    // Stored entries by id, each changed once whatever the number of its lines; new
    // entries, made for lines without one, in the order they were made.
    std::map<int, StockChange> stored;
    QList<ItemStock *> created;
    for (Record *row : qAsConst(document->documentItemModel->rows)) {
        auto *line = static_cast<DocumentItem *>(row);
        const Item *item = line->item();
        if (!isStockGoods(item))
            continue;
        ItemStock *entry = nullptr;
        if (line->itemStockId() != 0) {
            entry = static_cast<ItemStock *>(shared->map.value(line->itemStockId()));
            if (!entry) {
                qWarning() << objectName() << "Id zaliha postavljen ali ne postoji ucitan zapis u modelu "
                           << line->itemStockId();
                continue;
            }
        } else {
            // A new shop has no entries yet: routine, and nothing the cashier can do about it.
            qWarning() << objectName() << "Dokument utice na zalihe ali nije postavljen id zaliha za " << item->name();
            entry = new ItemStock;
            // The point of sale's own store: the shared model holds every store.
            entry->setSubjectId(storeId());
            entry->setItemId(item->id());
            entry->setQuantity(0);
            shared->add(entry, false);
            created << entry;
            if (createdEntries)
                *createdEntries << entry;
        }
        const double quantity = line->quantity();
        if (stock != 1 && stock != -1 && stock != 2 && stock != -2) {
            qCritical() << objectName() << "Nepoznata vrijednost za vrstu dokumenta stock = " << stock;
            continue;
        }
        if (created.contains(entry)) {
            if (stock == 1 || stock == -1)
                entry->setQuantity(entry->quantity() + stock * quantity);
            else
                entry->setQuantity((stock / 2) * quantity);
            continue;
        }
        StockChange &change = stored[entry->id()];
        change.entry = entry;
        if (stock == 1 || stock == -1) {
            change.delta += stock * quantity;
        } else {
            change.counted = true;
            change.count = (stock / 2) * quantity;
        }
    }
    // The database gives a new entry its id: under it the shared model finds the entry
    // again, as it finds every loaded one.
    for (ItemStock *entry : qAsConst(created)) {
        if (!entry->dbSave()) {
            qCritical() << objectName() << "Nova zaliha nije sacuvana" << entry->itemId() << entry->lastError;
            return false;
        }
        if (entry->id() != 0)
            shared->map.insert(entry->id(), entry);
    }
    return writeInIdOrder(stored);
}

bool PosCore::stockAvailable(Document *document)
{
    if (!document)
        return false;
    std::map<int, double> needed;
    for (Record *row : qAsConst(document->documentItemModel->rows)) {
        auto *line = static_cast<DocumentItem *>(row);
        const Item *item = line->item();
        if (!isStockGoods(item))
            continue;
        if (line->itemStockId() == 0) {
            qCritical() << objectName() << "Nisu ispravno postavljene zalihe za artikal " << item->name();
            return false;
        }
        needed[line->itemStockId()] += line->quantity();
    }
    ItemStockModel *shared = ItemStockModel::instance();
    for (const auto &[id, quantity] : needed) {
        const auto *entry = static_cast<ItemStock *>(shared->map.value(id));
        if (!entry) {
            qCritical() << objectName() << "Nije pronadjen zapis zalihe id " << id;
            return false;
        }
        if (quantity > entry->quantity()) {
            qCritical() << objectName() << "Nema dovoljno zaliha id " << id << ", Potrebno: " << quantity
                        << ", Na stanju: " << entry->quantity();
            return false;
        }
    }
    return true;
}

void PosCore::refreshStock()
{
    Item item;
    item.setName(QStringLiteral("TestArtikal 1"));
    item.setPrice(1.0);
    Subject store;
    store.setName(QStringLiteral("Test magacin"));
    auto *entry = new ItemStock;
    entry->setItemId(item.id());
    entry->setSubjectId(store.id());
    entry->setQuantity(10);
    entry->insert(QStringLiteral("price"), 1);
    m_remoteStockModel->setStockList({ entry });
}
