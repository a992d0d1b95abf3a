// The period summaries and the sales overview's statements on one year of a three-store
// shop, on an SQLite file and (when the test MariaDB server of scripts/test.sh is
// configured) on MariaDB: about 300,000 documents (fiscal sales with some refunds, a
// deposit and a withdrawal a day and store, each with its fiscal record), 1,500,000 lines
// at two rates and two exemption codes, cash, card and transfer payments. The data is
// generated once per run (time printed). Then each model's `load` and each of the
// overview's three statements, bound as the overview binds them, for a day, a month and
// the year, one store and every store (median of BENCH_RUNS runs, 5 by default, taken in
// turns with the bare runs), against the same statements on bare tables that hold only the
// columns they read, with the indexes they need; the document browser's list per period, its statement against the
// one that summed every document's lines, and its plan; and the whole one-day refresh of
// the overview per table tab. Debug and info lines are off; BENCH_DRIVER=sqlite or
// mariadb runs one driver, BENCH_BROWSER_ONLY=1 leaves out the summaries' statements.
// Prints the figures and ratios; not a test.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "gui/columnwidths.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/salestotalsquery.h"
#include "trade/reports/cashflowmodel.h"
#include "trade/reports/paymentsummodel.h"
#include "trade/reports/taxsummodel.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
/// BENCH_SMALLEST=1 generates one day and runs each figure once, to see that the benchmark starts.
const bool kSmallest = BenchSetup::smallest();
const int kRuns = kSmallest ? 1 : qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
/// A set-up that failed makes the program end with a failure.
bool setUpFailed = false;
const int kSalesPerStoreDay = 270;
const int kLinesPerSale = 5;
const int kStores[] = { 1, 2, 7 };
/// The overview's split of its last refresh, from its debug line.
QString lastRefreshPhases;

/// Rows of one table written as multi-row INSERTs of literal values.
class Bulk
{
public:
    /// Rows that refer to those of `parent` flush it first: MariaDB checks the foreign
    /// keys at each statement.
    explicit Bulk(QString head, Bulk *parent = nullptr)
        : m_head(std::move(head))
        , m_parent(parent)
    {
    }
    ~Bulk() { flush(); }
    void add(const QString &row)
    {
        m_rows << row;
        if (m_rows.size() >= 400)
            flush();
    }
    void flush()
    {
        if (m_rows.isEmpty())
            return;
        if (m_parent)
            m_parent->flush();
        if (!BazaTestDatabase::exec(m_head + m_rows.join(QLatin1Char(',')))) {
            std::printf("insert failed: %s\n", qPrintable(m_head));
            setUpFailed = true;
        }
        m_rows.clear();
    }

private:
    QString m_head;
    Bulk *m_parent;
    QStringList m_rows;
};

