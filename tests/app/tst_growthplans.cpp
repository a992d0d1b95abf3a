// The statements that run over a shop's whole history use an index, checked by their plans
// on a database made as the program makes it (the shipped scenario, the updater, the
// start-up schema steps) and grown to a realistic size, on both drivers.
#include "app/registration.h"
#include "enginedatabase.h"
#include "growndatabase.h"
#include "pos/engine/poscore.h"
#include "pos/sales/itemcardmodel.h"
#include "pos/sync/pushbatch.h"
#include "trade/documents/document.h"

#include <QRegularExpression>

#include <QtTest>

namespace {
constexpr int kDocuments = 60000;
constexpr int kItems = 5000;

/// The plan of `sql` as one text: SQLite's query plan (and, with `bytecode`, its program's
/// opcodes), MariaDB's EXPLAIN rows as "table:type:key:rows:extra".
QString plan(const QString &sql, bool bytecode = false)
{
    QStringList lines;
    if (BazaTestDatabase::isSqlite()) {
        for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            lines << row.value(3).toString();
        if (bytecode) {
            for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("EXPLAIN ") + sql))
                lines << row.value(1).toString();
        }
    } else {
        for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("EXPLAIN ") + sql))
            lines << QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(row.value(2).toString(), row.value(3).toString(), row.value(5).toString(),
                              row.value(8).toString(), row.value(9).toString());
    }
    return lines.join(QLatin1Char('\n'));
}
/// `sql` with its named placeholders written as the literals of `values`.
QString withValues(QString sql, const QMap<QString, QString> &values)
{
    static const QRegularExpression name(QStringLiteral(":([A-Za-z]+)"));
    QString written;
    int at = 0;
    for (auto match = name.globalMatch(sql); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        written += sql.mid(at, found.capturedStart() - at) + values.value(found.captured(1), found.captured(0));
        at = found.capturedEnd();
    }
    return written + sql.mid(at);
}
} // namespace

