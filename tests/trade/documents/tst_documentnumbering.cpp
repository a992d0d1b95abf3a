// Numbering closed documents: who may be numbered, the code, the counter of a series and
// year that starts at the highest number stored and never hands a number out twice, not
// even to two tills numbering at once.
#include "bazatestdatabase.h"
#include "core/systemclock.h"
#include "db/schemaindex.h"
#include "documentdatabase.h"
#include "logcapture.h"
#include "testdatabase.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/partners/subjectmodel.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
/// A closed sale of `typeId` from the store (2), issued at `issued` and numbered.
std::unique_ptr<Document> closedSale(int typeId, const QDateTime &issued)
{
    auto document = std::make_unique<Document>();
    document->setTypeId(typeId);
    document->setSupplierId(2);
    document->setIssueDate(issued);
    document->setStatus(QStringLiteral("ok"));
    return document;
}

bool stored(int number, int typeId, const QString &status, const QDateTime &issued)
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (number, type_id, status, issue_date, code) "
                                                 "VALUES (%1, %2, '%3', '%4', 'old.%1.%2.%3')")
                                      .arg(number)
                                      .arg(typeId)
                                      .arg(status, DocumentDatabase::written(issued)));
}

/// Stores documents given as "number;type id;issue moment (ISO, with its offset);code", an
/// empty number or code left NULL: on SQLite the moment in the text's own offset, as another
/// till or the back office may have written it, on MariaDB the local time it is here.
bool storedRows(const QStringList &rows)
{
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char(';'));
        const QDateTime moment = QDateTime::fromString(parts.at(2), Qt::ISODate);
        const QString issued = BazaTestDatabase::isSqlite()
            ? parts.at(2)
            : moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        auto literal = [](const QString &text) {
            return text.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + text + QLatin1Char('\'');
        };
        if (!BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (number, type_id, supplier_id, status, "
                                                   "issue_date, code) VALUES (%1, %2, 2, 'ok', '%3', %4)")
                                        .arg(parts.at(0).isEmpty() ? QStringLiteral("NULL") : parts.at(0), parts.at(1),
                                             issued, literal(parts.at(3)))))
            return false;
    }
    return true;
}

/// The plan of `sql` with its placeholders written as `values`, as one text: SQLite's query
/// plan, MariaDB's EXPLAIN rows as "table:type:key:extra".
QString numberingPlan(QString sql, const QStringList &values)
{
    for (const QString &value : values)
        sql.replace(sql.indexOf(QLatin1Char('?')), 1, value);
    QStringList lines;
    const bool sqlite = BazaTestDatabase::isSqlite();
    for (const QVariantList &row : BazaTestDatabase::rows((sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + sql))
        lines << (sqlite ? row.value(3).toString()
                         : QStringLiteral("%1:%2:%3:%4")
                               .arg(row.value(2).toString(), row.value(3).toString(), row.value(5).toString(),
                                    row.value(9).toString()));
    return lines.join(QLatin1Char('\n'));
}

/// Numbers and saves `count` documents of series 1 on its own thread and connection.
class Till : public QThread
{
public:
    explicit Till(int count)
        : m_count(count)
    {
    }
    QList<int> numbers;
    int failures = 0;

protected:
    void run() override
    {
        for (int i = 0; i < m_count; ++i) {
            Document document;
            document.setTypeId(1);
            document.setSupplierId(2);
            document.setStatus(QStringLiteral("ok"));
            if (!document.generateDocumentNumber() || !document.dbSave())
                ++failures;
            else
                numbers << document.number();
        }
        Baza::instance()->closeThreadConnection();
    }

private:
    int m_count;
};
} // namespace

