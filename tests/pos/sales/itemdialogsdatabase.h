#pragma once

#include "enginedatabase.h"
#include "trade/catalogue/itemmodel.h"

/// The engine tests' database with a few more catalogue items for the item dialogs: juices
/// whose names differ by blanks, full stops and a quote, a coffee with stock in two
/// stores (the installation's and the added second one), an inactive item and a category;
/// the shared item and stock models reloaded.
namespace ItemDialogsDatabase {

inline bool seed()
{
    const QStringList rows {
        "INSERT INTO item (id, type_id, tax_id, code, part_number, name, measure, price, status_id) VALUES "
        "(10, 1, 1, 'S10', 'PN-10', 'Sok od jabuke', 'kom', 2, 1), "
        "(11, 1, 1, 'S11', NULL, 'Sok 1.5 l', 'kom', 2.5, 1), "
        "(12, 1, 2, 'S12', 'PN-12', 'Sok 15 l', 'kom', 4, 1), "
        "(13, 1, 2, 'S13', NULL, 'Jabuka sok', 'kom', 1, 1), "
        "(14, 1, 1, 'S14', NULL, 'O''Neil sok', 'kom', 3, 1), "
        "(15, 1, 1, 'S15', NULL, 'Neaktivan sok', 'kom', 1, 0), "
        "(16, 0, 1, 'G1', NULL, 'Pica', 'kom', 0, 1)",
        "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (10, 2, 10, 5), (11, 3, 10, -1)",
    };
    return DocumentDatabase::execAll(rows);
}

/// `EngineDatabase::prepare` and the items above, loaded into the shared models.
inline bool prepare()
{
    if (!EngineDatabase::prepare() || !seed())
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    ItemModel::instance()->loadTable();
    ItemStockModel::instance()->load(0);
    return ItemModel::instance()->map.contains(14);
}

} // namespace ItemDialogsDatabase

/// The row's database of the item dialogs behind the manager.
#define ITEM_DIALOGS_DATABASE()                                                                                        \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(ItemDialogsDatabase::prepare())

#define ITEM_DIALOGS_SQLITE()                                                                                          \
    TestDatabase db(TestDatabase::SQLite);                                                                             \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(ItemDialogsDatabase::prepare())
