// The report engine on its own: the template format (placeholders, formats, repeats,
// conditions, master and detail queries), escaping of field values, what it refuses to run,
// and how a bad template, a failing query or a missing variable shows. On SQLite: the
// engine's SQL handling does not depend on the driver (both drivers meet it through the
// shipped templates' test).
#include "bazatestdatabase.h"
#include "logcapture.h"
#include "tempworkdir.h"
#include "trade/reports/reportdata.h"
#include "trade/reports/reportengine.h"

#include <QtTest>

namespace {
QByteArray report(const QString &body, const QString &queries = QString(), const QString &extra = QString())
{
    return QStringLiteral("<report page=\"A4\" margins=\"10\">"
                          "<variable name=\"id\" type=\"int\"/>%1%2<body>%3</body></report>")
        .arg(extra, queries, body)
        .toUtf8();
}

const QString kQueries = QStringLiteral(
    "<query name=\"d\">SELECT id, name, amount, day, zero FROM shelf WHERE id &lt;= :id ORDER BY id</query>"
    "<query name=\"dl\" master=\"d\">SELECT n FROM part WHERE shelf_id = :d_id ORDER BY n</query>"
    "<query name=\"none\">SELECT id FROM shelf WHERE id &lt; 0</query>"
    // Moments as SQLite holds a document's dates: in UTC, or with the offset they were written with.
    "<query name=\"m\">SELECT '2026-12-19T13:12:29Z' AS utc, '2026-12-19T14:14:46+01:00' AS offset, "
    "'2026-12-31T23:30:00Z' AS late</query>");

bool fill()
{
    return BazaTestDatabase::exec(QStringLiteral(
               "CREATE TABLE shelf (id INTEGER PRIMARY KEY, name TEXT, amount REAL, day DATETIME, zero INT)"))
        && BazaTestDatabase::exec(QStringLiteral("CREATE TABLE part (shelf_id INT, n INT)"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO shelf VALUES (1, '<b>A&B</b>', 12.5, '2026-12-01T09:05:00.000', 0), "
            "(2, 'Druga', -0.001, '2026-12-02 18:30:00', 3)"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO part VALUES (1, 10), (1, 11), (2, 20)"));
}
// The text pdftotext reads from `pdf`, all pages or only `page`.
QString pdfText(const QString &pdf, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private:
    TestDatabase *m_db = nullptr;
    BazaTestDatabase *m_on = nullptr;

    QString render(const QByteArray &xml, QVariant id = 2)
    {
        ReportEngine engine;
        if (!engine.loadFromString(xml, QStringLiteral("test.lrxml")))
            return QStringLiteral("load failed: ") + engine.lastError();
        if (id.isValid())
            engine.setReportVariable(QStringLiteral("id"), id);
        return engine.bodyText().trimmed();
    }

private slots:
    void initTestCase()
    {
        m_db = new TestDatabase(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_on = new BazaTestDatabase(*m_db);
        QVERIFY(fill());
    }

    void cleanupTestCase()
    {
        delete m_on;
        delete m_db;
    }

    void fillsIn_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("first row") << "{{d.name}}|{{d.id}}" << "<b>A&B</b>|1";
        QTest::newRow("decimals") << "{{d.amount|2}} {{d.amount|0}} {{d.amount}}" << "12.50 13 12.5";
        QTest::newRow("date from SQLite text") << "{{d.day|date}} {{d.day|datetime}}"
                                               << "2026-12-01 2026-12-01 09:05:00";
        // The tests run in Europe/Podgorica: one hour east of UTC in December.
        QTest::newRow("stored moments as local time")
            << "{{m.utc|datetime}} {{m.offset|datetime}} {{m.late|datetime}} {{m.late|date}}"
            << "2026-12-19 14:12:29 2026-12-19 14:14:46 2027-01-01 00:30:00 2027-01-01";
        QTest::newRow("variable") << "{{var.id}}" << "2";
        QTest::newRow("repeat") << "<p repeat=\"d\">{{d.name}} {{d.day|datetime}}</p>"
                                << "<b>A&B</b> 2026-12-01 09:05:00\nDruga 2026-12-02 18:30:00";
        QTest::newRow("negative zero") << "<p repeat=\"d\">{{d.amount|2}}</p>" << "12.50\n0.00";
        QTest::newRow("master and detail")
            << "<p repeat=\"d\">{{d.id}}:<span repeat=\"dl\"> {{dl.n}}</span></p>{{dl.n}}" << "1: 10 11\n2: 20\n10";
        QTest::newRow("if rows") << "<p if=\"none\">x</p><p if=\"!none\">y</p><p if=\"d\">z</p>" << "y\nz";
        QTest::newRow("if field") << "<p repeat=\"d\"><span if=\"d.zero\">{{d.id}}</span>.</p>" << ".\n2.";
        QTest::newRow("no rows print empty") << "[{{none.id}}]" << "[]";
        QTest::newRow("unknown field") << "{{d.colour}}" << "[nepoznato: d.colour]";
        QTest::newRow("unknown query") << "{{x.y}} <p repeat=\"x\">a</p><p if=\"y\">b</p>"
                                       << "[nepoznato: x.y] [nepoznato: x][nepoznato: y]";
        QTest::newRow("unknown format") << "{{d.id|money}}" << "[nepoznato: |money]";
        QTest::newRow("page numbers in the body") << "{{page}}/{{pages}}" << "{{page}}/{{pages}}";
    }

    void fillsIn()
    {
        QFETCH(QString, body);
        QFETCH(QString, text);
        QCOMPARE(render(report(body, kQueries)), text);
    }

    // A value that looks like markup prints as typed, in text and in attributes alike.
    void escapesValues()
    {
        ReportEngine engine;
        QVERIFY(engine.loadFromString(
            report(QStringLiteral("<p title=\"{{d.name}}\">{{d.name}}</p><p>&lt;i&gt;x&lt;/i&gt;</p>"), kQueries),
            QStringLiteral("t")));
        engine.setReportVariable(QStringLiteral("id"), 1);
        QCOMPARE(engine.bodyText().trimmed(), QStringLiteral("<b>A&B</b>\n<i>x</i>"));
    }

    void choosesTheDriversQuery()
    {
        const QString queries = QStringLiteral("<query name=\"q\" driver=\"QMYSQL\">SELECT 'mysql' AS w</query>"
                                               "<query name=\"q\">SELECT 'generic' AS w</query>"
                                               "<query name=\"r\" driver=\"QSQLITE\">SELECT 'sqlite' AS w</query>"
                                               "<query name=\"r\">SELECT 'generic' AS w</query>");
        QCOMPARE(render(report(QStringLiteral("{{q.w}} {{r.w}}"), queries)), QStringLiteral("generic sqlite"));
    }

    void notOurTemplates_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not XML") << QByteArray("SELECT * FROM document");
        QTest::newRow("truncated") << report(QStringLiteral("<p>x</p>")).left(60);
        QTest::newRow("another engine's file") << QByteArray("<?xml version=\"1.0\"?><Report><object/></Report>");
        QTest::newRow("query without name") << report(QString(), QStringLiteral("<query>SELECT 1</query>"));
    }

    void notOurTemplates()
    {
        QFETCH(QByteArray, xml);
        ReportEngine engine;
        QVERIFY(!engine.loadFromString(xml, QStringLiteral("bad.lrxml")));
        QVERIFY(!engine.lastError().isEmpty());
        QVERIFY(!engine.isLoaded());
        // A render of what did not load is one page that says why.
        QCOMPARE(engine.pageCount(), 1);
        QVERIFY(engine.bodyText().contains(QStringLiteral("bad.lrxml")));
        QVERIFY(!engine.loadFromFile(QStringLiteral("/nonexistent/x.lrxml")));
    }

    void refusesWhatIsNoSingleSelect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("runs");
        QTest::newRow("select") << "SELECT name FROM shelf WHERE id = 1" << true;
        QTest::newRow("with") << "WITH s AS (SELECT name FROM shelf) SELECT name FROM s" << true;
        QTest::newRow("trailing semicolon") << "SELECT name FROM shelf;" << true;
        QTest::newRow("keywords in literals") << "SELECT 'x; DELETE FROM shelf' AS name -- ; drop" << true;
        QTest::newRow("replace function") << "SELECT replace(name, 'a', 'b') AS name FROM shelf" << true;
        QTest::newRow("delete") << "DELETE FROM shelf" << false;
        QTest::newRow("two statements") << "SELECT 1; DELETE FROM shelf" << false;
        QTest::newRow("after a comment") << "SELECT 1 /* x */; DELETE FROM shelf" << false;
        QTest::newRow("with delete") << "WITH s AS (SELECT 1) DELETE FROM shelf" << false;
        QTest::newRow("into a file") << "SELECT name INTO OUTFILE '/tmp/x' FROM shelf" << false;
        // MySQL reads a backslash-escaped quote inside the literal, SQLite ends it there.
        QTest::newRow("backslash literal") << "SELECT 'a\\'; DELETE FROM shelf; -- ' AS name" << false;
        QTest::newRow("pragma") << "PRAGMA writable_schema = 1" << false;
    }

    void refusesWhatIsNoSingleSelect()
    {
        QFETCH(QString, sql);
        QFETCH(bool, runs);
        LogCapture log;
        log.setQuiet(true);
        const QString text = render(report(QStringLiteral("{{q.name}}"),
                                           QStringLiteral("<query name=\"q\"><![CDATA[%1]]></query>").arg(sql)));
        QCOMPARE(text.contains(QStringLiteral("Upit q: odbijen")), !runs);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("Upit q: odbijen")), !runs);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM shelf")).value(0).value(0).toInt(), 2);
    }

    // Variables only ever reach the database as bound values.
    void variablesAreBound()
    {
        const QString queries = QStringLiteral("<query name=\"q\">SELECT name FROM shelf WHERE name = :who</query>");
        ReportEngine engine;
        QVERIFY(engine.loadFromString(report(QStringLiteral("[{{q.name}}]"), queries), QStringLiteral("t")));
        engine.setReportVariable(QStringLiteral("who"), QStringLiteral("x' OR '1'='1"));
        QCOMPARE(engine.bodyText().trimmed(), QStringLiteral("[]"));
        engine.setReportVariable(QStringLiteral("who"), QStringLiteral("Druga"));
        QCOMPARE(engine.bodyText().trimmed(), QStringLiteral("[Druga]"));
        // A placeholder no variable fills is an error of that query, not a NULL.
        QVERIFY(engine.loadFromString(report(QStringLiteral("[{{q.name}}]"),
                                             QStringLiteral("<query name=\"q\">SELECT name FROM shelf WHERE id = :nid</query>")),
                                      QStringLiteral("t")));
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(engine.bodyText().contains(QStringLiteral("Upit q: nepoznat parametar :nid")));
    }

    // A failing query, an unknown master and an unset mandatory variable still give a
    // page: the errors stand at its top, the rest is filled in as far as it can be.
    void errorsShowOnThePage()
    {
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        const QString queries = kQueries
            + QStringLiteral("<query name=\"gone\">SELECT x FROM missing_table</query>"
                             "<query name=\"lost\" master=\"nobody\">SELECT 1 AS x</query>");
        ReportEngine engine;
        QVERIFY(engine.loadFromString(report(QStringLiteral("<p>{{d.name}}</p><img src=\"data/report/header.png\"/>"
                                                            "<p>{{gone.x}}|</p>"),
                                             queries,
                                             QStringLiteral("<variable name=\"who\" mandatory=\"true\"/>")),
                                      QStringLiteral("t.lrxml")));
        engine.setReportVariable(QStringLiteral("id"), 1);
        const QString text = engine.bodyText();
        QVERIFY2(text.contains(QStringLiteral("Upit gone: ")) && text.contains(QStringLiteral("missing_table")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Upit lost: nepoznat glavni upit nobody")));
        QVERIFY(text.contains(QStringLiteral("Varijabla who nije zadata")));
        QVERIFY(text.contains(QStringLiteral("<b>A&B</b>")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Upit gone: ")));
        QCOMPARE(engine.pageErrors().size(), 3);
        // The missing image leaves nothing behind, and the PDF is written all the same.
        QVERIFY(text.endsWith(QStringLiteral("|")));
        QVERIFY(engine.renderPdf(dir.filePath(QStringLiteral("t.pdf"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("t.pdf"))).size() > 0);
    }

    void pagesFollowTheBody()
    {
        ReportEngine engine;
        QVERIFY(engine.loadFromString(
            report(QStringLiteral("<p>a</p><p style=\"page-break-before:always\">b</p>"
                                  "<p style=\"page-break-before:always\">c</p>")),
            QStringLiteral("t")));
        QCOMPARE(engine.pageCount(), 3);
        TempWorkDir dir;
        QVERIFY(!engine.renderPdf(QStringLiteral("/nonexistent/folder/t.pdf")));
        QVERIFY(!engine.lastError().isEmpty());
    }

    // A table of many rows is laid out a page at a time: every row once, the header rows
    // on every page, and a long table inside another one stays whole.
    void longTables()
    {
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TABLE many AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
            "SELECT i FROM n")));
        const QString queries = QStringLiteral("<query name=\"m\">SELECT i FROM many ORDER BY i</query>");
        ReportEngine engine;
        QVERIFY(engine.loadFromString(
            report(QStringLiteral("<p>prije</p><table border=\"1\"><thead><tr><td>Zaglavlje</td></tr></thead>"
                                  "<tr repeat=\"m\"><td>red {{m.i}}</td></tr><tr><td>Kraj</td></tr></table>"
                                  "<table><tr><td><table><tr repeat=\"m\"><td>unutra {{m.i}}</td></tr></table></td></tr>"
                                  "</table><p>poslije</p>"),
                   queries),
            QStringLiteral("t")));
        const QString text = engine.bodyText();
        QVERIFY(engine.pageCount() >= 4);
        for (int i = 1; i <= 150; ++i) {
            QCOMPARE(text.count(QStringLiteral("red %1\n").arg(i)), 1);
            QCOMPARE(text.count(QStringLiteral("unutra %1\n").arg(i)), 1);
        }
        QVERIFY(text.count(QStringLiteral("Zaglavlje")) >= 2);
        QCOMPARE(text.count(QStringLiteral("Kraj")), 1);
        QVERIFY(text.indexOf(QStringLiteral("prije")) < text.indexOf(QStringLiteral("red 1\n")));
        QVERIFY(text.indexOf(QStringLiteral("Kraj")) < text.indexOf(QStringLiteral("poslije")));
        QVERIFY(!text.contains(QChar(1)));
    }

    // Rows of several lines in short and long tables, wherever the page breaks fall: each
    // line of text is in the PDF once (a row cut by the page edge must not leave its
    // clipped-away lines behind for search and copy).
    void splitRowsPrintOnce_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("style");
        QTest::newRow("short table") << 30 << QString();
        QTest::newRow("short table, collapsed borders") << 30 << QStringLiteral("border-collapse:collapse");
        QTest::newRow("long table") << 120 << QString();
        QTest::newRow("long table, collapsed borders") << 120 << QStringLiteral("border-collapse:collapse");
    }

    void splitRowsPrintOnce()
    {
        QFETCH(int, rows);
        QFETCH(QString, style);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is missing (poppler-utils)");
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tall AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 120) SELECT i FROM n")));
        const QString queries = QStringLiteral("<query name=\"t\">SELECT i FROM tall WHERE i &lt;= :id ORDER BY i</query>");
        ReportEngine engine;
        QVERIFY(engine.loadFromString(
            report(QStringLiteral("<p style=\"font-size:30pt\">naslov</p>"
                                  "<table border=\"1\" cellspacing=\"0\" style=\"%1\"><thead><tr><th>Red</th></tr></thead>"
                                  "<tr repeat=\"t\"><td>prvi {{t.i}}<br/>drugi {{t.i}}<br/>treci {{t.i}}<br/>"
                                  "cetvrti {{t.i}}</td><td>x{{t.i}}</td></tr></table>").arg(style),
                   queries),
            QStringLiteral("t")));
        engine.setReportVariable(QStringLiteral("id"), rows);
        TempWorkDir dir;
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QVERIFY(engine.renderPdf(pdf));
        QVERIFY(engine.pageCount() >= 2);
        const QString text = pdfText(pdf);
        for (int i = 1; i <= rows; ++i) {
            for (const char *line : { "prvi", "drugi", "treci", "cetvrti" })
                QVERIFY2(text.count(QRegularExpression(QStringLiteral("\\b%1 %2\\b").arg(QLatin1String(line)).arg(i))) == 1,
                         qPrintable(QStringLiteral("%1 %2 in\n%3").arg(QLatin1String(line)).arg(i).arg(text)));
        }
    }

    // Rows of plain cells are painted line by line instead of through QTextDocument's
    // table layout; the pages must come out as QTextDocument would give them: the same
    // rows on each page, the header on each, every row once, rows of empty cells a line
    // high. A row attribute sends the same table the QTextDocument way, to compare with.
    void rowsPaintedOnTheirOwnBreakPagesAlike()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is missing (poppler-utils)");
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tall AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 120) SELECT i FROM n")));
        const QString queries = QStringLiteral(
            "<query name=\"t\">SELECT printf('%03d', i) AS i, CASE WHEN i % 9 = 0 THEN '' ELSE printf('red %03d', i) END AS label, "
            "CASE WHEN i % 5 = 0 THEN 'dugacak opis koji se prelama u vise redova jer je predug za ovu kolonu tabele' "
            "ELSE '' END AS note, 100 + i * 0.25 AS price FROM tall ORDER BY i</query>");
        const QString body = QStringLiteral(
            "<p>prije</p><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"6\" "
            "style=\"border-collapse:collapse\"><thead><tr><th>Zaglavlje</th><th>Opis</th><th>Cijena</th></tr></thead>"
            "<tr repeat=\"t\"%1><td>{{t.label}}</td><td><span if=\"t.label\">{{t.note}}<small> mali {{t.i}}</small>"
            "<span if=\"t.note\"><br/>drugi {{t.i}}</span></span></td><td align=\"right\"><b if=\"t.label\">{{t.price|2}}</b></td>"
            "<td></td></tr></table><p>poslije</p>");
        TempWorkDir dir;
        QVector<QStringList> pages[2];
        QString texts[2];
        for (int way = 0; way < 2; ++way) {
            ReportEngine engine;
            QVERIFY(engine.loadFromString(
                report(body.arg(way == 0 ? QString() : QStringLiteral(" bgcolor=\"#ffffff\"")), queries),
                QStringLiteral("t")));
            const QString pdf = dir.filePath(QStringLiteral("t%1.pdf").arg(way));
            QVERIFY(engine.renderPdf(pdf));
            texts[way] = engine.bodyText();
            for (int page = 1; page <= engine.pageCount(); ++page) {
                const QString text = pdfText(pdf, page);
                QStringList found;
                for (const QString &word : { QStringLiteral("red"), QStringLiteral("mali"), QStringLiteral("drugi") }) {
                    auto matches = QRegularExpression(QStringLiteral("\\b%1 (\\d+)\\b").arg(word)).globalMatch(text);
                    while (matches.hasNext())
                        found << word + QLatin1Char(' ') + matches.next().captured(1);
                }
                found.sort();
                QVERIFY2(text.contains(QLatin1String("Zaglavlje")), qPrintable(text));
                pages[way] << found;
            }
        }
        QVERIFY(pages[0].size() >= 3);
        QCOMPARE(pages[0], pages[1]);
        QStringList all;
        for (const QStringList &page : qAsConst(pages[0]))
            all << page;
        for (int i = 1; i <= 120; ++i) {
            // Every number of three digits, so the columns are as wide on every page.
            const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            const int shown = i % 9 == 0 ? 0 : 1;
            QCOMPARE(all.count(QStringLiteral("red ") + number), shown);
            QCOMPARE(all.count(QStringLiteral("mali ") + number), shown);
            QCOMPARE(all.count(QStringLiteral("drugi ") + number), i % 5 == 0 ? shown : 0);
            QCOMPARE(texts[0].count(QStringLiteral("red %1\n").arg(number)), shown);
        }
        QVERIFY(texts[0].indexOf(QStringLiteral("prije")) < texts[0].indexOf(QStringLiteral("red 001\n")));
        QVERIFY(texts[0].indexOf(QStringLiteral("red 120\n")) < texts[0].indexOf(QStringLiteral("poslije")));
    }

    // A row taller than a page cannot be kept whole: it goes on over the page edge, and
    // none of its lines is lost.
    void rowTallerThanAPage()
    {
        QString lines;
        for (int line = 1; line <= 90; ++line)
            lines += QStringLiteral("linija %1<br/>").arg(line);
        const QString queries = QStringLiteral("<query name=\"t\">SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4</query>");
        ReportEngine engine;
        QVERIFY(engine.loadFromString(
            report(QStringLiteral("<table border=\"1\" cellspacing=\"0\" style=\"border-collapse:collapse\">"
                                  "<tr repeat=\"t\"><td>{{t.a}}</td><td>%1</td></tr></table>").arg(lines),
                   queries),
            QStringLiteral("t")));
        QVERIFY(engine.pageCount() >= 6);
        const QString text = engine.bodyText();
        for (int line = 1; line <= 90; ++line)
            QCOMPARE(text.count(QStringLiteral("linija %1\n").arg(line)), 4);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is missing (poppler-utils)");
        TempWorkDir dir;
        const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
        QVERIFY(engine.renderPdf(pdf));
        const QString printed = pdfText(pdf);
        for (int line = 1; line <= 90; ++line)
            QVERIFY2(printed.count(QRegularExpression(QStringLiteral("\\blinija %1\\b").arg(line))) >= 4, qPrintable(printed));
    }

    void placeholdersOfAQuery()
    {
        QCOMPARE(ReportData::placeholders(QStringLiteral("SELECT ':no', a::int FROM t WHERE x = :id AND y = :d_id "
                                                         "AND z = :id -- :c\n")),
                 (QStringList { QStringLiteral("id"), QStringLiteral("d_id") }));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
