#pragma once

#include "core/job.h"
#include "core/systemclock.h"
#include "db/fiscal.h"
#include "documentdatabase.h"
#include "linesfixture.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/payments/documentpaymentmodel.h"

#include <QDir>
#include <QTemporaryDir>

/// Sales documents for the e-fiscal tests, on the document tests' installation
/// (DocumentDatabase): articles with tax from the shared catalogue, stored as rows too, and
/// sales saved with status "ok" as a completed sale leaves them.
namespace EfiFixture {

const QString kTin = QStringLiteral("02345678");
const QString kStore = QStringLiteral("bb123bb123");
const QString kDevice = QStringLiteral("cc123cc123");
const QString kSoftware = QStringLiteral("ss123ss123");

/// A line of `quantity` of article `itemId` priced from the catalogue; `discount` and
/// `discountPercent` are stored as they are, as a discount row leaves them.
inline DocumentItem *line(int itemId, double quantity, double discount = 0, double discountPercent = 0)
{
    DocumentItem *l = LinesFixture::line(itemId, quantity);
    if (discount != 0 || discountPercent != 0) {
        l->insert(QStringLiteral("discount"), discount);
        l->insert(QStringLiteral("discount_percent"), discountPercent);
    }
    return l;
}

/// A payment of `amount` in the installation's way of paying booked as `kind`.
inline DocumentPayment *payment(PaymentType::FiscalType kind, double amount)
{
    return DocumentDatabase::payment(DocumentDatabase::paymentTypeId(kind), amount);
}

/// Fills `document` as a completed sale of type `typeId` and number `number` in the
/// installation's store for company 5, issued now by the system's clock, paid in cash
/// (`paid` false: no payment), and saves it.
inline bool completeSale(Document &document, int typeId, int number, bool paid = true)
{
    document.setTypeId(typeId);
    document.setSupplierId(DocumentDatabase::kStoreId);
    document.setCompanyId(5);
    document.insert(QStringLiteral("number"), number);
    document.setIssueDate(SystemClock::now());
    if (paid)
        document.documentPaymentModel->add(payment(PaymentType::CASH, document.total()));
    document.setStatus(QStringLiteral("ok"));
    return document.dbSave();
}

/// A completed sale of one piece of article `itemId`.
inline bool oneLineSale(Document &document, int itemId, int typeId, int number)
{
    document.documentItemModel->add(line(itemId, 1));
    return completeSale(document, typeId, number);
}

/// Loads the document tests' shared models and the catalogue's (the installation's taxes,
/// which the articles take their rates from) from databases of their own, made like every
/// later one; for a test program's initTestCase.
inline bool loadSharedModels()
{
    if (!DocumentDatabase::loadSharedModels())
        return false;
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!DocumentDatabase::prepare())
        return false;
    LinesFixture::openModels();
    return TaxModel::instance()->rowCount() > 0;
}

/// Makes the database behind the manager the document tests' installation with the
/// articles of the shared catalogue stored, as the saved lines name them; false (logged)
/// when it cannot be.
inline bool prepare()
{
    return DocumentDatabase::prepare() && LinesFixture::storeArticles(ItemModel::instance()->map.keys());
}

/// Makes every save that gives a fiscal record a value in `column` ("code" by default) fail,
/// as a lost connection or a full disk would; `refuse` false takes that away. Either driver.
inline bool refuseFiscalCodes(bool refuse, const QString &column = QStringLiteral("code"))
{
    const bool mariadb = !BazaTestDatabase::isSqlite();
    for (const char *event : { "INSERT", "UPDATE" }) {
        const QString name = QStringLiteral("refuse_fiscal_%1_%2").arg(column, QLatin1String(event)).toLower();
        const QString sql = !refuse ? QStringLiteral("DROP TRIGGER %1").arg(name)
            : mariadb ? QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON fiscal FOR EACH ROW BEGIN IF NEW.%3 IS NOT "
                                       "NULL THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'; END IF; END")
                            .arg(name, QLatin1String(event), column)
                      : QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON fiscal WHEN NEW.%3 IS NOT NULL "
                                       "BEGIN SELECT RAISE(ABORT, 'odbijeno'); END")
                            .arg(name, QLatin1String(event), column);
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
}

/// The stored fiscal code and fiscal id of document `id`.
inline QVariantList storedFiscal(int id)
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT fiscal.code, document.fiscal_id FROM document LEFT JOIN "
                                                 "fiscal ON fiscal.id = document.id WHERE document.id = %1")
                                      .arg(id))
        .value(0);
}

/// The program's working folder moved into a folder of its own for one test, so the files
/// it keeps under "data/" start empty and go with the test.
struct WorkingFolder
{
    WorkingFolder() { QDir::setCurrent(folder.path()); }
    ~WorkingFolder() { QDir::setCurrent(previous); }
    const QString previous = QDir::currentPath();
    QTemporaryDir folder;
};

/// The "Fiskalizacija dokumenta" job a fiscalisation hands the job centre, held until the
/// test has read it.
struct FiscalisationJob
{
    FiscalisationJob()
    {
        watch = QObject::connect(JobCenter::instance(), &JobCenter::jobCreated, [this](Job *created) {
            if (created->name() == QLatin1String("Fiskalizacija dokumenta") && !job) {
                job = created;
                job->retain();
            }
        });
    }
    ~FiscalisationJob()
    {
        QObject::disconnect(watch);
        if (job)
            job->release();
    }
    Job *operator->() const { return job; }
    explicit operator bool() const { return job; }
    Job *job = nullptr;
    QMetaObject::Connection watch;
};

} // namespace EfiFixture

/// The e-fiscal tests' database of the row's "driver" behind the manager, prepared, as
/// `db` and `on`; skips a MariaDB row without a test server.
#define EFI_DATABASE()                                                                                                 \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(EfiFixture::prepare())

/// The same on SQLite alone.
#define EFI_SQLITE_DATABASE()                                                                                          \
    TestDatabase db(TestDatabase::SQLite);                                                                             \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(EfiFixture::prepare())
