// The store stock view and the document record view over documents written by SQL.
#include "enginedatabase.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/backoffice/storestocktotals.h"
#include "printedpdf.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
bool exec(const QString &sql)
{
    return BazaTestDatabase::exec(sql);
}

constexpr int kStore = EngineDatabase::kStoreId;
/// The second store the engine tests add.
constexpr int kSecondStore = 3;

/// A document of the store as customer (in) or supplier (out), with its status.
bool movement(int id, const QString &status, int customer, int supplier)
{
    return exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, customer_id, supplier_id) "
                               "VALUES (%1, 'invoice', 1, '2026-12-17 08:00:00', '%2', %3, %4)")
                    .arg(id)
                    .arg(status)
                    .arg(customer ? QString::number(customer) : QStringLiteral("NULL"))
                    .arg(supplier ? QString::number(supplier) : QStringLiteral("NULL")));
}

bool line(int documentId, int itemId, double quantity, double price = 99)
{
    return exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, total) VALUES (%1, "
                               "%2, %3, %4, %5)")
                    .arg(documentId)
                    .arg(itemId ? QString::number(itemId) : QStringLiteral("NULL"))
                    .arg(quantity)
                    .arg(price)
                    .arg(quantity * price));
}

/// Items the store received whose names sort differently by case, by digits read as text and
/// by letters outside ASCII, some with equal prices, some without a collection (NULL) and two
/// collections that differ only by case. Their ids do not follow any of the orders.
bool receiveMixedItems()
{
    bool ok = exec(QStringLiteral("INSERT INTO item (id, type_id, name, price) VALUES (20, 0, 'napici', 0), (21, 0, "
                                  "'Napici', 0), (22, 0, 'Žitarice', 0)"));
    ok = ok && exec(QStringLiteral("UPDATE item SET collection_id = 21 WHERE id = 1"));
    ok = ok
        && exec(QStringLiteral("INSERT INTO item (id, type_id, name, price, collection_id) VALUES (30, 1, 'kafa', "
                               "3.5, 20), (31, 1, '10 kom', 120, NULL), (32, 1, '9 kom', 3.5, 22), (33, 1, 'Šećer', "
                               "0.5, 21), (34, 1, 'zlato', 10, NULL), (35, 1, 'Zlato', 12, 20)"));
    ok = ok && movement(1, "ok", kStore, 0);
    int quantity = 7;
    for (int item : { 1, 2, 3, 30, 31, 32, 33, 34, 35 })
        ok = ok && line(1, item, (quantity = (quantity * 5) % 13) - 6);
    return ok;
}

/// More items than a query model fetches at once (256), received by the store in one
/// document; their names and quantities follow neither their ids nor each other.
bool receiveManyItems(int count)
{
    QStringList items;
    QStringList lines;
    for (int k = 0; k < count; ++k) {
        const int id = 100 + k;
        items << QStringLiteral("(%1, 1, 'Artikal %2', %3)")
                     .arg(id)
                     .arg((k * 37) % count, 3, 10, QLatin1Char('0'))
                     .arg(k % 7 + 1);
        lines << QStringLiteral("(1, %1, %2, 1, %2)").arg(id).arg((k * 53) % count + 1);
    }
    return exec(QStringLiteral("INSERT INTO item (id, type_id, name, price) VALUES ") + items.join(QLatin1Char(',')))
        && movement(1, "ok", kStore, 0)
        && exec(QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, total) VALUES ")
                + lines.join(QLatin1Char(',')));
}

