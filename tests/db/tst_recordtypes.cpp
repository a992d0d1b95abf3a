// The two small types of the record layer: a row held as a JSON object, and the record of
// table item_log.
#include "bazatestdatabase.h"
#include "db/itemlog.h"
#include "db/jsonrecord.h"
#include "logcapture.h"

#include <QtTest>

// Checks JsonRecord and ItemLog on a small item_log table instead of the full schema. Each
// database test binds a BazaTestDatabase, creates the table through createItemLog, and then loads
// or saves rows and reads them back. The table has no foreign keys, so ids such as 17 need no
// parent rows.
class TestRecordTypes : public QObject
{
    Q_OBJECT

    bool createItemLog(BazaTestDatabase &on)
    {
        // The two databases spell the auto-increment keyword differently. isSqlite() is static and
        // takes no database, so the caller's BazaTestDatabase must already be in place.
        const QString id = BazaTestDatabase::isSqlite() ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                          : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
        return on.exec(QStringLiteral("CREATE TABLE item_log (id %1, at DATETIME NOT NULL, document_id INTEGER, "
                                      "item_id INTEGER, source_id INTEGER, destination_id INTEGER, "
                                      "count INTEGER NOT NULL)").arg(id));
    }

private slots:
    void jsonRecordLoadsARowById_data() { TestDatabase::addDriverRows(); }
    void jsonRecordLoadsARowById()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(createItemLog(on));
        // document_id is left out and so becomes NULL; the negative count checks that the sign
        // survives loading.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO item_log (id, at, item_id, count) "
                                       "VALUES (4, '2024-03-01 10:00:00', 17, -2)")));
        LogCapture log;
        log.setQuiet(true);

        JsonRecord movement;
        QCOMPARE(movement.id(), 0);
        movement.table = QStringLiteral("item_log");
        // Set before loading to show that load() merges: note is no column and stays, while count
        // is one and changes from 99 to -2.
        movement.insert(QStringLiteral("note"), QStringLiteral("kept"));
        movement.insert(QStringLiteral("count"), 99);
        movement.load(4);
        QCOMPARE(movement.id(), 4);
        QCOMPARE(movement.value(QStringLiteral("item_id")).toInt(), 17);
        QCOMPARE(movement.value(QStringLiteral("count")).toInt(), -2);
        QVERIFY(movement.value(QStringLiteral("document_id")).isNull());
        // Only the date part is checked, which leaves the drivers free to format the time
        // differently.
        QVERIFY(movement.value(QStringLiteral("at")).toString().startsWith(QLatin1String("2024-03-01")));
        QCOMPARE(movement.value(QStringLiteral("note")).toString(), QStringLiteral("kept"));

        const JsonRecord before = movement;
        // No row has id 5. The load must then leave the object as it was, with the values of row
        // 4, and log nothing critical.
        movement.load(5);
        QCOMPARE(movement, before);
        QVERIFY(log.texts(QtCriticalMsg).isEmpty());
    }

    void itemLogSetIdKeepsZero()
    {
        ItemLog log;
        QCOMPARE(log.table, QStringLiteral("item_log"));
        // Zero must be stored like any other id, not taken as "no id": the key exists afterwards
        // and the record counts as modified.
        log.setId(0);
        QVERIFY(log.contains(QStringLiteral("id")));
        QCOMPARE(log.value(QStringLiteral("id")), QVariant(0));
        QVERIFY(log.isModified());
    }

    void itemLogSavesAndReadsBack_data() { TestDatabase::addDriverRows(); }
    void itemLogSavesAndReadsBack()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(createItemLog(on));
        LogCapture capture;
        capture.setQuiet(true);

        const QDateTime at(QDate(2024, 3, 1), QTime(10, 0));
        ItemLog movement;
        movement.setAt(at);
        // Stored as NULL, yet the typed getter below returns 0 for it.
        movement.setDocument_id(QVariant());
        movement.setItem_id(17);
        movement.setSource_id(2);
        movement.setDestination_id(3);
        movement.setCount(5);
        QVERIFY2(movement.dbSave(), qPrintable(movement.lastError));
        // The table is new, so the first generated key is 1, and the save must write it into the
        // record.
        QCOMPARE(movement.id(), 1);

        // A second object is used so that the values compared come from the database and not from
        // the saved record's memory.
        ItemLog read;
        read.dbSelect(1);
        QCOMPARE(read.saveState(), Record::Saved);
        QCOMPARE(read.at(), at);
        QCOMPARE(read.document_id(), QVariant(0));
        QCOMPARE(read.item_id(), 17);
        QCOMPARE(read.source_id(), 2);
        QCOMPARE(read.destination_id(), 3);
        QCOMPARE(read.count(), 5);
    }
};

QTEST_GUILESS_MAIN(TestRecordTypes)
#include "tst_recordtypes.moc"
