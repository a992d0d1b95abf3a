#pragma once

#include "../documents/documentdatabase.h"
#include "core/systemclock.h"
#include "fiscal/framework/fiscalizer.h"
#include "pos/catalogue/itemmodel.h"
#include "pos/catalogue/taxmodel.h"
#include "pos/documents/documentitem.h"
#include "pos/engine/poscore.h"
#include "pos/partners/itemstockmodel.h"
#include "pos/reports/reportmodel.h"
#include "pos/users/shift.h"
#include "pos/users/user.h"
#include "pos/users/usermodel.h"
#include "preparedsqlite.h"

/// The database of the engine tests, on either driver: the program's schema with every
/// patch, seeded as an installation scenario seeds a point of sale (document types 1 to 14
/// and two more of unusual stock values, report templates 1 to 5, taxes, ways of paying, a
/// company and its store, a customer, a user and a shift) plus two stock goods and a
/// service with stock entries. Every test database is seeded alike, so the shared models,
/// loaded from the first one, hold the same ids everywhere.
namespace EngineDatabase {

inline QStringList tables()
{
    return DocumentDatabase::tables()
           + QStringList { "item_stock", "report", "user", "shift", "shift_user",
                           "item_graph", "item_barcode", "item_image", "subject_graph", "discount",
                           "object", "object_property", "object_connection", "file" };
}

/// Today in the tests: the clock is fixed at this moment.
inline QDateTime now()
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0));
}

inline bool seed()
{
    const QStringList rows {
        // id, name, type, customer, stock, item, payment, code, report, fiscal, sync, contact,
        // installment, price, note, active, exempt
        "INSERT INTO document_type (id, name, type, customer, stock, item, payment, code, report, fiscal, sync, "
        "contact, installment, price, note, active, exempt) VALUES "
        "(1, 'RAČUN', 'invoice', 0, -1, 1, 1, 1, 1, 3, 0, 0, 1, 0, NULL, 1, 0), "
        "(2, 'RAČUN BEZ PDV-A', 'invoice', 1, -1, 1, 1, 1, 2, 3, 0, 0, 1, 0, NULL, 1, 3), "
        "(3, 'POVRAT OD KUPCA', 'invoice', 0, 1, 1, -1, 3, 3, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(4, 'PREDRAČUN', 'estimate', 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(5, 'SPISAK ARTIKALA', 'list', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(6, 'PROBA', 'trial', 0, -1, 1, 0, 6, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(7, 'PROBNA REALIZACIJA', 'trial', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(8, 'POPIS', 'inventory', 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(9, 'DEPOZIT', 'deposit', 0, 0, 0, 1, 9, 0, 1, 0, 0, 0, 0, NULL, 1, 0), "
        "(10, 'KRAJ DANA', 'withdraw', 0, 0, 0, 1, 10, 0, 2, 0, 0, 0, 0, NULL, 1, 0), "
        "(11, 'NARUDŽBA', 'order', 0, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(12, 'AVANSNI RAČUN', 'invoice', 0, -1, 1, 1, 12, 0, 3, 0, 0, 0, 0, NULL, 1, 0), "
        "(13, 'ZBIRNI RAČUN', 'invoice', 0, 0, 1, 1, 13, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(14, 'KOREKTIVNI RAČUN', 'invoice', 0, -1, 1, 1, 14, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(15, 'OTPIS', 'trial', 0, -2, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0), "
        "(16, 'NEPOZNATO', 'trial', 0, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 1, 0)",
        "INSERT INTO report (id, type, code, name, path) VALUES "
        "(1, 'lime', 'invoice', 'Racun', '/data/report/invoice.lrxml'), "
        "(2, 'lime', 'invoice-tax-free', 'Racun bez PDV', '/data/report/invoice-tax-free.lrxml'), "
        "(3, 'lime', 'return', 'Povrat', '/data/report/return.lrxml'), "
        "(4, 'lime', 'installment', 'Rate', '/data/report/installment.lrxml'), "
        "(5, 'lime', 'warranty', 'Garancija', '/data/report/warranty.lrxml')",
        "INSERT INTO tax (id, name, percent, tax_group) VALUES (1, 'PDV 21%', 21, 0), (2, 'PDV 7%', 7, 1)",
        "INSERT INTO country (id, name, iso_alpha_2, iso_alpha_3) VALUES (1, 'Crna Gora', 'ME', 'MNE')",
        "INSERT INTO city (id, country_id, name) VALUES (1, 1, 'Podgorica')",
        "INSERT INTO subject (id, name, code, type_id) VALUES (1, 'Prodavnica Centar', 'MP1', 1), "
        "(2, 'Magacin Sjever', 'MP2', 1), (5, 'Kelvora d.o.o.', 'F5', 1), (6, 'Petar Petrovic', 'P6', 2)",
        "INSERT INTO payment_type (id, name, active, fiscal_id, terminal, reference, guarantor, installment, client, "
        "contact) VALUES (1, 'Gotovina', 1, 0, 0, 0, 0, 0, 0, 0), (3, 'Kartica', 1, 3, 0, 0, 0, 0, 0, 0)",
        "INSERT INTO tax_exempt (id, code, name) VALUES (3, 'VAT_EX', 'Clan 25')",
        "INSERT INTO delivery_type (id, name) VALUES (1, 'Kurir')",
        "INSERT INTO user (id, name, username, password_hash) VALUES (1, 'Marko Markovic', 'marko', "
        "'00000000000000000000000000000000')",
        "INSERT INTO shift (id, user_id, start) VALUES (1, 1, '2026-12-17 07:00:00')",
        "INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, fiscal_name) VALUES "
        "(1, 1, 1, 'K1', 'Kafa', 'kom', 3.5, 17, 'Kafa'), (2, 1, 2, 'V1', 'Voda', 'kom', 3, 18, 'Voda'), "
        "(3, 2, 1, 'U1', 'Usluga', 'h', 10, 19, 'Usluga')",
        "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 1, 1, 10), (2, 1, 2, 20)",
    };
    return DocumentDatabase::execAll(rows);
}

