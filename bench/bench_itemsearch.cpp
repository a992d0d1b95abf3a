// The advanced item search's cost per keystroke: typing a name into the dialog (shown
// offscreen) over 100,000 items with 100,000 stock entries, each keystroke rebinding and
// running the prepared statement, filling the model and sizing the table, against the
// same statement run bare with QSqlQuery, reading as many rows as the model fetched. On
// SQLite and, when KELVORA_TEST_MYSQL_* name a server, on MariaDB. Debug lines off. Prints
// the figures; not a test.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "pos/sales/itemsearchform.h"
#include "silentengine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQueryModel>
#include <QTemporaryDir>

#include <cstdio>

namespace {
const int kItems = BenchSetup::sized(100000, 500);
const char *const kTyped = "tikal 4711";

bool seedItemSearch()
{
    QSqlDatabase db = BazaTestDatabase::connection();
    db.transaction();
    QSqlQuery item(db);
    item.prepare(QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, part_number, name, measure, price, "
                                "status_id) VALUES (?, 1, 1, ?, ?, ?, 'kom', ?, 1)"));
    QSqlQuery stock(db);
    stock.prepare(QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (?, 1, ?, ?)"));
    for (int i = 0; i < kItems; ++i) {
        const int id = 1000 + i;
        item.addBindValue(id);
        item.addBindValue(QStringLiteral("C%1").arg(i));
        item.addBindValue(QStringLiteral("P%1").arg(i));
        item.addBindValue(QStringLiteral("Artikal %1 kom").arg(i));
        item.addBindValue(1 + i % 50);
        stock.addBindValue(1000 + i);
        stock.addBindValue(id);
        stock.addBindValue(i % 7);
        if (!item.exec() || !stock.exec())
            return false;
    }
    return db.commit();
}

void measure(TestDatabase::Driver driver)
{
    const char *name = driver == TestDatabase::SQLite ? "SQLite" : "MariaDB";
    TestDatabase db(driver);
    BazaTestDatabase on(db);
    if (!db.isValid() || !EngineDatabase::prepare() || !seedItemSearch()) {
        BenchSetup::fail("%s: no database (%s)", name, qPrintable(db.unavailableReason()));
        return;
    }
    ItemModel::instance()->loadTable();
    const QString typed = QString::fromLatin1(kTyped);

    ItemSearchForm form;
    form.show();
    QApplication::processEvents();
    // One keystroke is one search: bound, run, the model filled, the columns sized. Then
    // the same typing with the dialog painted after every keystroke.
    QList<int> fetched;
    QElapsedTimer timer;
    timer.start();
    for (int length = 1; length <= typed.size(); ++length) {
        form.name->setText(typed.left(length));
        fetched << form.resultModel->rowCount();
    }
    const double dialogMs = timer.nsecsElapsed() / 1e6 / typed.size();
    // Every item's name holds the first letter typed.
    if (fetched.first() == 0)
        BenchSetup::fail("%s: the search found nothing", name);
    form.name->clear();
    QApplication::processEvents();
    timer.restart();
    for (int length = 1; length <= typed.size(); ++length) {
        form.name->setText(typed.left(length));
        QApplication::processEvents();
    }
    const double paintedMs = timer.nsecsElapsed() / 1e6 / typed.size();

    QSqlQuery bare(BazaTestDatabase::connection());
    bare.prepare(form.statementText());
    timer.restart();
    for (int length = 1; length <= typed.size(); ++length) {
        bare.bindValue(QStringLiteral(":pCode"), QStringLiteral("%%"));
        bare.bindValue(QStringLiteral(":pItemId"), 0);
        bare.bindValue(QStringLiteral(":pItem"), QStringLiteral("%") + typed.left(length) + QStringLiteral("%"));
        bare.bindValue(QStringLiteral(":pPartNumber"), QStringLiteral("%%"));
        bare.bindValue(QStringLiteral(":pTaxId"), 0);
        bare.bindValue(QStringLiteral(":pCollectionId"), 0);
        bare.bindValue(QStringLiteral(":pMinPrice"), 0);
        bare.bindValue(QStringLiteral(":pMaxPrice"), 0);
        bare.exec();
        for (int row = 0; row < fetched.at(length - 1) && bare.next(); ++row)
            bare.value(0);
    }
    const double bareMs = timer.nsecsElapsed() / 1e6 / typed.size();
    std::printf("%s, %d items and stock entries, %d keystrokes: dialog search %.1f ms a keystroke, bare statement "
                "%.1f ms, ratio %.2f; with the dialog painted after each keystroke %.1f ms (%.2f)\n",
                name, kItems, int(typed.size()), dialogMs, bareMs, dialogMs / bareMs, paintedMs, paintedMs / bareMs);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    if (!BenchSetup::startSilentEngine(qEnvironmentVariableIsSet("BENCH_DEBUG")))
        return 1;
    measure(TestDatabase::SQLite);
    if (TestDatabase::mariaDbConfigured())
        measure(TestDatabase::MariaDB);
    SyncTables::dropMysqlSchema();
    return BenchSetup::exitStatus();
}
