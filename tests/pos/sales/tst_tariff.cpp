// Time-window tariffs: entries and windows from each itemId write, every started step
// charged at the window of its start, offset, penalty, the due date, refusals and the
// minute-by-minute test log.
#include "app/registration.h"
#include "core/object.h"
#include "enginedatabase.h"
#include "pos/sales/tariff.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"

#include <QtTest>

namespace {
// The ids come back in row order, so a comparison with the expected list checks the number of
// steps and the order in which they were charged, not just which items occur.
QList<int> chargedItems(const Document &document)
{
    QList<int> ids;
    for (int row = 0; row < document.documentItemModel->rowCount(); ++row)
        ids << document.documentItemModel->at(row)->itemId();
    return ids;
}

// Every moment in the table lies in December 2026, so a row gives only the day and the time;
// seconds matter only to the row that passes an interval's end by one second.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}
} // namespace

class TestTariff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void cleanupTestCase()
    {
        // The tests pin the shared clock with setFixed, so it is released once the last of them
        // has run.
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // 14 December 2026 is a Monday, the 19th a Saturday. Items: 1, 2 and 3 of the seeded
    // catalogue.
    void stays_data()
    {
        QTest::addColumn<QStringList>("entries");
        // In seconds, and it may be negative: -900 moves the first step a quarter of an hour
        // before the receipt time.
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("penalty");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QList<int>>("charged");
        QTest::addColumn<QDateTime>("due");

        // Item 2 has no window and is charged when no window matches; item 1 is charged for steps
        // that start between 07:00 and 20:00.
        const QStringList day { "2", "1-07:00:00-20:00:00" };
        // Steps start at 18:30, 19:30 and 20:30. The second runs past 20:00 but keeps item 1
        // because only its start counts; the third starts outside the window. The due date is the
        // end of the last started step, 21:30.
        QTest::newRow("evening across the window's end")
            << day << 0 << false << at(14, 18, 30) << at(14, 21, 10) << QList<int> { 1, 1, 2 } << at(14, 21, 30);
        // A step that would start exactly at the current time has not started, so 11:00 still
        // costs one interval.
        QTest::newRow("exactly one interval") << day << 0 << false << at(14, 10, 0) << at(14, 11, 0)
                                              << QList<int> { 1 } << at(14, 11, 0);
        QTest::newRow("one second more") << day << 0 << false << at(14, 10, 0) << at(14, 11, 0, 1)
                                         << QList<int> { 1, 1 } << at(14, 12, 0);
        // With no time elapsed nothing is charged and the due date stays at the receipt time.
        QTest::newRow("not started yet") << day << 0 << false << at(14, 10, 0) << at(14, 10, 0) << QList<int>()
                                         << at(14, 10, 0);
        // Steps start at 09:45 and 10:45, so at 10:50 two are charged and the second ends at
        // 11:45. Without the offset there would be one.
        QTest::newRow("negative offset") << day << -900 << false << at(14, 10, 0) << at(14, 10, 50)
                                         << QList<int> { 1, 1 } << at(14, 11, 45);
        // The penalty adds one line of item 2 even though the start is six days ahead and 10:00
        // lies in item 1's window, and it leaves the due date unset.
        QTest::newRow("penalty in the future")
            << day << 0 << true << at(20, 10, 0) << at(14, 10, 0) << QList<int> { 2 } << QDateTime();
        QTest::newRow("weekdays only, on Saturday")
            << QStringList { "2", "1-07:00-20:00-31" } << 0 << false << at(19, 10, 0) << at(19, 12, 0)
            << QList<int> { 2, 2 } << at(19, 12, 0);
        QTest::newRow("weekdays only, on Monday") << QStringList { "2", "1-07:00-20:00-31" } << 0 << false
                                                  << at(14, 10, 0) << at(14, 10, 1) << QList<int> { 1 } << at(14, 11, 0);
        // 09:00 lies in both windows; the entry added earlier wins, so item 3 is never charged.
        QTest::newRow("first of two overlapping windows")
            << QStringList { "2", "1-07:00-20:00", "3-08:00-12:00" } << 0 << false << at(14, 9, 0) << at(14, 9, 30)
            << QList<int> { 1 } << at(14, 10, 0);
        QTest::newRow("window across midnight matches nothing")
            << QStringList { "2", "1-20:00-07:00" } << 0 << false << at(14, 22, 0) << at(14, 22, 30)
            << QList<int> { 2 } << at(14, 23, 0);
        // 24:00 is accepted as the end of a window, and the due date rolls over to the next day.
        QTest::newRow("window until midnight") << QStringList { "2", "1-20:00-24:00" } << 0 << false << at(14, 23, 30)
                                               << at(14, 23, 40) << QList<int> { 1 } << at(15, 0, 30);
        QTest::newRow("one time gives no window") << QStringList { "2", "1-07:00" } << 0 << false << at(14, 10, 0)
                                                  << at(14, 10, 30) << QList<int> { 2 } << at(14, 11, 0);
    }
    void stays()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, offset);
        QFETCH(bool, penalty);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, now);
        QFETCH(QList<int>, charged);
        QFETCH(QDateTime, due);
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        Tariff tariff;
        for (const QString &entry : entries)
            tariff.setItemId(entry);
        // An entry whose window is incomplete or can never match still counts as an item.
        QCOMPARE(tariff.itemCount(), entries.size());
        tariff.setOffset(offset);
        tariff.setPenalty(penalty);
        // The tariff gets no end time as an argument, so the clock must be fixed before the items
        // are appended.
        SystemClock::setFixed(now);
        Document document;
        document.setReceiptDate(start);
        // Calling by name also proves that the method is reachable through the meta-object system;
        // a direct call would not.
        QVERIFY(QMetaObject::invokeMethod(&tariff, "appendItemsTo", Q_ARG(Document *, &document)));
        SystemClock::setFixed(EngineDatabase::now());
        QCOMPARE(chargedItems(document), charged);
        // Each started step is a line of its own with quantity 1, not one line with a larger
        // quantity.
        for (int row = 0; row < charged.size(); ++row)
            QCOMPARE(document.documentItemModel->at(row)->quantity(), 1.0);
        QCOMPARE(document.dueDate(), due);
    }

    // An entry is added whole or not at all; a tariff without items, with a step of no
    // length or a document without receipt date adds nothing.
    void refusals_data() { TestDatabase::addDriverRows(); }
    void refusals()
    {
        ENGINE_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Tariff tariff;
        tariff.setObjectName("auto");
        Document document;
        // 7200 seconds make two steps of 3600, which the last check of this test expects as two
        // lines.
        document.setReceiptDate(EngineDatabase::now().addSecs(-7200));
        tariff.appendItemsTo(&document);
        QVERIFY(log.contains(QtCriticalMsg, "\"auto\" Nijesu dodati artikli"));

        // Item 1 exists, yet a bad time or mask drops the whole entry: six entries, six messages
        // and no item left behind.
        for (const char *bad : { "x", "", "1-25:00-20:00", "1-07:00-xx", "1-07:00-20:00-abc", "1-07:00-20:00--1" })
            tariff.setItemId(bad);
        QCOMPARE(log.count(QtCriticalMsg, "Neispravan zapis tarife, nije dodat:"), 6);
        // Well formed but unknown to the catalogue, so it gets a different message and is not
        // among the six.
        tariff.setItemId("99");
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjena artikal 99 za tarifu \"auto\""));
        QCOMPARE(tariff.itemCount(), 0);
        QVERIFY(tariff.windows().isEmpty());

        tariff.setItemId("2");
        tariff.setItemId("1-07:00:00-20:00:00");
        QCOMPARE(tariff.itemCount(), 2);
        QCOMPARE(tariff.item(1)->name(), QStringLiteral("Kafa"));
        QCOMPARE(tariff.windows().size(), 1);
        // A window written without a mask gets 255, and itemIndex points to the second entry
        // because item 2 was added first.
        QCOMPARE(tariff.windows().at(0).mask, 255);
        QCOMPARE(tariff.windows().at(0).itemIndex, 1);

        // A step of zero or negative length could never reach the current time, so both are
        // refused before a line is added.
        for (int interval : { 0, -60 }) {
            tariff.setInterval(interval);
            tariff.appendItemsTo(&document);
            QCOMPARE(document.documentItemModel->rowCount(), 0);
        }
        QCOMPARE(log.count(QtCriticalMsg, "Interval tarife mora biti veci od nule"), 2);
        tariff.setInterval(3600);
        Document undated;
        tariff.appendItemsTo(&undated);
        QVERIFY(log.contains(QtCriticalMsg, "Dokument nema datum prijema"));
        QCOMPARE(undated.documentItemModel->rowCount(), 0);
        tariff.appendItemsTo(&document);
        // The same document went through the refused calls above, so exactly two lines also show
        // that those left nothing in it.
        QCOMPARE(chargedItems(document), (QList<int> { 1, 1 }));
    }

    void remainingTariffByPath()
    {
        Tariff first;
        Tariff other;
        QObject plain;
        Object::registerObject("/tarifa/ostatak", &other);
        Object::registerObject("/tarifa/obicno", &plain);
        QSignalSpy changed(&first, &Tariff::remainTarrifChanged);
        // An unregistered path and a registered object that is not a Tariff both leave the
        // property empty and emit nothing, hence the single signal counted at the end.
        first.setRemainTarrif("/tarifa/nema");
        first.setRemainTarrif("/tarifa/obicno");
        QVERIFY(first.remainTarrif().isEmpty());
        first.setRemainTarrif("/tarifa/ostatak");
        QCOMPARE(first.remainTarrif(), QStringLiteral("/tarifa/ostatak"));
        QCOMPARE(first.remainTarrifObject(), &other);
        QCOMPARE(changed.count(), 1);
    }

    void testDaysLogsEveryMinute()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        Tariff tariff;
        tariff.setObjectName("t");
        tariff.testDays(0.01);
        // 864 seconds: minutes 1 to 15, the last at or past the end.
        QCOMPARE(log.count(QtDebugMsg, "Nije pronadjen artikal"), 15);
        // The counts below must not include the fifteen messages of the run without items.
        log.clear();
        tariff.setItemId("2");
        tariff.setItemId("1-10:05-10:10");
        tariff.testDays(0.01);
        QCOMPARE(log.count(QtDebugMsg, "Testiranje tarife"), 15);
        // Every simulated minute reports one item: five inside the window and ten outside make the
        // fifteen.
        QCOMPARE(log.count(QtDebugMsg, "1 \"Kafa\""), 5);
        QCOMPARE(log.count(QtDebugMsg, "2 \"Voda\""), 10);
    }

    void madeByClassName()
    {
        // The class map is looked up by name, so registration has to come first; a failure prints
        // the missing class.
        Registration::registerAll();
        for (const char *name : { "Tariff", "ItemPickerForm", "ItemSimpleSearchForm" })
            QVERIFY2(Object::metaObjectMap.contains(QLatin1String(name)), name);
    }
};

QTEST_MAIN(TestTariff)
#include "tst_tariff.moc"