/// The test database behind the manager made ready, with the fiscal day and stock models
/// reloaded from it; false (logged) when it cannot be.
inline bool prepare()
{
    LogCapture quiet;
    quiet.setQuiet(true);
    if (!PreparedSqlite::prepare(QStringLiteral("engine"), [] {
            return DocumentDatabase::patchSchema() && SyncTables::create(tables()) && seed();
        }))
        return false;
    FiscalClosureModel::instance()->load();
    ItemStockModel::instance()->load(0);
    return true;
}

/// Loads the shared models from a database of their own, seeded like every later one.
inline bool loadSharedModels()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!prepare())
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    User::one = static_cast<User *>(UserModel::instance()->map.value(1));
    return DocumentTypeModel::instance()->rowCount() == 16 && ReportModel::instance()->rowCount() == 5
           && ItemModel::instance()->rowCount() == 3 && TaxModel::instance()->rowCount() == 2 && User::one
           && SubjectModel::instance()->rowCount() == 4 && PaymentTypeModel::instance()->rowCount() == 2
           && Shift::instance()->id() == 1;
}

/// For a test program's initTestCase: the clock fixed at `now()`, the shared models loaded.
inline bool startTestProgram()
{
    SystemClock::setFixed(now());
    return loadSharedModels();
}

/// Opens today's fiscal period as the deposit would, on the current database.
inline bool openToday()
{
    return BazaTestDatabase::exec(
               QStringLiteral("INSERT INTO fiscal_closure (id, started_at, deposit, total) VALUES (1, '%1', 0, 0)")
                   .arg(now().addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
           && (FiscalClosureModel::instance()->load(), FiscalClosureModel::instance()->currentId() == 1);
}

/// A line of `quantity` of catalogue item `itemId` at its price, from stock entry `stockId`.
inline DocumentItem *line(int itemId, double quantity, int stockId = 0)
{
    auto *item = new DocumentItem;
    const auto *article = static_cast<Item *>(ItemModel::instance()->map.value(itemId));
    item->setItemId(itemId);
    item->setDescription(article ? article->name() : QStringLiteral("?"));
    item->insert(QStringLiteral("quantity"), quantity);
    item->setPrice(article ? article->price() : 1);
    item->insert(QStringLiteral("total"), quantity * (article ? article->price() : 1));
    if (stockId)
        item->setItemStockId(stockId);
    return item;
}

/// One value of the current database.
inline QVariant value(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0).value(0);
}

inline double quantity(int stockId)
{
    return value(QStringLiteral("SELECT quantity FROM item_stock WHERE id = %1").arg(stockId)).toDouble();
}

} // namespace EngineDatabase

/// Declares the row's test database behind the manager, prepared and seeded.
#define ENGINE_DATABASE()                                                                                              \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(EngineDatabase::prepare())

/// The same on SQLite alone, for what does not depend on the driver.
#define ENGINE_SQLITE()                                                                                                \
    TestDatabase db(TestDatabase::SQLite);                                                                             \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(EngineDatabase::prepare())