class TestGrowthPlans : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void plans_data() { TestDatabase::addDriverRows(); }
    void plans()
    {
        ENGINE_DATABASE();
        GrownDatabase::Grown grown;
        QVERIFY(GrownDatabase::grow(kDocuments, kItems, EngineDatabase::now().date(), &grown));
        const bool sqlite = BazaTestDatabase::isSqlite();
        if (!sqlite) {
            for (const char *table : { "document", "document_item", "item" })
                BazaTestDatabase::rows(QStringLiteral("ANALYZE TABLE %1").arg(QLatin1String(table)));
        }
        {
            LogCapture log;
            log.setQuiet(true);
            Registration::prepareDatabase();
            QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
            QVERIFY(log.contains(QtInfoMsg, QStringLiteral(
                                                "Korak seme baze document__unsent: napravljen indeks document__unsent")));
            log.clear();
            // A second start finds everything made.
            Registration::prepareDatabase();
            QVERIFY2(!log.contains(QtInfoMsg, QStringLiteral("Korak seme baze")),
                     qPrintable(log.texts(QtInfoMsg).join('\n')));
        }

        // The push after every sale: the few closed documents not yet sent, and the few the
        // back office holds without their fiscal number, each found by its key.
        const QString push = plan(PushBatch::documentStatement(false));
        QVERIFY2(push.contains(QStringLiteral("document__unsent")), qPrintable(push));
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO %1 (document_id) VALUES (1), (2), (3)").arg(PushBatch::markerTable)));
        if (!sqlite)
            BazaTestDatabase::rows(QStringLiteral("ANALYZE TABLE %1").arg(PushBatch::markerTable));
        const QString marked = plan(PushBatch::markedStatement());
        QVERIFY2(marked.contains(sqlite ? QStringLiteral("SEARCH document USING INTEGER PRIMARY KEY")
                                        : QStringLiteral("document:eq_ref:PRIMARY")),
                 qPrintable(marked));

        // The engine's start: the open documents.
        const QString open
            = plan(QStringLiteral("SELECT * FROM document where (1=1) AND status = 'open' and active = 1 ORDER BY id DESC"));
        QVERIFY2(open.contains(QStringLiteral("document__open")), qPrintable(open));

        // A new year's counter: the year's highest number and the highest code of its form.
        const QString numbers = plan(
            sqlite ? QStringLiteral("SELECT COALESCE(MAX(d.number), 0) FROM document d INNER JOIN document_type dt ON "
                                    "dt.id = d.type_id WHERE dt.code = 1 AND (julianday(d.issue_date, 'utc') >= "
                                    "julianday('2027-01-01T00:00:00+01:00', 'utc') AND julianday(d.issue_date, 'utc') "
                                    "< julianday('2028-01-01T00:00:00+01:00', 'utc')) AND d.issue_date >= "
                                    "'2026-12-31' AND d.issue_date < '2028-01-02'")
                   : QStringLiteral("SELECT COALESCE(MAX(d.number), 0) FROM document d INNER JOIN document_type dt ON "
                                    "dt.id = d.type_id WHERE dt.code = 1 AND (d.issue_date >= '2027-01-01 00:00:00' "
                                    "AND d.issue_date < '2028-01-01 00:00:00')"));
        QVERIFY2(numbers.contains(QStringLiteral("document__issue_date_status_supplier_type")), qPrintable(numbers));
        const QString codes = plan(QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTR(code, 12) AS %1)), 0) FROM document "
                                                  "WHERE code >= 'MP2.1.2027.' AND code < 'MP2.1.2027/' AND code "
                                                  "LIKE 'MP2.1.2027.%' ESCAPE '!'")
                                       .arg(sqlite ? QStringLiteral("INTEGER") : QStringLiteral("SIGNED")));
        QVERIFY2(codes.contains(QStringLiteral("document__code")), qPrintable(codes));

        // The engine's start: today's deposits and withdrawals without a fiscal id, by the
        // date index and not in the table's order.
        QString cash = PosCore::unfiscalisedCashStatement();
        cash.replace(cash.indexOf(QLatin1Char('?')), 1, QStringLiteral("'2026-12-16'"));
        cash.replace(cash.indexOf(QLatin1Char('?')), 1, QStringLiteral("'2026-12-19'"));
        const QString cashPlan = plan(cash);
        QVERIFY2(cashPlan.contains(QStringLiteral("document__issue_date_status_supplier_type")), qPrintable(cashPlan));

        // A counter row missing in a year full of documents: the sale reads the series'
        // highest number of the year and the highest code of its form from the ends of the
        // numbering's indexes, not the year's documents.
        QString yearNumbers = Document::seriesNumberStatement(BazaTestDatabase::connection());
        const QStringList yearValues = sqlite ? QStringList { "'2026'",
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
        for (const QString &value : yearValues)
            yearNumbers.replace(yearNumbers.indexOf(QLatin1Char('?')), 1, value);
        const QString fullYear = plan(yearNumbers);
        QVERIFY2(fullYear.contains(QStringLiteral("document__type_year_number"))
                     && !fullYear.split(QLatin1Char('\n')).contains(QStringLiteral("SCAN d"))
                     && !fullYear.contains(QStringLiteral("d:ALL")),
                 qPrintable(fullYear));
        QString yearCodes = Document::codeNumberStatement(BazaTestDatabase::connection());
        yearCodes.replace(yearCodes.indexOf(QLatin1Char('?')), 1, QStringLiteral("'MP2.1.2026.'"));
        const QString codesPlan = plan(yearCodes);
        QVERIFY2(codesPlan.contains(sqlite ? QStringLiteral("document__code_prefix_number")
                                           : QStringLiteral("Select tables optimized away")),
                 qPrintable(codesPlan));

        // The document browser's types: read by skipping from one type to the next.
        const QString types = plan(QStringLiteral("SELECT DISTINCT type FROM document"), true);
        QVERIFY2(types.contains(sqlite ? QStringLiteral("SeekGT") : QStringLiteral("Using index for group-by")),
                 qPrintable(types));

        // The item card for a year: the period's documents by their date, then a page of one
        // item's lines or of every line, in the order the page reads them.
        const QSqlDatabase connection = BazaTestDatabase::connection();
        const QMap<QString, QString> year {
            { "minDate", sqlite ? "'2026-01-01T00:00:00+01:00'" : "'2026-01-01 00:00:00'" },
            { "maxDate", sqlite ? "'2027-01-01T00:00:00+01:00'" : "'2027-01-01 00:00:00'" },
            { "minDay", "'2025-12-31'" },
            { "maxDay", "'2027-01-03'" },
            { "home", "2" },
            { "item", QString::number(grown.bestSeller) },
            { "afterDocument", QString::number(grown.firstDocument) },
            { "lastDocument", QString::number(grown.lastDocument) },
            { "afterLine", "-1" },
        };
        const QString bounds = plan(withValues(ItemCardModel::boundsStatement(connection), year));
        QVERIFY2(bounds.contains(QStringLiteral("document__issue_date_status_supplier_type")), qPrintable(bounds));
        const QString unsorted = sqlite ? QStringLiteral("TEMP B-TREE") : QStringLiteral("filesort");
        const QString oneItem = plan(withValues(ItemCardModel::pageStatement(connection, true), year));
        QVERIFY2(oneItem.contains(QStringLiteral("document_item__item_document")) && !oneItem.contains(unsorted),
                 qPrintable(oneItem));
        const QString allItems = plan(withValues(ItemCardModel::pageStatement(connection, false), year));
        QVERIFY2(allItems.contains(QStringLiteral("document_item__document_id")) && !allItems.contains(unsorted),
                 qPrintable(allItems));
    }
};

QTEST_MAIN(TestGrowthPlans)
#include "tst_growthplans.moc"
