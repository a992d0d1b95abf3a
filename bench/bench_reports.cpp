// A 5,000-line item list rendered to PDF by the report engine (query, template filled in,
// QTextDocument layout in pages, header and footer on every page), against painting the
// same strings from the same query with QPainter into a QPdfWriter, one line a row with
// the page breaks counted by hand. One SQLite file, both in one run; prints the times and
// their ratio. BENCH_LINES and BENCH_RUNS change the number of lines and runs. Not a test.
#include "benchsetup.h"
#include "shippeddatabase.h"
#include "tempworkdir.h"
#include "trade/reports/reportengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {
// An unset, non-numeric, zero or negative variable reads as a value not above 0, so the default
// size applies.
const int kLines = qEnvironmentVariableIntValue("BENCH_LINES") > 0 ? qEnvironmentVariableIntValue("BENCH_LINES")
                                                                   : BenchSetup::sized(5000, 100);
const int kRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS")
                                                                 : BenchSetup::sized(3, 1);

// The query's name "di" ties it to the repeated row and to the placeholders. The text must agree
// with what plainRun selects and paints: the same columns, order, title and footer words, or the
// two sides no longer do comparable work.
const char *kTemplate = R"(<report page="A4" margins="12">
  <query name="di">SELECT id, code, description, quantity, price, quantity * price AS total FROM line ORDER BY id</query>
  <header><p><b>Spisak artikala</b></p></header>
  <body>
    <table width="100%" border="1" cellspacing="0" cellpadding="2" style="border-collapse:collapse">
      <thead><tr><th>R.br.</th><th>Šifra</th><th>Opis</th><th>Kol.</th><th>Cijena</th><th>Ukupno</th></tr></thead>
      <tr repeat="di"><td>{{di.id}}</td><td>{{di.code}}</td><td>{{di.description}}</td>
        <td align="right">{{di.quantity|3}}</td><td align="right">{{di.price|2}}</td><td align="right">{{di.total|2}}</td></tr>
    </table>
  </body>
  <footer><p align="right">Strana {{page}} od {{pages}}</p></footer>
</report>)";

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

/// The list's lines: a table of the benchmark's own, next to the installation's.
bool fill()
{
    QSqlDatabase db = BazaTestDatabase::connection();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("CREATE TABLE line (id INTEGER PRIMARY KEY, code TEXT, description TEXT, "
                                   "quantity REAL, price REAL)")))
        return false;
    // One transaction holds all the inserts; otherwise SQLite would commit after every row.
    db.transaction();
    query.prepare(QStringLiteral("INSERT INTO line VALUES (?, ?, ?, ?, ?)"));
    for (int i = 1; i <= kLines; ++i) {
        // Values bind by position, so these five calls follow the column order of the table. After
        // exec() the positions start again at the first placeholder.
        query.addBindValue(i);
        // Padded with zeros to five digits: 7 becomes A00007, while 123456 stays whole as A123456.
        query.addBindValue(QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0')));
        query.addBindValue(QStringLiteral("Artikal broj %1 iz kataloga").arg(i));
        query.addBindValue(1 + i % 7);
        query.addBindValue(1.25 * (i % 50 + 1));
        if (!query.exec())
            return false;
    }
    return db.commit();
}

// The time includes building the engine and parsing the template, not just the rendering.
qint64 engineRun(const QString &pdf, int *pages)
{
    QElapsedTimer timer;
    timer.start();
    ReportEngine engine;
    engine.loadFromString(kTemplate, QStringLiteral("bench.lrxml"));
    engine.renderPdf(pdf);
    *pages = engine.pageCount();
    return timer.elapsed();
}

