// The store stock view and the document record view over documents written by SQL.
#include "../engine/enginedatabase.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/storestockform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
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
} // namespace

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
        ENGINE_DATABASE();
        LogCapture quiet;
        quiet.setQuiet(true);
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
        // Collection descending first; the service was only ever sold: not listed.
        QCOMPARE(listed, QStringList({ "Napici|Kafa|3.5|6|21", "|Voda|3|-5|-15" }));
        QCOMPARE(rows->headerData(3, Qt::Horizontal).toString(), QStringLiteral("kolicina"));
        auto *total = form.findChild<QLabel *>(QStringLiteral("ukupno"));
        QCOMPARE(total->text(), QStringLiteral("6.00  "));

        QVERIFY(line(1, 2, 10));
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("reload")), Qt::LeftButton);
        QCOMPARE(total->text(), QStringLiteral("36.00  "));

        QString printed;
        Baza::setDialogRunner([&printed](QDialog *dialog) {
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog))
                printed = preview->property("text").toString();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("pushButton")), Qt::LeftButton);
        Baza::setDialogRunner(nullptr);
        QVERIFY2(printed.contains(QStringLiteral("Kafa")) && printed.contains(QStringLiteral("36.00")),
                 qPrintable(printed));

        StoreStockForm empty(kSecondStore);
        QCOMPARE(empty.findChild<QTableView *>(QStringLiteral("tableView"))->model()->rowCount(), 0);
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("ukupno"))->text(), QStringLiteral("0.00  "));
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
