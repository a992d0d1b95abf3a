// Half-open date-time periods over rows written by records and rows written as scripts
// write them, on both drivers, across a change of the clocks.
#include "bazatestdatabase.h"
#include "db/record.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "logcapture.h"

#include <QtTest>

#include <ctime>

namespace {
// Checks that a date-time period selects rows from its start up to, but not including, its end,
// whichever way the time was stored. Five moments around one day are each written twice, through a
// Record and through a plain INSERT, and namesIn reads back the names a period selects. Both
// writers and the reader use the connection BazaTestDatabase hands out, so the test constructs its
// BazaTestDatabase before calling them. The time zone is set before the first moment is built,
// because local() reads its text as local time.
QDateTime local(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool writeByRecord(const QString &name, const QDateTime &at)
{
    Record record;
    record.table = QStringLiteral("shelf");
    record.insert(QStringLiteral("name"), name);
    record.insert(QStringLiteral("at"), at);
    return record.dbSave();
}

// As the SQL scripts write a date-time: local time, a blank between date and time.
bool writeByScript(const QString &name, const QDateTime &at)
{
    SqlQuery insert(BazaTestDatabase::connection());
    insert.prepare(QStringLiteral("INSERT INTO shelf (name, at) VALUES (?, ?)"));
    insert.addBindValue(name);
    // Formatting here hands the driver plain text without an offset, such as 2026-03-29 12:00:00,
    // and not a date-time value.
    insert.addBindValue(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return insert.exec();
}

QStringList namesIn(const SqlPeriod &period)
{
    QSqlDatabase db = BazaTestDatabase::connection();
    SqlQuery select(db);
    // The period contributes only the condition text here; its values are bound after prepare(),
    // which would discard earlier bindings.
    select.prepare(QStringLiteral("SELECT name FROM shelf WHERE %1 ORDER BY name").arg(period.sql(db)));
    period.bindValues(select);
    QStringList names;
    if (!select.exec())
        qWarning() << select.lastError().text();
    // After a failed exec() there is nothing to step to, so the caller gets an empty list and its
    // comparison fails, with the warning telling why.
    while (select.next())
        names << select.value(0).toString();
    return names;
}
} // namespace

class TestSqlPeriod : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Clocks go forward on 2026-03-29 here: the offsets of one day differ.
        qputenv("TZ", "Europe/Podgorica");
        // Makes the C library read TZ again; without it, conversions could go on using the zone
        // the process started with.
        tzset();
    }

    void halfOpenPeriodOverBothForms_data() { TestDatabase::addDriverRows(); }
    void halfOpenPeriodOverBothForms()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        const QString id = BazaTestDatabase::isSqlite() ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                          : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE shelf (id %1, name VARCHAR(40), at DATETIME)").arg(id)));
        // The leading letters make name order the same as time order. The first moment is one
        // second before the day and the last is exactly its end, so both edges are tested.
        const QList<QPair<QString, QString>> moments = {
            {QStringLiteral("a-before"), QStringLiteral("2026-03-28 23:59:59")},
            {QStringLiteral("b-from"), QStringLiteral("2026-03-29 00:00:00")},
            {QStringLiteral("c-summer"), QStringLiteral("2026-03-29 12:00:00")},
            {QStringLiteral("d-last"), QStringLiteral("2026-03-29 23:59:59")},
            {QStringLiteral("e-to"), QStringLiteral("2026-03-30 00:00:00")},
        };
        for (const auto &moment : moments) {
            QVERIFY(writeByRecord(moment.first + QStringLiteral("-record"), local(moment.second)));
            QVERIFY(writeByScript(moment.first + QStringLiteral("-script"), local(moment.second)));
        }
        const QDateTime from = local(QStringLiteral("2026-03-29 00:00:00"));
        // In UTC the period runs from 2026-03-28 23:00:00 to 2026-03-29 22:00:00, a day of 23
        // hours. Comparing those figures with stored local times unconverted would take in
        // a-before at 23:59:59 and lose d-last.
        const QDateTime to = local(QStringLiteral("2026-03-30 00:00:00"));

        const QStringList day = {"b-from-record", "b-from-script", "c-summer-record", "c-summer-script",
                                 "d-last-record", "d-last-script"};
        QCOMPARE(namesIn(SqlPeriod(QStringLiteral("at"), from, to)), day);
        // The same moments given in UTC select the same rows.
        QCOMPARE(namesIn(SqlPeriod(QStringLiteral("at"), from.toUTC(), to.toUTC())), day);
        // A null start leaves the period open below, and the end at midnight still keeps the
        // b-from rows out.
        QCOMPARE(namesIn(SqlPeriod(QStringLiteral("at"), QDateTime(), from)),
                 (QStringList {"a-before-record", "a-before-script"}));
        QCOMPARE(namesIn(SqlPeriod(QStringLiteral("at"), to, QDateTime())),
                 (QStringList {"e-to-record", "e-to-script"}));
        QCOMPARE(namesIn(SqlPeriod(QStringLiteral("at"), QDateTime(), QDateTime())).size(), 2 * moments.size());
    }
};

QTEST_GUILESS_MAIN(TestSqlPeriod)
#include "tst_sqlperiod.moc"