/// Every row of `model`, its cells as text.
QStringList rowsOf(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

/// The values of `model` in a model of their own, for a proxy to sort as the view once did.
void copyInto(const QAbstractItemModel *model, QStandardItemModel *copy)
{
    copy->setRowCount(model->rowCount());
    copy->setColumnCount(model->columnCount());
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            copy->setData(copy->index(r, c), model->index(r, c).data());
}

/// The rows of `form` in the order shown, "name|quantity|value", and the total below them.
QStringList shownRows(const StoreStockForm &form)
{
    QAbstractItemModel *rows = form.findChild<QTableView *>(QStringLiteral("tableView"))->model();
    QStringList listed;
    for (int r = 0; r < rows->rowCount(); ++r)
        listed << QStringLiteral("%1|%2|%3")
                      .arg(rows->index(r, 1).data().toString())
                      .arg(rows->index(r, 3).data().toDouble(), 0, 'f', 3)
                      .arg(rows->index(r, 4).data().toDouble(), 0, 'f', 2);
    return listed << form.findChild<QLabel *>(QStringLiteral("ukupno"))->text();
}

/// The store's rows as the view lists them, by name, and the total.
QStringList viewed(int store)
{
    StoreStockForm form(store);
    // The rows come from a thread of their own.
    for (int waited = 0; form.isLoading() && waited < 10000; waited += 10)
        QTest::qWait(10);
    QStringList listed = shownRows(form);
    const QString total = listed.takeLast();
    listed.sort();
    return listed << total;
}

/// The same by the view's definition of its numbers, summed from every line of every closed
/// document: the statement the view once ran, listing the items with any line of the store.
QStringList summed(int store)
{
    const QString sources = QStringLiteral(
        " FROM document d INNER JOIN document_item di ON d.id = di.document_id INNER JOIN item i ON i.id = "
        "di.item_id LEFT JOIN item ig ON ig.id = i.collection_id WHERE d.status = 'ok' GROUP BY ig.name, i.id, "
        "i.name, i.price HAVING SUM(CASE WHEN d.customer_id = %1 OR d.supplier_id = %1 THEN 1 ELSE 0 END) > 0")
                                .arg(store);
    const QString signedQuantity = QStringLiteral("(CASE WHEN d.customer_id = %1 THEN di.quantity ELSE 0 END - CASE "
                                                  "WHEN d.supplier_id = %1 THEN di.quantity ELSE 0 END)")
                                       .arg(store);
    QStringList listed;
    double total = 0;
    for (const QVariantList &row : BazaTestDatabase::rows(
             QStringLiteral("SELECT i.name, SUM(%1), SUM(i.price * %1)").arg(signedQuantity) + sources)) {
        listed << QStringLiteral("%1|%2|%3")
                      .arg(row.value(0).toString())
                      .arg(row.value(1).toDouble(), 0, 'f', 3)
                      .arg(row.value(2).toDouble(), 0, 'f', 2);
        total += row.value(2).toDouble();
    }
    listed.sort();
    return listed << QString::number(total, 'f', 2) + QStringLiteral("  ");
}
} // namespace

/// Presses the print button of `form`, answers the printer's dialog with a PDF file and gives
/// the printed text once the list is printed, with the GUI thread's longest stop meanwhile
/// (the gap between two turns of its event loop) in `longestStall`.
QString printedList(StoreStockForm &form, qint64 *longestStall = nullptr)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("stanje.pdf"));
    Baza::setDialogRunner([&pdf](QDialog *dialog) {
        if (auto *ask = qobject_cast<QPrintDialog *>(dialog)) {
            ask->printer()->setOutputFormat(QPrinter::PdfFormat);
            ask->printer()->setOutputFileName(pdf);
            return int(QDialog::Accepted);
        }
        return PrintedPdf::answerPreview(dialog, pdf);
    });
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = qMax(longest, sinceLast.restart()); });
    sinceLast.start();
    beat.start();
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
    for (int waited = 0; form.isPrinting() && waited < 60000; waited += 10)
        QTest::qWait(10);
    QTest::qWait(20);
    beat.stop();
    Baza::setDialogRunner(nullptr);
    if (longestStall)
        *longestStall = longest;
    return PrintedPdf::text(pdf);
}

/// The row's engine database with the running totals in place, its log kept quiet.
#define STOCK_DATABASE()                                                                                               \
    ENGINE_DATABASE();                                                                                                 \
    LogCapture quiet;                                                                                                  \
    quiet.setQuiet(true);                                                                                              \
    QCOMPARE(StoreStockTotals::ensure(BazaTestDatabase::connection()).error, QString())

class TestStoreStockForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void stock_data() { TestDatabase::addDriverRows(); }
    void stock()
    {
        STOCK_DATABASE();
        // A collection (an item of type 0) over coffee; water and the service have none.
        QVERIFY(exec(QStringLiteral("INSERT INTO item (id, type_id, name, price) VALUES (9, 0, 'Napici', 0)")));
        QVERIFY(exec(QStringLiteral("UPDATE item SET collection_id = 9 WHERE id = 1")));
        QVERIFY(movement(1, "ok", kStore, 0) && line(1, 1, 10) && line(1, 2, 2) && line(1, 0, 5));
        QVERIFY(movement(2, "ok", 6, kStore) && line(2, 1, 4) && line(2, 2, 2) && line(2, 3, 7));
        QVERIFY(movement(3, "open", kStore, 0) && line(3, 1, 100));
        QVERIFY(movement(4, "deleted", kStore, 0) && line(4, 2, 100));
        QVERIFY(movement(5, "ok", kStore, kStore) && line(5, 2, 3)); // in and out at once: 0
        QVERIFY(movement(6, "ok", 6, kStore) && line(6, 2, 5));      // more sold than received

        StoreStockForm form(kStore);
        QTRY_VERIFY(!form.isLoading());
        auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
        QAbstractItemModel *rows = table->model();
        QStringList listed;
        for (int r = 0; r < rows->rowCount(); ++r) {
            listed << QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(rows->index(r, 0).data().toString(), rows->index(r, 1).data().toString())
                          .arg(rows->index(r, 2).data().toDouble())
                          .arg(rows->index(r, 3).data().toDouble())
                          .arg(rows->index(r, 4).data().toDouble());
        }
        // Collection descending first; the service was only ever sold, and is listed too.
        QCOMPARE(listed, QStringList({ "Napici|Kafa|3.5|6|21", "|Voda|3|-5|-15", "|Usluga|10|-7|-70" }));
        QCOMPARE(rows->headerData(3, Qt::Horizontal).toString(), QStringLiteral("kolicina"));
        auto *total = form.findChild<QLabel *>(QStringLiteral("ukupno"));
        QCOMPARE(total->text(), QStringLiteral("-64.00  "));

        QVERIFY(line(1, 2, 10));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("reload")), Qt::LeftButton);
        QTRY_VERIFY(!form.isLoading());
        QCOMPARE(total->text(), QStringLiteral("-34.00  "));

        const QString printed = printedList(form);
        QVERIFY2(printed.contains(QStringLiteral("Kafa")) && printed.contains(QStringLiteral("-34.00")),
                 qPrintable(printed));

        StoreStockForm empty(kSecondStore);
        QTRY_VERIFY(!empty.isLoading());
        QCOMPARE(empty.findChild<QTableView *>(QStringLiteral("tableView"))->model()->rowCount(), 0);
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("ukupno"))->text(), QStringLiteral("0.00  "));
    }

    // The rows come sorted as the view shows them, and a header click sorts them on a thread
    // of their own: the GUI thread only puts them in place, in the order a proxy gave.
    void sortsOffTheGuiThread_data() { TestDatabase::addDriverRows(); }
    void sortsOffTheGuiThread()
    {
        STOCK_DATABASE();
        QVERIFY(receiveMixedItems());

        StoreStockForm form(kStore);
        auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
        QHeaderView *header = table->horizontalHeader();
        const QAbstractItemModel *shown = table->model();
        // The rows as they come, beneath any proxy that would sort them on the GUI thread.
        const QAbstractItemModel *arrived = shown;
        while (auto *proxied = qobject_cast<const QAbstractProxyModel *>(arrived))
            arrived = proxied->sourceModel();
        QStringList putInPlace;
        int relayouts = 0;
        connect(arrived, &QAbstractItemModel::modelReset, [&] { putInPlace = rowsOf(arrived); });
        connect(shown, &QAbstractItemModel::layoutChanged, [&] { ++relayouts; });
        QTRY_VERIFY(!form.isLoading());
        QCOMPARE(shown->rowCount(), 9);
        QCOMPARE(header->sortIndicatorSection(), 0);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

        // In order when they come (sorting them again changes nothing), and not sorted after.
        QStandardItemModel read;
        copyInto(shown, &read);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&read);
        proxy.sort(0, Qt::DescendingOrder);
        QCOMPARE(putInPlace, rowsOf(&proxy));
        QCOMPARE(relayouts, 0);

        const QList<QPair<int, Qt::SortOrder>> clicks { { 1, Qt::AscendingOrder },  { 2, Qt::DescendingOrder },
                                                        { 3, Qt::AscendingOrder },  { 0, Qt::AscendingOrder },
                                                        { 4, Qt::DescendingOrder }, { 1, Qt::DescendingOrder },
                                                        { 2, Qt::AscendingOrder } };
        for (const auto &click : clicks) {
            table->setCurrentIndex(shown->index(2, 1));
            const QString current = rowsOf(shown).at(2);
            const QStringList before = rowsOf(shown);
            QSignalSpy sorted(shown, &QAbstractItemModel::layoutChanged);
            header->setSortIndicator(click.first, click.second);
            // The header shows the order asked at once; the rows change when their thread is done.
            QCOMPARE(header->sortIndicatorSection(), click.first);
            QCOMPARE(rowsOf(shown), before);
            QVERIFY(sorted.wait(5000));
            proxy.sort(click.first, click.second);
            QCOMPARE(rowsOf(shown), rowsOf(&proxy));
            // The current row stays with its item.
            QCOMPARE(rowsOf(shown).at(table->currentIndex().row()), current);
        }

        // Another order asked while the rows are read: they are sorted to it when they come.
        StoreStockForm again(kStore);
        again.findChild<QTableView *>(QStringLiteral("tableView"))->horizontalHeader()->setSortIndicator(
            3, Qt::AscendingOrder);
        QTRY_VERIFY(!again.isLoading());
        QSortFilterProxyModel byQuantity;
        byQuantity.setSourceModel(&read);
        byQuantity.sort(3, Qt::AscendingOrder);
        QTRY_COMPARE(rowsOf(again.findChild<QTableView *>(QStringLiteral("tableView"))->model()),
                     rowsOf(&byQuantity));
    }

    // A list longer than one fetch is listed and sorted whole, on either driver, and its
    // numbers are still the ones summed from every line.
    void sortsTheWholeList_data() { TestDatabase::addDriverRows(); }
    void sortsTheWholeList()
    {
        STOCK_DATABASE();
        constexpr int kItems = 300;
        QVERIFY(receiveManyItems(kItems));
        const QStringList expected = summed(kStore);
        QCOMPARE(expected.size(), kItems + 1);

        StoreStockForm form(kStore);
        QTRY_VERIFY(!form.isLoading());
        auto *table = form.findChild<QTableView *>(QStringLiteral("tableView"));
        QStringList listed = shownRows(form);
        const QString total = listed.takeLast();
        listed.sort();
        QCOMPARE(listed << total, expected);

        // By name: the names are of one width, so the statement's rows sorted as text are in order.
        table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
        QTRY_COMPARE(shownRows(form), expected);
        // By quantity, greatest first: every quantity from kItems down to 1.
        const auto quantities = [table] {
            QList<int> shown;
            for (int r = 0; r < table->model()->rowCount(); ++r)
                shown << table->model()->index(r, 3).data().toInt();
            return shown;
        };
        QList<int> descending;
        for (int quantity = kItems; quantity > 0; --quantity)
            descending << quantity;
        table->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
        QTRY_COMPARE(quantities(), descending);
    }

    // A long list is printed on a thread of its own: the GUI thread never stops for longer
    // than the window allows, and every row is on the paper.
    void printsALongListWithoutStalling_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::newRow("sqlite") << TestDatabase::SQLite;
    }
    void printsALongListWithoutStalling()
    {
        if (!PrintedPdf::textToolPresent())
            QSKIP("pdftotext is not installed");
        STOCK_DATABASE();
        constexpr int kItems = 5000;
        QVERIFY(receiveManyItems(kItems));
        StoreStockForm form(kStore);
        QTRY_VERIFY_WITH_TIMEOUT(!form.isLoading(), 20000);
        qint64 longest = 0;
        const QString printed = printedList(form, &longest);
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
        QCOMPARE(printed.count(QStringLiteral("Artikal ")), kItems);
        QVERIFY(printed.contains(QStringLiteral("ukupno vrijednost robe")));
    }

    // The totals follow every way documents change, two stores and a customer apart, and
    // say what summing every line says; a rebuild from the documents says the same.
    void totalsFollowEveryChange_data() { TestDatabase::addDriverRows(); }
    void totalsFollowEveryChange()
    {
        ENGINE_DATABASE();
        LogCapture quiet;
        quiet.setQuiet(true);
        // Documents from before the totals existed are counted when they are made.
        QVERIFY(movement(1, "ok", kStore, 6) && line(1, 1, 10) && line(1, 2, 4));
        QVERIFY(movement(2, "ok", kSecondStore, kStore) && line(2, 1, 3));
        QCOMPARE(StoreStockTotals::ensure(BazaTestDatabase::connection()).error, QString());
        const auto same = [] {
            for (int store : { kStore, kSecondStore, 6 }) {
                if (viewed(store) != summed(store)) {
                    qWarning() << store << viewed(store) << summed(store);
                    return false;
                }
            }
            return true;
        };
        QVERIFY(same());
        // A sale made open, its lines added, then closed; a return (negative quantities).
        QVERIFY(movement(3, "open", 6, kStore) && line(3, 1, 2) && line(3, 3, 1) && line(3, 0, 9));
        QVERIFY(same());
        QVERIFY(exec(QStringLiteral("UPDATE document SET status = 'ok' WHERE id = 3")));
        QVERIFY(movement(4, "ok", 6, kStore) && line(4, 1, -1));
        QVERIFY(same());
        // The editor: a line's quantity and item, a document's store, a line moved away.
        QVERIFY(exec(QStringLiteral("UPDATE document_item SET quantity = 5 WHERE document_id = 1 AND item_id = 2")));
        QVERIFY(exec(QStringLiteral("UPDATE document_item SET item_id = 2 WHERE document_id = 3 AND item_id = 3")));
        QVERIFY(exec(QStringLiteral("UPDATE document SET supplier_id = %1 WHERE id = 2").arg(kSecondStore)));
        QVERIFY(exec(QStringLiteral("UPDATE document_item SET document_id = 4 WHERE document_id = 2")));
        QVERIFY(same());
        // Status marks and deletes.
        QVERIFY(exec(QStringLiteral("UPDATE document SET status = 'deleted' WHERE id = 4")));
        QVERIFY(same());
        QVERIFY(exec(QStringLiteral("DELETE FROM document_item WHERE document_id = 3 AND item_id = 1")));
        QVERIFY(exec(QStringLiteral("DELETE FROM document WHERE id = 1")));
        QVERIFY(same());
        QVERIFY(exec(QStringLiteral("UPDATE document SET status = 'ok' WHERE id = 4")));
        QVERIFY(same());

        // Without its triggers (a server that refused them) the view sums every line.
        const QStringList before = viewed(kStore);
        QVERIFY(exec(QStringLiteral("DROP TRIGGER store_stock_total__line_ad")));
        QVERIFY(exec(QStringLiteral("UPDATE store_stock_total SET quantity = 99")));
        QCOMPARE(viewed(kStore), before);
        QVERIFY(quiet.contains(QtWarningMsg, QStringLiteral("tabela store_stock_total nije spremna")));
        QCOMPARE(StoreStockTotals::ensure(BazaTestDatabase::connection()).error, QString());
        QCOMPARE(viewed(kStore), before);
        QVERIFY(exec(QStringLiteral("UPDATE store_stock_total SET quantity = 99")));
        QString error;
        QVERIFY(StoreStockTotals::rebuild(BazaTestDatabase::connection(), &error) > 0);
        QVERIFY(same());
        // A second start finds the totals and their triggers in place.
        QCOMPARE(StoreStockTotals::ensure(BazaTestDatabase::connection()).changed, QString());
    }

    void recordView()
    {
        ENGINE_SQLITE();
        QVERIFY(movement(1, "ok", 6, kStore) && movement(2, "ok", 0, kStore)
                && movement(3, "ok", kStore, kSecondStore));
        DocumentForm form;
        auto *id = form.findChild<QLineEdit *>(QStringLiteral("id"));
        auto *type = form.findChild<QLineEdit *>(QStringLiteral("type"));
        auto *next = form.findChild<QPushButton *>(QStringLiteral("next"));
        auto *previous = form.findChild<QPushButton *>(QStringLiteral("previous"));
        // The document without a customer is not among the rows; stepping stops at the ends.
        QCOMPARE(id->text(), QStringLiteral("1"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(id->text(), QStringLiteral("3"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(id->text(), QStringLiteral("3"));
        type->setText(QStringLiteral("edited"));
        QTest::mouseClick(previous, Qt::LeftButton);
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(id->text(), QStringLiteral("1"));
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type = 'edited'")).toInt(),
                 0);
    }
};

QTEST_MAIN(TestStoreStockForm)
#include "tst_storestockform.moc"