// The same strings, painted one row a line: the least a PDF of this list costs.
qint64 plainRun(const QString &pdf, int *pages)
{
    QElapsedTimer timer;
    timer.start();
    QPdfWriter writer(pdf);
    // Set before the viewport and font metrics are read, because every coordinate below is in
    // these 1/300 inch units.
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QRect page = painter.viewport();
    const int line = painter.fontMetrics().height() * 3 / 2;
    // Four line heights are kept free for the title, the footer and the gaps. The last row's
    // baseline is at (perPage + 2) * line, at least one line above the footer's.
    const int perPage = (page.height() - 4 * line) / line;
    // Rounded up, and needed in advance because each footer is painted before its page's rows.
    // With 50 rows a page, 5,000 lines give 100 pages and 5,001 give 101.
    const int total = (kLines + perPage - 1) / perPage;
    // Left edges of the six columns in percent of the page width: on a width of 2,000, column 2
    // starts at 400.
    const int columns[] = { 0, 8, 20, 62, 75, 88 };
    auto x = [&](int column) { return page.width() * columns[column] / 100; };
    QSqlQuery query(BazaTestDatabase::connection());
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT id, code, description, quantity, price, quantity * price FROM line ORDER BY id"));
    int row = 0;
    int pageNumber = 0;
    while (query.next()) {
        // True for the first row of each page. The writer starts with a page open, so newPage() is
        // skipped the first time; calling it would leave a blank sheet in front.
        if (row % perPage == 0) {
            if (pageNumber > 0)
                writer.newPage();
            ++pageNumber;
            painter.drawText(0, line, QStringLiteral("Spisak artikala"));
            painter.drawText(0, page.height() - line, QStringLiteral("Strana %1 od %2").arg(pageNumber).arg(total));
        }
        // With 50 rows a page, row 52 is the third on its page and lands at 5 * line.
        const int y = (row % perPage + 3) * line;
        painter.drawText(x(0), y, query.value(0).toString());
        painter.drawText(x(1), y, query.value(1).toString());
        painter.drawText(x(2), y, query.value(2).toString());
        painter.drawText(x(3), y, QString::number(query.value(3).toDouble(), 'f', 3));
        painter.drawText(x(4), y, QString::number(query.value(4).toDouble(), 'f', 2));
        painter.drawText(x(5), y, QString::number(query.value(5).toDouble(), 'f', 2));
        ++row;
    }
    // Ending the painter completes the PDF, so this must come before the clock is read.
    painter.end();
    *pages = pageNumber;
    return timer.elapsed();
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    TempWorkDir dir;
    TestDatabase db(TestDatabase::SQLite);
    // fill() and plainRun() fetch their connection through BazaTestDatabase, so this object has to
    // outlive the runs. Declared after db, it is also destroyed before it.
    BazaTestDatabase on(db);
    if (!db.isValid() || !ShippedDatabase::prepare(QStringLiteral("pos")) || !fill()) {
        BenchSetup::fail("the database could not be filled");
        return BenchSetup::exitStatus();
    }
    QVector<qint64> engine;
    QVector<qint64> plain;
    int enginePages = 0;
    int plainPages = 0;
    // The sides take turns, so a slow spell of the machine is less likely to hit only one. Each
    // run writes to the same two file names.
    for (int run = 0; run < kRuns; ++run) {
        engine << engineRun(dir.filePath(QStringLiteral("engine.pdf")), &enginePages);
        plain << plainRun(dir.filePath(QStringLiteral("plain.pdf")), &plainPages);
    }
    // Ascending order puts the fastest run first, which is the one printed.
    std::sort(engine.begin(), engine.end());
    std::sort(plain.begin(), plain.end());
    // A plain run under a millisecond reads as 0, so the divisor is held at 1 or more.
    std::printf("%d lines: report engine %lld ms (%d pages), QPainter %lld ms (%d pages), ratio %.2fx (best of %d)\n",
                kLines, static_cast<long long>(engine.first()), enginePages, static_cast<long long>(plain.first()),
                plainPages, double(engine.first()) / double(qMax<qint64>(1, plain.first())), kRuns);
    if (enginePages == 0 || plainPages == 0)
        BenchSetup::fail("a PDF has no pages");
    return BenchSetup::exitStatus();
}
