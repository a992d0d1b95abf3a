// The sales screen's lookup of a scanned text (barcode, scale label, item code, part number,
// in the search's order) against plain QHash<QString,int> lookups of the same keys, with
// 10,000 and 100,000 items and as many barcodes loaded into the catalogue models on SQLite;
// then whole scans (lookup, line added, document saved) through the sales screen on SQLite
// and, when KELVORA_TEST_MYSQL_* name a server, on MariaDB. Debug lines off. Prints the
// figures; not a test.
#include "benchsetup.h"
#include "enginedatabase.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/retail.h"
#include "silentengine.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <vector>

namespace {
// Texts in one timed pass; scannedTexts() deals them out in rounds of eight, so 10,000 make 1,250
// full rounds.
const int kScans = BenchSetup::sized(10000, 100);

// Thirteen characters, item 42 giving 3800000000042. The prefix 38 keeps these clear of the 28 and
// 29 tests for scale labels, so a barcode hit ends at the first step.
QString scanBarcode(int i) { return QStringLiteral("38%1").arg(i, 11, 10, QLatin1Char('0')); }
QString scanCode(int i) { return QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')); }
QString scanPartNumber(int i) { return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')); }
// Every hundredth item is a scale article with the label barcode 28nnnnn00000.
QString scanArticle(int i) { return QStringLiteral("28%1").arg(i / 100, 5, 10, QLatin1Char('0')) + QStringLiteral("00000"); }

/// `items` items, one barcode each, a label barcode for every hundredth; ids from 1000.
bool seedCatalogue(int items)
{
    // One transaction around all inserts: without it each row would be a commit of its own and the
    // seeding would take far longer than the measurements.
    QSqlDatabase db = BazaTestDatabase::connection();
    db.transaction();
    QSqlQuery item(db);
    item.prepare(QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, part_number, name, price, status_id) "
                                "VALUES (?, 1, 1, ?, ?, ?, 1, 1)"));
    QSqlQuery barcode(db);
    barcode.prepare(QStringLiteral("INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (?, ?, ?, 1)"));
    // Counted apart from the items, because every hundredth item takes two barcodes: 10,000 items
    // use 10,100 barcode ids, 1000 to 11099.
    int barcodeId = 1000;
    for (int i = 0; i < items; ++i) {
        const int id = 1000 + i;
        // The values bind by position, so their order must follow the placeholders above; after
        // each exec() the binding starts again at the first one.
        item.addBindValue(id);
        item.addBindValue(scanCode(i));
        item.addBindValue(scanPartNumber(i));
        item.addBindValue(QStringLiteral("Artikal %1").arg(i));
        if (!item.exec())
            return false;
        // Item 1200 gets 3800000001200 and the label barcode 280001200000, and both rows lead to
        // its id 2200.
        const QStringList codes = i % 100 == 0 ? QStringList { scanBarcode(i), scanArticle(i) }
                                               : QStringList { scanBarcode(i) };
        for (const QString &code : codes) {
            barcode.addBindValue(barcodeId++);
            barcode.addBindValue(id);
            barcode.addBindValue(code);
            if (!barcode.exec())
                return false;
        }
    }
    return db.commit();
}

/// The scanned texts: barcode hits, code and part-number hits after misses, scale labels
/// (of an article and of a code), unknown texts.
QStringList scannedTexts(int items)
{
    // The fixed seed gives the same texts on every run for the same number of items, so figures
    // from two runs can be compared.
    QRandomGenerator random(7);
    QStringList texts;
    for (int n = 0; n < kScans; ++n) {
        const int i = random.bounded(items);
        // Of every eight texts three are barcodes, which the first step finds; the other five each
        // take a longer way through the search, the last one to its very end without a hit.
        switch (n % 8) {
        case 0: case 1: case 2: texts << scanBarcode(i); break;
        case 3: texts << scanCode(i); break;
        case 4: texts << scanPartNumber(i); break;
        // A label as scanned differs from the stored barcode in its tail: i = 1234 goes back to
        // item 1200, whose 280001200000 becomes 2800012012345, 13 characters. The lookup has to
        // put the zeros back to find it.
        case 5: texts << scanArticle(i - i % 100).left(7) + QStringLiteral("01234") + QStringLiteral("5"); break;
        // The remainder keeps the number within five digits, so the text is 13 characters long and
        // passes the label test: i = 42 gives 2900042000307, from which the lookup takes 00042 as
        // the code.
        case 6: texts << QStringLiteral("29") + QStringLiteral("%1").arg(i % 100000, 5, 10, QLatin1Char('0')) + QStringLiteral("000307"); break;
        default: texts << QStringLiteral("X%1").arg(i); break;
        }
    }
    return texts;
}

/// The search's lookup step, in its order, through the models.
int lookUp(ItemBarcodeModel *barcodes, ItemModel *items, const QString &text)
{
    // The whole text is tried as a barcode before anything else, so a stored barcode wins over a
    // label, a code or a part number with the same text. The row answers with its item_id, the
    // later steps with the item's own id, which is the same number.
    if (const ItemBarcode *hit = barcodes->findBarcode(text))
        return hit->value(QStringLiteral("item_id")).toInt();
    if ((text.startsWith(QLatin1String("28")) || text.startsWith(QLatin1String("29")))
        && (text.size() == 12 || text.size() == 13)) {
        // Seven characters name the article and the rest varies from label to label: 2800012012345
        // is looked up as 280001200000. When neither this nor the code within the label is found,
        // the text goes on to the ordinary code and part number steps.
        if (const ItemBarcode *label = barcodes->findBarcode(text.left(7) + QStringLiteral("00000")))
            return label->value(QStringLiteral("item_id")).toInt();
        if (const Item *item = items->findFirst(QStringLiteral("code"), text.mid(2, 5)))
            return item->id();
    }
    if (const Item *item = items->findFirst(QStringLiteral("code"), text))
        return item->id();
    if (const Item *item = items->findFirst(QStringLiteral("part_number"), text))
        return item->id();
    // Zero means nothing found, which works because the seeded ids start at 1000.
    return 0;
}

/// The same steps on plain hashes of the same keys.
struct PlainHashes
{
    QHash<QString, int> barcodes, codes, partNumbers;
    // Must keep the steps and the order of lookUp() above: the ratio compares equal work only
    // then, and lookupFigures() fails when the two sides find different numbers of texts. A
    // missing key gives 0, so each step tests for that.
    int lookUp(const QString &text) const
    {
        if (int id = barcodes.value(text))
            return id;
        if ((text.startsWith(QLatin1String("28")) || text.startsWith(QLatin1String("29")))
            && (text.size() == 12 || text.size() == 13)) {
            if (int id = barcodes.value(text.left(7) + QStringLiteral("00000")))
                return id;
            if (int id = codes.value(text.mid(2, 5)))
                return id;
        }
        if (int id = codes.value(text))
            return id;
        return partNumbers.value(text);
    }
};

// The best pass counts, since other work on the machine can only add time. Both sides are called
// through std::function and so carry the same call cost. `found` is cleared for each pass and ends
// as the hits of one pass, not their sum; `texts` must not be empty, as the time is divided by its
// size.
double nanosPerScan(const std::function<int(const QString &)> &find, const QStringList &texts, int &found)
{
    double best = 1e18;
    for (int run = 0; run < BenchSetup::sized(5, 1); ++run) {
        found = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString &text : texts)
            found += find(text) != 0;
        best = std::min(best, double(timer.nsecsElapsed()) / texts.size());
    }
    return best;
}

