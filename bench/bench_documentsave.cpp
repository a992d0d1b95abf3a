// What saving a whole document costs: a document of 50 lines, 3 payments and 6
// installments is saved new (one transaction inserting every row), then every line is
// changed and it is saved again (one transaction updating them), against the same rows
// written by statements prepared once on a plain QSqlQuery, each side in one transaction,
// on SQLite and (when scripts/test.sh's server variables are set) on MariaDB. Rounds of
// the two sides alternate, so a busy disk or server weighs on both alike. Debug lines are
// switched off, as a program logging at info level runs, and the rest dropped. Prints the
// figures; not a test.
#include "benchsetup.h"
#include "documentdatabase.h"
#include "core/systemclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

namespace {
constexpr int kLines = 50;
constexpr int kPayments = 3;
constexpr int kInstallments = 6;
const int kRounds = BenchSetup::sized(40, 2);

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Figures
{
    double plainInsert = 0;
    double documentInsert = 0;
    double plainUpdate = 0;
    double documentUpdate = 0;
    /// The same line updates through each line's own save, in one transaction.
    double linesUpdate = 0;
};

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

QDateTime due(int i)
{
    return QDateTime(QDate(2027, 1, 15), QTime(0, 0)).addMonths(i);
}

/// The same rows the document writes, through statements prepared once.
class PlainWriter
{
public:
    explicit PlainWriter(QSqlDatabase db)
        : m_db(db)
        , m_sqlite(db.driverName() == QLatin1String("QSQLITE"))
        , m_document(db)
        , m_line(db)
        , m_payment(db)
        , m_installment(db)
        , m_update(db)
    {
        m_document.prepare(QStringLiteral("INSERT INTO document (type_id, type, description, status, supplier_id, "
                                          "issue_date) VALUES (?, ?, ?, ?, ?, ?)"));
        m_line.prepare(QStringLiteral("INSERT INTO document_item (document_id, description, quantity, price, discount, "
                                      "discount_percent, tax_amount, total) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        m_payment.prepare(QStringLiteral("INSERT INTO payment (document_id, payment_type_id, type, price, received) "
                                         "VALUES (?, ?, ?, ?, ?)"));
        m_installment.prepare(QStringLiteral("INSERT INTO installment (document_id, due_date, amount) VALUES (?, ?, ?)"));
        m_update.prepare(QStringLiteral("UPDATE document_item SET quantity = ?, total = ? WHERE id = ?"));
    }

    QVariant dateTime(const QDateTime &at) const
    {
        // What the record binds: on SQLite the date-time as offset text.
        return m_sqlite ? QVariant(Record::isoDateTime(at)) : QVariant(at);
    }

    bool insert()
    {
        begin();
        bind(m_document, { 1, QStringLiteral("invoice"), QStringLiteral("Prodaja"), QStringLiteral("open"), 1,
                           dateTime(SystemClock::now()) });
        const int document = m_document.lastInsertId().toInt();
        m_lineIds.clear();
        for (int i = 0; i < kLines; ++i) {
            bind(m_line, { document, QStringLiteral("Stavka %1").arg(i), 1.0, 10.0, 0.0, 0.0, 0.0, 10.0 });
            m_lineIds << m_line.lastInsertId().toInt();
        }
        for (int i = 0; i < kPayments; ++i)
            bind(m_payment, { document, 1, 0, 500.0 / kPayments, 500.0 / kPayments });
        for (int i = 0; i < kInstallments; ++i)
            bind(m_installment, { document, dateTime(due(i)), 10.0 });
        return m_db.commit();
    }

    bool update()
    {
        begin();
        for (int id : qAsConst(m_lineIds))
            bind(m_update, { 2.0, 20.0, id });
        return m_db.commit();
    }

    void begin()
    {
        if (m_sqlite)
            QSqlQuery(m_db).exec(QStringLiteral("BEGIN IMMEDIATE"));
        else
            m_db.transaction();
    }

private:
    static void bind(QSqlQuery &query, const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            BenchSetup::fail("a plain statement failed: %s", qPrintable(query.lastError().text()));
    }

