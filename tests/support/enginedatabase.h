#pragma once

#include "core/systemclock.h"
#include "documentdatabase.h"
#include "fiscal/framework/fiscalizer.h"
#include "pos/engine/poscore.h"
#include "shippeddatabase.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/documentitem.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/reports/reportmodel.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

/// The database of the engine tests, on either driver, as the program makes it: the schema,
/// the shipped `pos` scenario with its defaults and the updater's migrations (company 1,
/// store 2, document types 1 to 14, ways of paying 1 to 6 and a payment terminal, taxes 1 to
/// 3, report templates 1 to 5, the accounts and the first shift), with the rows of `addedRows()` on top. Every
/// test database is made alike, so the shared models, loaded from the first one, hold the
/// same ids everywhere.
namespace EngineDatabase {

/// The installation's company and the store its configuration sells from ("ID Preduzeca",
/// "ID Magacina").
constexpr int kCompanyId = 1;
constexpr int kStoreId = 2;
/// The customer the tests add.
constexpr int kCustomerId = 6;
/// Ways of paying the installation ships: cash, bank transfer and card (the card's
/// terminal is the installation's one).
constexpr int kCash = 1;
constexpr int kTransfer = 2;
constexpr int kCard = 3;
constexpr int kTerminalId = 1;

/// Today in the tests: the clock is fixed at this moment.
inline QDateTime now()
{
    return QDateTime(QDate(2026, 12, 17), QTime(10, 0));
}

/// Runs `rows` on the manager's connection; false at the first that fails.
inline bool execAll(const QStringList &rows)
{
    for (const QString &row : rows) {
        if (!BazaTestDatabase::exec(row))
            return false;
    }
    return true;
}

/// `moment` as the program writes it into a date-time column of the current database, as
/// an SQL literal: offset text on SQLite, a local date-time on MariaDB.
inline QString written(const QDateTime &moment)
{
    return QStringLiteral("'%1'").arg(BazaTestDatabase::isSqlite()
                                          ? Record::isoDateTime(moment)
                                          : moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

/// The rows the engine tests add to the installation, none of them seeded: what the
/// installer asks and a test answers (the company's tax number), what the back office
/// sends an installation (the store's code, an exemption, a country, a city, a way of
/// delivery, a second store and a customer), the catalogue (two stock goods and a service)
/// and stock in the installation's store. The first shift is moved to the tests' morning,
/// as the scenario starts it at the moment of installing.
inline QStringList addedRows()
{
    return {
        QStringLiteral("UPDATE subject SET code = 'F5' WHERE id = 1"),
        QStringLiteral("UPDATE subject SET code = 'MP2' WHERE id = 2"),
        QStringLiteral("UPDATE shift SET start = %1 WHERE id = 1").arg(written(now().addSecs(-3 * 3600))),
        QStringLiteral("INSERT INTO tax_exempt (id, code, name) VALUES (3, 'VAT_EX', 'Clan 25')"),
        QStringLiteral("INSERT INTO country (id, name, iso_alpha_2, iso_alpha_3) VALUES (1, 'Crna Gora', 'ME', 'MNE')"),
        QStringLiteral("INSERT INTO city (id, country_id, name) VALUES (1, 1, 'Podgorica')"),
        QStringLiteral("INSERT INTO delivery_type (id, name) VALUES (1, 'Kurir')"),
        QStringLiteral("INSERT INTO subject (id, name, code, type_id) VALUES (3, 'Magacin Sjever', 'MP3', 1), "
                       "(6, 'Petar Petrovic', 'P6', 2)"),
        QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, fiscal_name) "
                       "VALUES (1, 1, 1, 'K1', 'Kafa', 'kom', 3.5, 17, 'Kafa'), "
                       "(2, 1, 2, 'V1', 'Voda', 'kom', 3, 18, 'Voda'), "
                       "(3, 2, 1, 'U1', 'Usluga', 'h', 10, 19, 'Usluga')"),
        QStringLiteral(
            "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 2, 1, 10), (2, 2, 2, 20)"),
    };
}

/// The test database behind the manager made ready, with the fiscal day and stock models
/// reloaded from it; false (logged) when it cannot be.
inline bool prepare()
{
    LogCapture quiet;
    quiet.setQuiet(true);
    if (!ShippedDatabase::prepare(QStringLiteral("pos")) || !execAll(addedRows()))
        return false;
    FiscalClosureModel::instance()->load();
    ItemStockModel::instance()->load(0);
    return true;
}

/// Loads the shared models from a database of their own, made like every later one.
inline bool loadSharedModels()
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!prepare())
        return false;
    LogCapture quiet;
    quiet.setQuiet(true);
    User::one = static_cast<User *>(UserModel::instance()->map.value(1));
    return DocumentTypeModel::instance()->rowCount() == 12 && ReportModel::instance()->rowCount() == 5
        && ItemModel::instance()->rowCount() == 3 && TaxModel::instance()->rowCount() == 3 && User::one
        && SubjectModel::instance()->rowCount() == 4 && PaymentTypeModel::instance()->rowCount() == 6
        && Shift::instance()->id() == 1;
}

/// For a test program's initTestCase: the clock fixed at `now()`, the shared models loaded.
inline bool startTestProgram()
{
    SystemClock::setFixed(now());
    return loadSharedModels();
}

/// Sets `core` up as the installation's configuration sets its engine: it sells from the
/// store for the company.
inline void configure(PosCore &core)
{
    core.setStoreId(kStoreId);
    core.setCompanyId(kCompanyId);
}

/// Opens today's fiscal period as the deposit would, on the current database.
inline bool openToday()
{
    return BazaTestDatabase::exec(
               QStringLiteral("INSERT INTO fiscal_closure (id, started_at, deposit, total) VALUES (1, %1, 0, 0)")
                   .arg(written(now().addSecs(-3600))))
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

/// A new sale of `typeId`, never saved: 2 coffees from entry 1 and a water from entry 2
/// (10.00), paid 6.00 in cash and 4.00 by card.
inline std::unique_ptr<Document> newSale(int typeId = 1, int customerId = 0)
{
    auto document = std::make_unique<Document>();
    document->init();
    document->setTypeId(typeId);
    document->setUserId(1);
    document->setSupplierId(kStoreId);
    if (customerId)
        document->setCustomerId(customerId);
    document->documentItemModel->add(line(1, 2, 1));
    document->documentItemModel->add(line(2, 1, 2));
    document->documentPaymentModel->add(DocumentDatabase::payment(kCash, 6));
    document->documentPaymentModel->add(DocumentDatabase::payment(kCard, 4));
    return document;
}

/// `newSale` saved open; null when it could not be saved.
inline std::unique_ptr<Document> openSale(int typeId = 1, int customerId = 0)
{
    auto document = newSale(typeId, customerId);
    if (!document->dbSave())
        return nullptr;
    return document;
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