bool lookupFigures(int items)
{
    TestDatabase db(TestDatabase::SQLite);
    BazaTestDatabase on(db);
    if (!EngineDatabase::prepare() || !seedCatalogue(items))
        return false;
    // The rows were inserted with plain SQL, past the models, so both are loaded only after the
    // seeding.
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    PlainHashes hashes;
    // The hashes are filled from the models' own rows, not from the database, so both sides hold
    // the same keys.
    for (const Record *row : qAsConst(ItemBarcodeModel::instance()->rows))
        hashes.barcodes.insert(row->value(QStringLiteral("barcode")).toString(), row->value(QStringLiteral("item_id")).toInt());
    for (const Record *row : qAsConst(ItemModel::instance()->rows)) {
        hashes.codes.insert(row->value(QStringLiteral("code")).toString(), row->id());
        hashes.partNumbers.insert(row->value(QStringLiteral("part_number")).toString(), row->id());
    }
    const QStringList texts = scannedTexts(items);
    int viaModels = 0;
    int viaHashes = 0;
    // The first lookup builds the indexes: timed apart.
    QElapsedTimer build;
    build.start();
    lookUp(ItemBarcodeModel::instance(), ItemModel::instance(), texts.first());
    const double buildMs = build.nsecsElapsed() / 1e6;
    const double models = nanosPerScan(
        [](const QString &text) { return lookUp(ItemBarcodeModel::instance(), ItemModel::instance(), text); }, texts,
        viaModels);
    const double plain = nanosPerScan([&hashes](const QString &text) { return hashes.lookUp(text); }, texts, viaHashes);
    std::printf("%6d items: lookup %.0f ns/scan, plain hash %.0f ns/scan, ratio %.2f (found %d of %d, hash %d); "
                "first lookup with index build %.1f ms\n",
                items, models, plain, models / plain, viaModels, kScans, viaHashes, buildMs);
    return viaModels == viaHashes;
}