class TestDocumentNumbering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(DocumentDatabase::loadSharedModels());
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void whoIsNumbered_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("supplier");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("logged");
        QTest::newRow("closed sale") << 1 << "ok" << 2 << true << "MP2.1.2026.1" << "";
        QTest::newRow("type 300 is 44 in the code") << 300 << "ok" << 2 << true << "MP2.44.2026.1" << "";
        QTest::newRow("unknown type") << 77 << "ok" << 2 << true << "" << "Nepoznat tip dokumenta, generisanje broja nije izvrseno";
        QTest::newRow("unnumbered type") << 16 << "ok" << 2 << true << "" << "Generisanje sifre za dokument je iskljuceno";
        QTest::newRow("open") << 1 << "open" << 2 << false << "" << "nema ispravan status (ok), broj nije generisan";
        QTest::newRow("store not loaded") << 1 << "ok" << 99 << false << "" << "Greska kreiranja sekvence: Nije podešen magacin";
        QTest::newRow("no store") << 1 << "ok" << 0 << false << "" << "Greska kreiranja sekvence: Nije podešen magacin";
    }
    void whoIsNumbered()
    {
        QFETCH(int, typeId);
        QFETCH(QString, status);
        QFETCH(int, supplier);
        QFETCH(bool, result);
        QFETCH(QString, code);
        QFETCH(QString, logged);
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        LogCapture log;
        log.setQuiet(true);
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        Document document;
        document.insert(QStringLiteral("type_id"), typeId);
        document.setSupplierId(supplier);
        document.setStatus(status);
        QCOMPARE(document.generateDocumentNumber(), result);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged.startsWith("Generisanje") ? QtDebugMsg : QtCriticalMsg, logged), qPrintable(logged));
        QVERIFY(document.dbSave());
        QCOMPARE(document.code(), code);
        QCOMPARE(document.number(), code.isEmpty() ? 0 : 1);
    }

    void counterOfSeriesAndYear_data() { TestDatabase::addDriverRows(); }
    void counterOfSeriesAndYear()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        // Series 1 holds 7 (a return, which shares it) and a deleted 9 this year; other
        // years and series do not count.
        QVERIFY(stored(7, 3, "ok", QDateTime(QDate(2026, 3, 1), QTime(10, 0))));
        QVERIFY(stored(9, 1, "deleted", QDateTime(QDate(2026, 6, 1), QTime(10, 0))));
        QVERIFY(stored(20, 1, "ok", QDateTime(QDate(2025, 6, 1), QTime(10, 0))));
        QVERIFY(stored(30, 4, "ok", QDateTime(QDate(2026, 6, 1), QTime(10, 0))));
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        SystemClock::setFixed(now);

        auto first = closedSale(1, now);
        QVERIFY(first->generateDocumentNumber());
        QCOMPARE(first->number(), 0); // drawn by the save
        QVERIFY(first->dbSave());
        QCOMPARE(first->number(), 10);
        QCOMPARE(first->code(), QStringLiteral("MP2.1.2026.10"));
        QVERIFY(!first->generateDocumentNumber());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Dokument %1 ima generisan broj 10").arg(first->id())));

        // A number once given stays given, also when its document is marked deleted.
        first->setStatus(QStringLiteral("deleted"));
        QVERIFY(first->dbSave());
        auto second = closedSale(3, now);
        QVERIFY(second->generateDocumentNumber());
        QVERIFY(second->dbSave());
        QCOMPARE(second->code(), QStringLiteral("MP2.3.2026.11"));

        // Closed last year, numbered now: the issue date's year for both count and code.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type_id, supplier_id, status, issue_date) "
                                                      "VALUES (500, 1, 2, 'ok', '%1')")
                                           .arg(DocumentDatabase::written(QDateTime(QDate(2025, 12, 31), QTime(23, 59))))));
        auto late = std::make_unique<Document>();
        late->dbSelect(500);
        QVERIFY(late->generateDocumentNumber());
        QVERIFY(late->dbSave());
        QCOMPARE(late->code(), QStringLiteral("MP2.1.2025.21"));

        // A save that fails hands out no number, the counter's step going back with it;
        // the next save numbers it.
        auto refused = closedSale(1, now);
        refused->setDeliveryDate(QDate(2026, 12, 24));
        QVERIFY(BazaTestDatabase::exec(BazaTestDatabase::isSqlite()
                                           ? QStringLiteral("CREATE TRIGGER no_delivery BEFORE INSERT ON document WHEN "
                                                            "NEW.delivery_date IS NOT NULL BEGIN SELECT RAISE(ABORT, "
                                                            "'no'); END")
                                           : QStringLiteral("CREATE TRIGGER no_delivery BEFORE INSERT ON document FOR EACH "
                                                            "ROW BEGIN IF NEW.delivery_date IS NOT NULL THEN SIGNAL "
                                                            "SQLSTATE '45000' SET MESSAGE_TEXT = 'no'; END IF; END")));
        QVERIFY(refused->generateDocumentNumber());
        QVERIFY(!refused->dbSave());
        QCOMPARE(refused->number(), 0);
        QVERIFY(refused->code().isEmpty());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER no_delivery")));
        QVERIFY(refused->dbSave());
        QCOMPARE(refused->number(), 12);
    }

    // Codes of the local form that the back office wrote ahead of the counter: the save
    // that meets one moves the counter past the highest stored and draws again, and later
    // closings of the series go on from there.
    void codeTakenAlready_data() { TestDatabase::addDriverRows(); }
    void codeTakenAlready()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        SystemClock::setFixed(now);
        auto first = closedSale(1, now);
        QVERIFY(first->generateDocumentNumber());
        QVERIFY(first->dbSave());
        QCOMPARE(first->code(), QStringLiteral("MP2.1.2026.1"));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (type_id, status, issue_date, code) VALUES "
                                                      "(1, 'ok', '%1', 'MP2.1.2026.2'), (1, 'ok', '%1', 'MP2.1.2026.3')")
                                           .arg(DocumentDatabase::written(QDateTime(QDate(2026, 12, 17), QTime(9, 0))))));

        for (const QString &code : { QStringLiteral("MP2.1.2026.4"), QStringLiteral("MP2.1.2026.5") }) {
            auto next = closedSale(1, now);
            QVERIFY(next->generateDocumentNumber());
            QVERIFY2(next->dbSave(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
            QCOMPARE(next->code(), code);
            QCOMPARE(next->number(), code.section('.', 3).toInt());
        }
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("vec postoji, brojac se uskladjuje")), 1);
        QCOMPARE(DocumentDatabase::count("document"), 5);
    }

    // A sale whose year has no counter yet starts it at the highest number stored for the
    // series in that year, or of the codes its own code would take: the same by the
    // numbering's indexes as without them (a server that refused the start-up step).
    void counterStartsAtStoredHighest_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<int>("next");
        const QList<QPair<const char *, QPair<QStringList, int>>> cases = {
            // The series' own numbers: its other types count, other series and years not.
            { "numbers of the series",
              { { "7;3;2026-03-01T10:00:00+01:00;", "9;300;2026-06-01T10:00:00+02:00;",
                  "20;1;2025-06-01T10:00:00+02:00;", "30;4;2026-06-01T10:00:00+02:00;" },
                10 } },
            // Written in another offset: the moment decides the year, not the text's year.
            { "the year's edges",
              { { "40;1;2025-12-31T23:30:00Z;", "80;1;2026-12-31T23:30:00Z;", "90;1;2026-01-01T00:30:00+02:00;",
                  "5;3;2026-12-31T12:00:00+01:00;" },
                41 } },
            // The back office's codes of the local form, whatever their number column says.
            { "codes ahead of the numbers",
              { { "3;1;2026-12-01T10:00:00+01:00;MP2.1.2026.3", ";1;2026-12-01T10:00:00+01:00;MP2.1.2026.57",
                  "2;1;2026-12-01T10:00:00+01:00;MP2.1.2026.0058" },
                59 } },
            { "a code's number with a tail", { { "3;1;2026-12-01T10:00:00+01:00;MP2.1.2026.70b" }, 71 } },
            { "a code's number with a sign", { { "3;1;2026-12-01T10:00:00+01:00;MP2.1.2026. +0072" }, 73 } },
            // Codes of another store, type, year or form do not count.
            { "codes of other prefixes",
              { { "5;1;2026-12-01T10:00:00+01:00;MP2.1.2026.5", ";1;2026-12-01T10:00:00+01:00;MP2.1.2025.90",
                  ";1;2026-12-01T10:00:00+01:00;MP2.11.2026.91", ";1;2026-12-01T10:00:00+01:00;XMP2.1.2026.92",
                  ";1;2026-12-01T10:00:00+01:00;MP2.1.20260.93", ";1;2026-12-01T10:00:00+01:00;MP2.1.2026.x94",
                  "6;1;2026-12-01T10:00:00+01:00;" },
                7 } },
        };
        for (const auto &row : cases) {
            for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
                for (const bool indexed : { false, true }) {
                    QTest::addRow("%s, %s, %s", row.first, driver == TestDatabase::SQLite ? "sqlite" : "mariadb",
                                  indexed ? "indexed" : "without the indexes")
                        << driver << indexed << row.second.first << row.second.second;
                }
            }
        }
    }
    void counterStartsAtStoredHighest()
    {
        QFETCH(bool, indexed);
        QFETCH(QStringList, documents);
        QFETCH(int, next);
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        if (indexed) {
            const SchemaSteps::Outcome made = Document::ensureNumberingIndexes(BazaTestDatabase::connection());
            QVERIFY2(made.changed.contains(QStringLiteral("document__code_prefix_number")), qPrintable(made.error));
        }
        QVERIFY(storedRows(documents));
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        SystemClock::setFixed(now);
        auto sale = closedSale(1, now);
        QVERIFY(sale->generateDocumentNumber());
        QVERIFY2(sale->dbSave(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(sale->number(), next);
        QCOMPARE(sale->code(), QStringLiteral("MP2.1.2026.%1").arg(next));
        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
    }

    // Another till's open transaction on the documents (a report, a long close) makes the
    // step's definitions wait; sales would queue behind them, so they wait two seconds, not
    // the server's day, and the step is left for the next start with the session's wait
    // as it was.
    void numberingStepWaitsBrieflyForAnOpenTransaction()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("SET SESSION lock_wait_timeout = 31536000")));
        QSqlDatabase reader = TestDatabase::adminConnection(QStringLiteral("numberingReader"));
        {
            QSqlQuery report(reader);
            QVERIFY(report.exec(QStringLiteral("USE `%1`").arg(db.name()))
                    && report.exec(QStringLiteral("START TRANSACTION"))
                    && report.exec(QStringLiteral("SELECT COUNT(*) FROM document")) && report.next());
            LogCapture log;
            log.setQuiet(true);
            QElapsedTimer timer;
            timer.start();
            const SchemaSteps::Outcome refused = Document::ensureNumberingIndexes(BazaTestDatabase::connection());
            const qint64 waited = timer.elapsed();
            report.exec(QStringLiteral("COMMIT"));
            QVERIFY(!refused);
            QVERIFY2(waited < 10000, qPrintable(QString::number(waited)));
            QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT @@SESSION.lock_wait_timeout"))
                         .value(0)
                         .value(0)
                         .toLongLong(),
                     31536000LL);
        }
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("numberingReader"));
        // With the report done, the next start makes them.
        QVERIFY(Document::ensureNumberingIndexes(BazaTestDatabase::connection()));
    }

    // The start-up step's indexes answer both statements from their end: SQLite searches
    // them (no scan, no sort), MariaDB reads them by their key or finds the answer in them.
    void numberingStatementsUseTheirIndexes_data() { TestDatabase::addDriverRows(); }
    void numberingStatementsUseTheirIndexes()
    {
        DOCUMENT_DATABASE();
        const QSqlDatabase connection = BazaTestDatabase::connection();
        LogCapture log;
        log.setQuiet(true);
        const SchemaSteps::Outcome made = Document::ensureNumberingIndexes(connection);
        QVERIFY2(made, qPrintable(made.error));
        QVERIFY(made.changed.contains(QStringLiteral("napravljen indeks document__type_year_number")));
        QVERIFY(!Document::ensureNumberingIndexes(connection).changed.contains(QStringLiteral("indeks")));
        // The date index another start-up step makes, which the days at the year's edges are
        // read by.
        QVERIFY(SchemaIndex(QStringLiteral("document__issue_date_status_supplier_type"), QStringLiteral("document"),
                            QStringLiteral("(issue_date, status, supplier_id, type_id)"),
                            QStringLiteral("(issue_date, status, supplier_id, type_id)"))
                    .ensure(connection));
        // A year of documents, so that the planners weigh a table and not an empty one.
        QStringList year;
        for (int day = 0; day < 300; ++day)
            year << QStringLiteral("%1;%2;%3;MP2.%2.2026.%1")
                        .arg(day + 1)
                        .arg(day % 3 == 0 ? 3 : 1)
                        .arg(QDateTime(QDate(2026, 1, 1).addDays(day), QTime(10, 0)).toString(Qt::ISODate));
        QVERIFY(storedRows(year));
        const bool sqlite = BazaTestDatabase::isSqlite();
        if (!sqlite)
            BazaTestDatabase::rows(QStringLiteral("ANALYZE TABLE document"));
        const QStringList numberValues = sqlite ? QStringList { "'2026'",
                                                                "'2026-01-01T00:00:00+01:00'",
                                                                "'2027-01-01T00:00:00+01:00'",
                                                                "1",
                                                                "1",
                                                                "'2026-01-01T00:00:00+01:00'",
                                                                "'2027-01-01T00:00:00+01:00'",
                                                                "'2025-12-31'",
                                                                "'2026-01-01'",
                                                                "'2027-01-01'",
                                                                "'2027-01-02'" }
                                                : QStringList { "2026", "1" };
        const QString numbers = numberingPlan(Document::seriesNumberStatement(connection), numberValues);
        QVERIFY2(numbers.contains(sqlite ? QStringLiteral("SEARCH d USING INDEX document__type_year_number (type_id=? "
                                                          "AND <expr>=?)")
                                         : QStringLiteral("d:ref:document__type_year_number")),
                 qPrintable(numbers));
        // No document read in the table's order, none sorted.
        QVERIFY2(!numbers.split(QLatin1Char('\n')).contains(QStringLiteral("SCAN d"))
                     && !numbers.contains(QStringLiteral("TEMP B-TREE")) && !numbers.contains(QStringLiteral("d:ALL")),
                 qPrintable(numbers));
        const QString codes = numberingPlan(Document::codeNumberStatement(connection), { "'MP2.1.2026.'" });
        QVERIFY2(codes.contains(
                     sqlite ? QStringLiteral("SEARCH document USING INDEX document__code_prefix_number (<expr>=?)")
                            : QStringLiteral("Select tables optimized away")),
                 qPrintable(codes));
        QVERIFY2(!codes.contains(QStringLiteral("TEMP B-TREE")), qPrintable(codes));
    }

    void twoTillsAtOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        LogCapture log;
        log.setQuiet(true);
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        Till a(50);
        Till b(50);
        a.start();
        b.start();
        QVERIFY(a.wait(240000));
        QVERIFY(b.wait(240000));
        QVERIFY2(a.failures + b.failures == 0, qPrintable(log.texts(QtCriticalMsg).mid(0, 6).join('\n')));
        QList<int> all = a.numbers + b.numbers;
        std::sort(all.begin(), all.end());
        QCOMPARE(std::unique(all.begin(), all.end()) - all.begin(), 100);
        QCOMPARE(all.first(), 1);
        QCOMPARE(all.last(), 100);
        QCOMPARE(DocumentDatabase::count("document"), 100);
    }
};

QTEST_MAIN(TestDocumentNumbering)
#include "tst_documentnumbering.moc"
