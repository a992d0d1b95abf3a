// What storing a POS receipt costs: Receipt::savea of a receipt of 500 lines, each with one
// discount row, and a payment, against the same rows written with statements prepared once
// on a plain QSqlQuery in one transaction, on SQLite and (when scripts/test.sh's server
// variables are set) on MariaDB. Rounds of the two sides alternate. Debug lines are
// formatted as in the program and then dropped. Prints the figures; not a test.
#include "benchsetup.h"
#include "documentdatabase.h"
#include "fiscal/framework/receipt.h"
#include "fiscal/framework/receiptitemsmodel.h"
#include "db/sqlperiod.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/discount.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <ctime>

namespace {
constexpr int kLines = 500;
/// BENCH_SMALLEST=1 runs one round only, to see that the benchmark starts.
const int kRounds = BenchSetup::sized(8, 1);
/// The catalogue's items start above those of the shipped database.
constexpr int kFirstItem = 1000;
/// A set-up that failed makes the program end with a failure.
bool setUpFailed = false;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

bool seed()
{
    // Tax 1 is the shipped database's own.
    QStringList values;
    for (int id = kFirstItem; id < kFirstItem + kLines; ++id)
        values << QStringLiteral("(%1, 1, 'Artikal %1', %2, 1, %1)").arg(id).arg(1 + id % 97 / 10.0);
    if (!BazaTestDatabase::exec(QStringLiteral("INSERT INTO item (id, type_id, name, price, tax_id, fiscal_id) VALUES ")
                                + values.join(',')))
        return false;
    TaxModel::instance()->load();
    ItemModel::instance()->loadTable();
    return ItemModel::instance()->map.size() >= kLines;
}

void fill(Receipt &receipt)
{
    Discount off;
    off.setId(1);
    off.setName(QStringLiteral("Akcija"));
    off.setPercent(10);
    off.setApply(Discount::OnBase);
    QList<ReceiptItem> &lines = receipt.items()->items;
    for (int id = kFirstItem; id < kFirstItem + kLines; ++id) {
        ReceiptItem line;
        line.loadItem(id);
        line.setQuantity(2);
        line.applyDiscount(&off);
        lines << line;
    }
    Payment cash;
    cash.paymentType = static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(1));
    receipt.appendPayment(cash);
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The thread's own processor time: on a shared machine the wall time also holds the waits
// for a processor that other programs took.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

/// The receipt's rows written by hand: document, lines, their discount rows, the payment.
/// Kept out of line so that a profiler can measure it on its own.
Q_NEVER_INLINE bool plainSave(QSqlDatabase &db, Receipt &receipt, QSqlQuery &document, QSqlQuery &line, QSqlQuery &discount,
               QSqlQuery &payment)
{
    if (!db.transaction())
        return false;
    // Bound as the receipt binds its issue time.
    const QVariant now = SqlPeriod::boundValue(db.driver(), QDateTime::currentDateTime());
    for (int i = 0; i < 4; ++i)
        document.bindValue(i, now);
    document.bindValue(4, QStringLiteral("invoice"));
    document.bindValue(5, QStringLiteral("open"));
    if (!document.exec())
        return false;
    const int documentId = document.lastInsertId().toInt();
    for (ReceiptItem &l : receipt.items()->items) {
        line.bindValue(0, documentId);
        line.bindValue(1, l.itemId);
        line.bindValue(2, l.name());
        line.bindValue(3, l.quantity());
        line.bindValue(4, l.price());
        line.bindValue(5, l.storedDiscount());
        line.bindValue(6, l.taxId);
        line.bindValue(7, l.taxPercent);
        line.bindValue(8, l.taxValue());
        if (!line.exec())
            return false;
        discount.bindValue(0, line.lastInsertId());
        discount.bindValue(1, 1);
        discount.bindValue(2, QStringLiteral("Akcija"));
        discount.bindValue(3, 10);
        discount.bindValue(4, -l.discount());
        discount.bindValue(5, 1);
        if (!discount.exec())
            return false;
    }
    payment.bindValue(0, documentId);
    payment.bindValue(1, 1);
    payment.bindValue(2, 0);
    payment.bindValue(3, receipt.totalSum());
    payment.bindValue(4, receipt.totalSum());
    return payment.exec() && db.commit();
}

struct Figures
{
    double plain = 0;
    double receipt = 0;
    double plainCpu = 0;
    double receiptCpu = 0;
    int failures = 0;
};

Figures run(TestDatabase::Driver driver)
{
    Figures f;
    TestDatabase db(driver);
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.unavailableReason()));
        setUpFailed = true;
        return f;
    }
    BazaTestDatabase on(db);
    if (!DocumentDatabase::prepare() || !seed()) {
        std::fprintf(stderr, "cannot prepare the database\n");
        setUpFailed = true;
        return f;
    }
    QSqlDatabase c = on.connection();
    if (c.driverName() == QLatin1String("QSQLITE"))
        BazaTestDatabase::exec(QStringLiteral("PRAGMA synchronous = OFF"));
    QSqlQuery document(c);
    document.prepare(QStringLiteral("INSERT INTO document (issue_date, receipt_date, due_date, payment_date, type, "
                                    "status) VALUES (?, ?, ?, ?, ?, ?)"));
    QSqlQuery line(c);
    line.prepare(QStringLiteral("INSERT INTO document_item (document_id, item_id, description, quantity, price, "
                                "discount, tax_id, tax_percent, tax_amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery discount(c);
    discount.prepare(QStringLiteral("INSERT INTO document_item_discount (document_item_id, discount_id, name, percent, "
                                    "amount, apply) VALUES (?, ?, ?, ?, ?, ?)"));
    QSqlQuery payment(c);
    payment.prepare(QStringLiteral("INSERT INTO payment (document_id, payment_type_id, type, received, price) "
                                   "VALUES (?, ?, ?, ?, ?)"));
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        Receipt plain;
        fill(plain);
        double cpu = threadSeconds();
        timer.start();
        if (!plainSave(c, plain, document, line, discount, payment)) {
            ++f.failures;
            std::fprintf(stderr, "plain save failed: %s %s %s %s\n", qPrintable(document.lastError().text()),
                         qPrintable(line.lastError().text()), qPrintable(discount.lastError().text()),
                         qPrintable(payment.lastError().text()));
            c.rollback();
        }
        f.plain += seconds(timer);
        f.plainCpu += threadSeconds() - cpu;

        Receipt receipt;
        fill(receipt);
        cpu = threadSeconds();
        timer.start();
        if (!receipt.savea())
            ++f.failures;
        f.receipt += seconds(timer);
        f.receiptCpu += threadSeconds() - cpu;
    }
    return f;
}