    QSqlDatabase m_db;
    bool m_sqlite;
    QSqlQuery m_document;
    QSqlQuery m_line;
    QSqlQuery m_payment;
    QSqlQuery m_installment;
    QSqlQuery m_update;
    QList<int> m_lineIds;
};

void fill(Document &document)
{
    document.setTypeId(1);
    document.setSupplierId(1);
    document.setStatus(QStringLiteral("open"));
    document.setDescription(QStringLiteral("Prodaja"));
    for (int i = 0; i < kLines; ++i)
        document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Stavka %1").arg(i), 1, 10));
    for (int i = 0; i < kPayments; ++i)
        document.documentPaymentModel->add(DocumentDatabase::payment(1, 500.0 / kPayments));
    for (int i = 0; i < kInstallments; ++i)
        document.installmentModel->add(DocumentDatabase::installment(due(i), 10));
}

Figures run(TestDatabase::Driver driver)
{
    Figures f;
    TestDatabase db(driver);
    if (!db.isValid()) {
        BenchSetup::fail("%s", qPrintable(db.unavailableReason()));
        return f;
    }
    BazaTestDatabase on(db);
    if (!DocumentDatabase::prepare()) {
        BenchSetup::fail("cannot prepare the database");
        return f;
    }
    // Both sides write through the connection the document saves on; every commit
    // reaching the disk would swamp what the two do differently.
    QSqlDatabase c = Baza::instance()->threadConnection();
    if (c.driverName() == QLatin1String("QSQLITE"))
        QSqlQuery(c).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    PlainWriter plain(c);
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        timer.start();
        plain.insert();
        f.plainInsert += seconds(timer);
        timer.start();
        plain.update();
        f.plainUpdate += seconds(timer);

        Document document;
        fill(document);
        timer.start();
        if (!document.dbSave())
            BenchSetup::fail("the document was not saved");
        f.documentInsert += seconds(timer);
        for (Record *row : qAsConst(document.documentItemModel->rows))
            static_cast<DocumentItem *>(row)->setQuantity(2);
        timer.start();
        if (!document.dbSave())
            BenchSetup::fail("the changed document was not saved");
        f.documentUpdate += seconds(timer);

        for (Record *row : qAsConst(document.documentItemModel->rows))
            static_cast<DocumentItem *>(row)->setQuantity(3);
        timer.start();
        plain.begin();
        for (Record *row : qAsConst(document.documentItemModel->rows))
            row->dbSave();
        c.commit();
        f.linesUpdate += seconds(timer);
    }
    return f;
}

void print(const char *driver, const Figures &f)
{
    if (f.plainInsert <= 0)
        return;
    std::printf("%-8s insert: plain %.1f ms, Document::dbSave %.1f ms, ratio %.2f\n", driver,
                f.plainInsert * 1000 / kRounds, f.documentInsert * 1000 / kRounds, f.documentInsert / f.plainInsert);
    std::printf("%-8s update: plain %.1f ms, Document::dbSave %.1f ms, ratio %.2f (the lines' own saves alone "
                "%.1f ms)\n",
                driver, f.plainUpdate * 1000 / kRounds, f.documentUpdate * 1000 / kRounds, f.documentUpdate / f.plainUpdate,
                f.linesUpdate * 1000 / kRounds);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    {
        // The shared models (types, ways of paying) are read from a database of their own.
        if (!DocumentDatabase::loadSharedModels()) {
            std::fprintf(stderr, "cannot load the shared models\n");
            return 1;
        }
    }
    qInstallMessageHandler(dropMessages);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::printf("%d lines, %d payments, %d installments; %d saves each, per save\n", kLines, kPayments, kInstallments,
                kRounds);
    print("sqlite", run(TestDatabase::SQLite));
    if (TestDatabase::mariaDbConfigured())
        print("mariadb", run(TestDatabase::MariaDB));
    else
        std::printf("mariadb  skipped: run with scripts/test.sh's KELVORA_TEST_MYSQL_* variables set\n");
    SyncTables::dropMysqlSchema();
    return BenchSetup::exitStatus();
}