void wholeScans(TestDatabase::Driver driver)
{
    TestDatabase db(driver);
    BazaTestDatabase on(db);
    const int items = BenchSetup::sized(100000, 1000);
    // The order matters: the tables are prepared before they are seeded, and neither is tried on a
    // database that is not valid.
    if (!db.isValid() || !EngineDatabase::prepare() || !seedCatalogue(items)) {
        BenchSetup::fail("whole scan on %s: no database (%s)", driver == TestDatabase::SQLite ? "SQLite" : "MariaDB",
                         qPrintable(db.unavailableReason()));
        return;
    }
    ItemModel::instance()->loadTable();
    ItemBarcodeModel::instance()->load();
    PosCore core;
    Retail screen;
    const int scans = BenchSetup::sized(50, 5);
    QElapsedTimer timer;
    timer.start();
    // Steps of 997 spread the scans over the catalogue without repeating an item: 0, 997, 1994 and
    // so on, and with 1,000 items 0, 997, 994, 991, 988. The check below counts on one line for
    // each scan.
    for (int i = 0; i < scans; ++i)
        screen.searchItem(scanBarcode(i * 997 % items));
    std::printf("whole scan on %s (lookup, line added, document saved; document of 1 to %d lines): %.2f ms/scan, "
                "%d lines\n",
                driver == TestDatabase::SQLite ? "SQLite" : "MariaDB", scans, timer.nsecsElapsed() / 1e6 / scans,
                core.document()->documentItemModel->rowCount());
    if (core.document()->documentItemModel->rowCount() != scans)
        BenchSetup::fail("%d scans made %d lines", scans, core.document()->documentItemModel->rowCount());
}
} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is made, because its constructor picks the platform plugin; the
    // sales screen then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSetup::startSilentEngine())
        return 1;
    bool agree = true;
    // The call stands before `agree`, so the larger catalogue is still measured when the smaller
    // one has failed.
    for (int items : { BenchSetup::sized(10000, 200), BenchSetup::sized(100000, 1000) })
        agree = lookupFigures(items) && agree;
    wholeScans(TestDatabase::SQLite);
    if (TestDatabase::mariaDbConfigured())
        wholeScans(TestDatabase::MariaDB);
    SyncTables::dropMysqlSchema();
    if (!agree)
        BenchSetup::fail("the lookups and the plain hashes disagree, or a catalogue was not made");
    return BenchSetup::exitStatus();
}