void print(const char *driver, const Figures &f)
{
    if (f.plain <= 0)
        return;
    std::printf("%-8s plain %.3f s, Receipt::savea %.3f s, ratio %.2f (processor time %.3f s, %.3f s, ratio %.2f)%s\n",
                driver, f.plain, f.receipt, f.receipt / f.plain, f.plainCpu, f.receiptCpu, f.receiptCpu / f.plainCpu,
                f.failures ? " (some saves failed)" : "");
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", qgetenv("BENCH_DEBUG").isEmpty() ? "*.debug=true" : "*.debug=false");
    qInstallMessageHandler(dropMessages);
    std::printf("%d rounds of a receipt of %d lines with one discount row each\n", kRounds, kLines);
    {
        // The shared models load from a database of their own, seeded alike.
        TestDatabase first(TestDatabase::SQLite);
        BazaTestDatabase on(first);
        DocumentDatabase::prepare();
        PaymentTypeModel::instance();
    }
    print("sqlite", run(TestDatabase::SQLite));
    if (TestDatabase::mariaDbConfigured())
        print("mariadb", run(TestDatabase::MariaDB));
    else
        std::printf("mariadb  skipped: run with scripts/test.sh's KELVORA_TEST_MYSQL_* variables set\n");
    SyncTables::dropMysqlSchema();
    return setUpFailed ? 1 : 0;
}