QString storedDate(const QDateTime &at, bool sqlite)
{
    // SQLite keeps what the program writes, MariaDB its DATETIME.
    return QLatin1Char('\'') + (sqlite ? Record::isoDateTime(at) : at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        + QLatin1Char('\'');
}

bool generate(bool sqlite)
{
    if (!BazaTestDatabase::exec(QStringLiteral("INSERT INTO subject (id, name, code, type_id) VALUES (7, "
                                               "'Prodavnica Jug', 'MP7', 1)"))

        || !BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO tax_exempt (id, code, name) VALUES (4, 'VAT_EX2', 'Clan 26')")))
        return false;
    QSqlDatabase db = BazaTestDatabase::connection();
    db.transaction();
    int documentId = 0;
    int fiscalId = 0;
    {
        Bulk documents(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, supplier_id, "
                                      "fiscal_id, remote_id) VALUES "));
        Bulk lines(QStringLiteral("INSERT INTO document_item (document_id, item_id, description, quantity, price, "
                                  "discount, total, tax_id, tax_amount, tax_exempt_id) VALUES "),
                   &documents);
        Bulk payments(QStringLiteral("INSERT INTO payment (document_id, payment_type_id, type, price) VALUES "),
                      &documents);
        Bulk fiscals(QStringLiteral("INSERT INTO fiscal (id, document_id, amount, code) VALUES "), &documents);
        const char *names[] = { "'Kafa'", "'Voda'", "'Usluga'" };
        // BENCH_DAYS=n generates n days around the day measured (15 June) only, enough to
        // look at the one-day refresh without waiting for the year.
        const int asked = kSmallest ? 1 : qEnvironmentVariableIntValue("BENCH_DAYS");
        const int days = qBound(1, asked > 0 ? asked : 365, 365);
        const QDate first = days < 365 ? QDate(2026, 6, 15).addDays(-days / 2) : QDate(2026, 1, 1);
        for (int dayIndex = 0; dayIndex < days; ++dayIndex) {
            const QDate date = first.addDays(dayIndex);
            for (int store : kStores) {
                const auto document
                    = [&](int type, const QDateTime &at, const QString &status, bool fiscalised, bool synced) {
                          ++documentId;
                          documents.add(QStringLiteral("(%1, 'invoice', %2, %3, '%4', %5, %6, %7)")
                                            .arg(documentId)
                                            .arg(type)
                                            .arg(storedDate(at, sqlite), status)
                                            .arg(store)
                                            .arg(fiscalised ? QString::number(documentId) : QStringLiteral("NULL"),
                                                 synced ? QString::number(documentId) : QStringLiteral("NULL")));
                      };
                const auto fiscal = [&](double amount) {
                    ++fiscalId;
                    fiscals.add(QStringLiteral("(%1, %2, %3, 'F%1')").arg(fiscalId).arg(documentId).arg(amount));
                };
                document(9, QDateTime(date, QTime(7, 0)), QStringLiteral("ok"), true, true);
                fiscal(100);
                for (int k = 0; k < kSalesPerStoreDay; ++k) {
                    const int n = documentId + k;
                    const bool refund = n % 20 == 0;
                    const QDateTime at(date, QTime(8, 0).addSecs(k * 160));
                    document(1, at, n % 100 == 0 ? QStringLiteral("open") : QStringLiteral("ok"), n % 50 != 0,
                             n % 10 != 0);
                    double total = 0;
                    for (int l = 0; l < kLinesPerSale; ++l) {
                        const int item = (n + l) % 3;
                        const double quantity = (refund ? -1 : 1) * (1 + (n + l) % 3);
                        const double price = 1.5 + item;
                        const double discount = (n + l) % 4 == 0 ? 0.1 : 0;
                        const double amount = quantity * price - discount;
                        const bool exempt = (n + l) % 10 == 0;
                        const int tax = (n + l) % 2 ? 1 : 2;
                        const double taxAmount = exempt ? 0 : amount * (tax == 1 ? 21 : 7) / (tax == 1 ? 121 : 107);
                        total += amount;
                        lines.add(QStringLiteral("(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                                      .arg(documentId)
                                      .arg(item + 1)
                                      .arg(QLatin1String(names[item]))
                                      .arg(quantity)
                                      .arg(price)
                                      .arg(discount)
                                      .arg(amount)
                                      .arg(tax)
                                      .arg(QString::number(taxAmount, 'f', 2),
                                           exempt ? QString::number(3 + n % 2) : QStringLiteral("NULL")));
                    }
                    // Cash, card and bank transfer: ways of paying the installation ships.
                    const int way = n % 10 < 6 ? EngineDatabase::kCash
                                               : (n % 10 < 9 ? EngineDatabase::kCard : EngineDatabase::kTransfer);
                    payments.add(QStringLiteral("(%1, %2, 0, %3)").arg(documentId).arg(way).arg(total, 0, 'f', 2));
                    fiscal(total);
                }
                document(10, QDateTime(date, QTime(20, 0)), QStringLiteral("ok"), true, true);
                fiscal(80);
            }
        }
    }
    return db.commit();
}

/// The bare tables: only the columns the statements read, with the indexes they need.
bool bareTables()
{
    const QStringList statements {
        "CREATE TABLE bare_document AS SELECT id, type_id, issue_date, supplier_id, status, fiscal_id, remote_id "
        "FROM document",
        "CREATE UNIQUE INDEX bare_document_id ON bare_document (id)",
        "CREATE INDEX bare_document_period ON bare_document (issue_date, status, supplier_id, type_id)",
        "CREATE TABLE bare_document_item AS SELECT document_id, item_id, description, quantity, price, discount, "
        "total, tax_id, tax_amount, tax_exempt_id FROM document_item",
        "CREATE INDEX bare_document_item_document ON bare_document_item (document_id)",
        "CREATE TABLE bare_payment AS SELECT document_id, payment_type_id, price FROM payment",
        "CREATE INDEX bare_payment_document ON bare_payment (document_id)",
        "CREATE TABLE bare_fiscal AS SELECT id, document_id, amount, code FROM fiscal",
        "CREATE UNIQUE INDEX bare_fiscal_id ON bare_fiscal (id)",
        "CREATE INDEX bare_fiscal_document ON bare_fiscal (document_id)",
    };
    for (const QString &sql : statements) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    if (BazaTestDatabase::isSqlite())
        return BazaTestDatabase::exec(QStringLiteral("ANALYZE"));
    for (const char *table : { "document", "document_item", "payment", "fiscal", "bare_document", "bare_document_item",
                               "bare_payment", "bare_fiscal" })
        BazaTestDatabase::rows(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
    return true;
}

QString onBareTables(QString sql)
{
    sql.replace(QRegularExpression(QStringLiteral("\\bdocument_item di\\b")), QStringLiteral("bare_document_item di"));
    sql.replace(QRegularExpression(QStringLiteral("\\bdocument d\\b")), QStringLiteral("bare_document d"));
    sql.replace(QRegularExpression(QStringLiteral("\\bpayment p\\b")), QStringLiteral("bare_payment p"));
    sql.replace(QRegularExpression(QStringLiteral("\\bfiscal f\\b")), QStringLiteral("bare_fiscal f"));
    return sql;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Median ms of `run`, after one warm-up.
double timed(const std::function<void()> &run)
{
    run();
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

/// Median ms of `first` and of `second` after one warm-up of each, their runs taken in
/// turns so that a change of the shared machine's load falls on both.
std::pair<double, double> timedInTurns(const std::function<void()> &first, const std::function<void()> &second)
{
    first();
    second();
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        first();
        firstTimes.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        second();
        secondTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    return { median(firstTimes), median(secondTimes) };
}

/// A statement run the way the overview and the models run theirs: bound, executed and
/// handed to a query model.
class BoundStatement
{
public:
    explicit BoundStatement(const QString &sql)
        : m_query(QSqlDatabase {})
    {
        if (!m_query.prepare(sql))
            std::printf("    prepare failed: %s\n", qPrintable(m_query.lastError().text()));
    }
    void run(const QDateTime &start, const QDateTime &end, int homeId)
    {
        PeriodSumModel::bindPeriod(m_query, start, end, homeId);
        if (!m_query.exec())
            std::printf("    failed: %s\n", qPrintable(m_query.lastError().text()));
        m_model.setQuery(m_query);
        m_model.rowCount();
    }

private:
    SqlQuery m_query;
    QSqlQueryModel m_model;
};

struct Period
{
    const char *name;
    QDateTime start;
    QDateTime end;
};

/// The browser's statement as it was before it limited the sums to the period: every
/// document's lines summed in a joined table, then the documents filtered by date.
QString withWholeSum()
{
    return QStringLiteral(
        "SELECT d.id ID, dt.name Dokument, d.issue_date Datum, d.remote_id ServerID, c.name as Klijent, d.description "
        "Opis, d.status Status, d.fiscal_id FiskalID, d.code Sifra, t.total Ukupno FROM document d LEFT JOIN  (select "
        "document_id, sum(total) as total from document_item GROUP BY document_id) t  ON d.id = t.document_id LEFT "
        "JOIN subject c on c.id = d.customer_id LEFT JOIN document_type dt on dt.id = d.type_id WHERE 1=1 AND d.type "
        "LIKE :pType AND (d.customer_id = :pCustomer OR :pCustomer IS NULL) AND (d.supplier_id = :pSupplier OR "
        ":pSupplier IS NULL) AND (d.issue_date < :dtEnd OR :dtEnd IS NULL) AND (d.issue_date >= :dtStart OR :dtStart "
        "IS NULL) AND (t.total >= :priceMin OR :priceMin = 0 OR :priceMin IS NULL) AND (t.total <= :priceMax OR "
        ":priceMax = 0 OR :priceMax IS NULL) AND (:pFiscal = 0 OR (:pFiscal = 1 AND d.fiscal_id IS NOT NULL AND "
        "d.fiscal_id <> 0) OR (:pFiscal = 2 AND (d.fiscal_id IS NULL OR d.fiscal_id = 0))) ORDER BY d.issue_date desc, "
        "d.id");
}

/// The browser's statement bound as `list` ran it, every row fetched, in ms.
double browseTime(const QString &sql, const QSqlQueryModel *list)
{
    SqlQuery query(QSqlDatabase {});
    query.prepare(sql);
    const QMap<QString, QVariant> bound = list->query().boundValues();
    QSqlQueryModel model;
    return timed([&] {
        for (auto value = bound.cbegin(); value != bound.cend(); ++value)
            query.bindValue(value.key(), value.value());
        if (!query.exec())
            std::printf("    failed: %s\n", qPrintable(query.lastError().text()));
        model.setQuery(query);
        while (model.canFetchMore())
            model.fetchMore();
    });
}

/// The document browser (the overview's "Dokumenti" tab) listing each period, its
/// statement against the whole-sum one, then its plan for the first period.
void browserTimes(const Period *periods, int count)
{
    QWidget owner;
    DocumentSearchForm form(&owner);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(
        form.findChild<QTableView *>(QStringLiteral("tableView"))->model());
    auto *list = qobject_cast<QSqlQueryModel *>(proxy->sourceModel());
    std::printf("  %-22s %-6s %10s %10s %10s %7s\n", "document browser", "period", "list ms", "stmt ms",
                "whole ms", "ratio");
    for (int i = 0; i < count; ++i) {
        const Period &period = periods[i];
        const double time = timed([&] {
            form.filterDate(period.start, period.end);
            while (list->canFetchMore())
                list->fetchMore();
        });
        const double statement = browseTime(list->query().lastQuery(), list);
        const double whole = browseTime(withWholeSum(), list);
        std::printf("  %-22s %-6s %10.2f %10.2f %10.2f %7.2f   (%d rows)\n", "", period.name, time, statement, whole,
                    whole > 0 ? statement / whole : 0, list->rowCount());
    }
    form.filterDate(periods[0].start, periods[0].end);
    // What the list's column widths cost of that: the form's own pass over the first rows
    // (read once, the longest texts measured), the same pass over every row, and Qt's,
    // which asks the delegate for every cell.
    auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
    QHeaderView *header = table->horizontalHeader();
    const auto [firstRows, everyRow] = timedInTurns(
        [table, header] {
            header->setResizeContentsPrecision(DocumentSearchForm::listWidthRows);
            ColumnWidths::fitToContents(table);
        },
        [table, header] {
            header->setResizeContentsPrecision(-1);
            ColumnWidths::fitToContents(table);
        });
    header->setResizeContentsPrecision(DocumentSearchForm::listWidthRows);
    std::printf("  document browser's column widths for the %s: %.2f ms over the first %d rows, %.2f ms over "
                "every row (every cell measured: %.2f ms)\n",
                periods[0].name, firstRows, DocumentSearchForm::listWidthRows, everyRow,
                timed([table] { table->resizeColumnsToContents(); }));
    const bool sqlite = BazaTestDatabase::isSqlite();
    SqlQuery explain(QSqlDatabase {});
    explain.prepare((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN "))
                    + list->query().lastQuery());
    const QMap<QString, QVariant> bound = list->query().boundValues();
    for (auto value = bound.cbegin(); value != bound.cend(); ++value)
        explain.bindValue(value.key(), value.value());
    if (!explain.exec())
        std::printf("    plan failed: %s\n", qPrintable(explain.lastError().text()));
    std::printf("  document browser's plan for the %s:\n", periods[0].name);
    while (explain.next()) {
        QStringList fields;
        // SQLite: the step's text; MariaDB: table, access, key, rows and extra.
        for (int field : sqlite ? QList<int> { 3 } : QList<int> { 2, 3, 5, 8, 9 })
            fields << explain.value(field).toString();
        std::printf("    %s\n", qPrintable(fields.join(QLatin1String(" | "))));
    }
}

void run(TestDatabase::Driver driver)
{
    const char *driverName = driver == TestDatabase::SQLite ? "SQLite" : "MariaDB";
    TestDatabase database(driver);
    if (!database.isValid()) {
        std::printf("%s: %s\n", driverName, qPrintable(database.unavailableReason()));
        // Without a configured server MariaDB is left out; a server that is there must work.
        setUpFailed = setUpFailed || driver == TestDatabase::SQLite || TestDatabase::mariaDbConfigured();
        return;
    }
    BazaTestDatabase on(database);
    QElapsedTimer timer;
    timer.start();
    if (!EngineDatabase::prepare() || !generate(driver == TestDatabase::SQLite) || !bareTables()) {
        std::printf("%s: generating the year failed\n", driverName);
        setUpFailed = true;
        return;
    }
    std::printf("%s\n  generating one year (%s documents, %s lines): %lld ms (not measured)\n", driverName,
                qPrintable(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document")).toString()),
                qPrintable(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document_item")).toString()),
                timer.restart());

    CashFlowModel cashFlow;
    PaymentSumModel paymentSum;
    TaxSumModel taxSum;
    const Period periods[] = {
        { "day", QDateTime(QDate(2026, 6, 15), QTime(0, 0)), QDateTime(QDate(2026, 6, 16), QTime(0, 0)) },
        { "month", QDateTime(QDate(2026, 6, 1), QTime(0, 0)), QDateTime(QDate(2026, 7, 1), QTime(0, 0)) },
        { "year", QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2027, 1, 1), QTime(0, 0)) },
    };
    struct Statement
    {
        const char *name;
        PeriodSumModel *model;
        QString sql;
    };
    // The models' statements as they ran them.
    for (PeriodSumModel *model : { static_cast<PeriodSumModel *>(&cashFlow), static_cast<PeriodSumModel *>(&paymentSum),
                                   static_cast<PeriodSumModel *>(&taxSum) })
        model->load(periods[0].start, periods[0].end, 0);
    const Statement statements[] = {
        { "CashFlowModel::load", &cashFlow, cashFlow.query().lastQuery() },
        { "PaymentSumModel::load", &paymentSum, paymentSum.query().lastQuery() },
        { "TaxSumModel::load", &taxSum, taxSum.query().lastQuery() },
        { "overview items", nullptr, SalesForShiftForm::itemsStatement() },
        { "overview payments", nullptr, SalesForShiftForm::paymentsStatement() },
        { "overview totals", nullptr, SalesForShiftForm::totalsStatement() },
    };
    browserTimes(periods, 3);
    double worst = 0;
    std::printf("  %-22s %-6s %5s %10s %10s %7s\n", "statement", "period", "store", "ms", "bare ms", "ratio");
    // BENCH_BROWSER_ONLY=1 leaves out the summaries' statements.
    for (const Statement &statement : statements) {
        if (qEnvironmentVariableIntValue("BENCH_BROWSER_ONLY"))
            break;
        for (const Period &period : periods) {
            for (int homeId : { 1, 0 }) {
                BoundStatement asWritten(statement.sql);
                BoundStatement onBare(onBareTables(statement.sql));
                const auto [time, bare] = timedInTurns(
                    [&] {
                        if (!statement.model)
                            return asWritten.run(period.start, period.end, homeId);
                        statement.model->load(period.start, period.end, homeId);
                        statement.model->rowCount();
                    },
                    [&] { onBare.run(period.start, period.end, homeId); });
                const double ratio = bare > 0 ? time / bare : 0;
                worst = std::max(worst, ratio);
                std::printf("  %-22s %-6s %5d %10.2f %10.2f %7.2f\n", statement.name, period.name, homeId, time, bare,
                            ratio);
            }
        }
    }
    std::printf("  worst ratio: %.2f (target at most 1.5)\n", worst);

    // The whole refresh of the overview for one day and one store, per table tab.
    SalesForShiftForm form(1);
    // The range tab's own edits: the embedded browser has edits of the same names.
    auto *ranges = form.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    ranges->setCurrentIndex(2);
    auto *rangeStart = ranges->widget(2)->findChild<QDateTimeEdit *>(QStringLiteral("dtStart"));
    rangeStart->setDateTime(periods[0].start);
    ranges->widget(2)->findChild<QDateTimeEdit *>(QStringLiteral("dtEnd"))->setDateTime(periods[0].end);
    auto *tables = form.findChild<QTabWidget *>(QStringLiteral("tableTab"));
    const QAbstractItemModel *listed = tables->widget(0)->findChild<QTableView *>(QStringLiteral("tableView"))->model();
    double slowest = 0;
    for (int tab = 0; tab < tables->count(); ++tab) {
        tables->setCurrentIndex(tab);
        const double time = timed([&form] { form.on_filter_clicked(); });
        slowest = std::max(slowest, time);
        std::printf("  one-day refresh, tab \"%s\"%s: %.2f ms %s\n", qPrintable(tables->tabText(tab)),
                    tab == 0 ? qPrintable(QStringLiteral(" (the embedded document browser's list, %1 rows)")
                                              .arg(listed->rowCount()))
                             : "",
                    time, qPrintable(lastRefreshPhases));
    }
    // The first tab as it was with the widths fitted to every row, in turns with the
    // widths over the first rows.
    tables->setCurrentIndex(0);
    QHeaderView *listHeader = tables->widget(0)->findChild<QTableView *>(QStringLiteral("tableView"))->horizontalHeader();
    const auto [sampled, allRows] = timedInTurns(
        [&form, listHeader] {
            listHeader->setResizeContentsPrecision(DocumentSearchForm::listWidthRows);
            form.on_filter_clicked();
        },
        [&form, listHeader] {
            listHeader->setResizeContentsPrecision(-1);
            form.on_filter_clicked();
        });
    listHeader->setResizeContentsPrecision(DocumentSearchForm::listWidthRows);
    std::printf("  one-day refresh, tab \"%s\", widths over the first %d rows against every row, in turns: %.2f ms "
                "against %.2f ms\n",
                qPrintable(tables->tabText(0)), DocumentSearchForm::listWidthRows, sampled, allRows);
    // The first tab with the status line's totals read after the table on the default
    // connection, in turns with the totals read alongside on their own (MariaDB only).
    if (!BazaTestDatabase::isSqlite()) {
        const auto [alongside, after] = timedInTurns(
            [&form] {
                SalesTotalsQuery::alongside = true;
                form.on_filter_clicked();
            },
            [&form] {
                SalesTotalsQuery::alongside = false;
                form.on_filter_clicked();
            });
        SalesTotalsQuery::alongside = true;
        std::printf("  one-day refresh, tab \"%s\", the totals read alongside the table against after it, in turns: "
                    "%.2f ms against %.2f ms\n",
                    qPrintable(tables->tabText(0)), alongside, after);
    }
    // BENCH_REFRESH_REPEAT=n refreshes the first tab n times more, for a profiler.
    tables->setCurrentIndex(0);
    for (int i = 0; i < qEnvironmentVariableIntValue("BENCH_REFRESH_REPEAT"); ++i)
        form.on_filter_clicked();
    std::printf("  slowest one-day refresh of the overview: %.2f ms (target under 50 ms)\n", slowest);
    // A user choosing the next day and back: a new start moves the end a day on, which
    // refreshes the overview.
    tables->setCurrentIndex(0);
    bool nextDay = false;
    const double another = timed([&] {
        nextDay = !nextDay;
        rangeStart->setDateTime(nextDay ? periods[0].start.addDays(1) : periods[0].start);
    });
    std::printf("  choosing another day on the tab \"%s\": %.2f ms (%d rows)\n", qPrintable(tables->tabText(0)),
                another, listed->rowCount());
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    // Every line is dropped. BENCH_PHASES=1 keeps the overview's own split of its refresh
    // (the table, then the totals, then the status line, each counted from the start),
    // which needs the debug lines on: they then cost their formatting.
    QLoggingCategory::setFilterRules(qEnvironmentVariableIntValue("BENCH_PHASES")
                                         ? QStringLiteral("*.info=false")
                                         : QStringLiteral("*.debug=false\n*.info=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        const int at = message.indexOf(QLatin1String("Trajanja faza pretrage pregleda prodaje"));
        if (at >= 0)
            lastRefreshPhases = QStringLiteral("(table, totals, all: ") + message.mid(message.lastIndexOf('(') + 1);
    });
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 31), QTime(12, 0)));
    if (!EngineDatabase::loadSharedModels())
        return 1;
    // BENCH_DRIVER=sqlite or mariadb runs one of the two.
    const QByteArray only = qgetenv("BENCH_DRIVER");
    if (only != "mariadb")
        run(TestDatabase::SQLite);
    if (only != "sqlite")
        run(TestDatabase::MariaDB);
    SyncTables::dropMysqlSchema();
    return setUpFailed ? 1 : 0;
}
