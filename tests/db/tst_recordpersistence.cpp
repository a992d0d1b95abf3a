// Reading and writing rows through the record on both drivers: save states, the
// statements and their values, and every failure with its log lines and `lastError`.
#include "bazatestdatabase.h"
#include "core/systemclock.h"
#include "db/record.h"
#include "db/sqlquery.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <ctime>

namespace {
// Builds a record that has not been saved: its fields are pending changes, so the first dbSave
// inserts a row with them.
Record row(const QString &table, const QVariantMap &fields = {})
{
    Record record;
    record.table = table;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Reads a row into a fresh record. An id that is not found is not reported here: the caller gets a
// record without values whose state is New.
Record selected(const QString &table, int id)
{
    Record record = row(table);
    record.dbSelect(id);
    return record;
}
} // namespace

/// A fresh test database of `driver` with the tables of `createTables`, behind the
/// database manager as `on`, and a quiet capture of the log as `log`.
#define RECORD_TABLES(driver)                                                                   \
    KELVORA_TEST_DATABASE(db, driver);                                                          \
    BazaTestDatabase on(db);                                                                  \
    QVERIFY(createTables(on));                                                                  \
    LogCapture log;                                                                             \
    log.setQuiet(true)

// Tests begin with RECORD_TABLES, which declares `db`, `on` and `log` and starts from newly made
// tables, so ids count from 1 and no test depends on rows of another. Its QVERIFY returns from the
// enclosing function, so it has to stand directly in a test function that returns void.
class TestRecordPersistence : public QObject
{
    Q_OBJECT

    // Tables with the awkward parts of the real schema: reserved-word columns, a NOT NULL
    // column, a date-time column and a table whose id the database does not generate.
    bool createTables(BazaTestDatabase &on)
    {
        // SQLite generates ids for a column declared exactly INTEGER PRIMARY KEY, which is an
        // alias of the rowid. The two databases also spell the auto-increment keyword differently.
        const QString id = BazaTestDatabase::isSqlite() ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                          : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
        // The chain stops at the first statement that fails. "plain" gets generated ids under
        // SQLite but not under MariaDB, and "reason" declares its key INT, which SQLite does not
        // treat as an alias of the rowid.
        return on.exec(QStringLiteral("CREATE TABLE payment_type (id %1, name VARCHAR(40) NOT NULL, "
                                      "`change` INTEGER, version INTEGER)").arg(id))
               && on.exec(QStringLiteral("CREATE TABLE property (id %1, `table` VARCHAR(40), `key` VARCHAR(40), "
                                         "value VARCHAR(80))").arg(id))
               && on.exec(QStringLiteral("CREATE TABLE shelf (id %1, name VARCHAR(40), at DATETIME, made DATETIME)").arg(id))
               && on.exec(QStringLiteral("CREATE TABLE plain (id INTEGER PRIMARY KEY, name VARCHAR(40))"))
               && on.exec(QStringLiteral("CREATE TABLE reason (id INT NOT NULL, name VARCHAR(40), PRIMARY KEY (id))"))
               && on.exec(QStringLiteral("CREATE TABLE account (id %1, name VARCHAR(40) NOT NULL, password_hash "
                                         "VARCHAR(32), remember_token VARCHAR(100), pin VARCHAR(8))").arg(id));
    }

private slots:
    void initTestCase()
    {
        // The expected texts for local date-times contain an offset, such as +01:00 in March, so
        // the zone is fixed whatever the machine uses. tzset makes the C library read the changed
        // variable.
        qputenv("TZ", "Europe/Podgorica");
        tzset();
    }

    // Server rows arrive with their ids. Under SQLite a key declared INT is no alias of the
    // rowid, whose number the insert reports: the record must keep the id it was given.
    void insertKeepsTheServersId_data() { TestDatabase::addDriverRows(); }
    void insertKeepsTheServersId()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // The ids 30 and 7 differ from the row numbers 1 and 2 that SQLite gives these inserts, so
        // a record that took over the reported number would fail the checks.
        Record first = row(QStringLiteral("reason"), {{"id", 30}, {"name", "Prvi"}});
        QVERIFY(first.dbSave());
        Record second = row(QStringLiteral("reason"), {{"id", 7}, {"name", "Drugi"}});
        QVERIFY(second.dbSave());
        QCOMPARE(first.id(), 30);
        QCOMPARE(second.id(), 7);
        // Reading by id shows that the table, too, holds the given id and not just the record.
        QCOMPARE(selected(QStringLiteral("reason"), 7).name(), QStringLiteral("Drugi"));
    }

    void saveInsertsThenUpdates_data() { TestDatabase::addDriverRows(); }
    void saveInsertsThenUpdates()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);

        Record cash = row(QStringLiteral("payment_type"), {{"name", "Gotovina"}, {"change", 1}});
        // No id was given, so the database generates it, and the first one in a new table is 1.
        QVERIFY(cash.dbSave());
        QCOMPARE(cash.id(), 1);
        QCOMPARE(cash.saveState(), Record::Saved);
        QVERIFY(!cash.isModified());
        // QStringList::contains needs the whole message to match. The id is part of it, so the
        // message has to be written after the record has taken over the generated id.
        QVERIFY(log.texts(QtDebugMsg).contains(
            QStringLiteral("Kreiran zapis  payment_type {\"change\":1,\"id\":1,\"name\":\"Gotovina\"}")));

        // Both fields are changed, in the opposite of alphabetical order, while the message below
        // lists them sorted.
        cash.insert(QStringLiteral("name"), QStringLiteral("Kes"));
        cash.insert(QStringLiteral("change"), 0);
        QVERIFY(cash.dbSave());
        QCOMPARE(cash.saveState(), Record::Saved);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("payment_type Ažuriran zapis 1 (change, name) QMap((change, QVariant(int, 0))(name, QVariant(QString, Kes)))")));
        // This reads the table itself, since the record's own values would look right even if the
        // update had written nothing.
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name, `change` FROM payment_type")),
                 (QList<QVariantList>{{1, "Kes", 0}}));
        QCOMPARE(selected(QStringLiteral("payment_type"), 1).name(), QStringLiteral("Kes"));
    }

    // Inserts and updates quote every column, so reserved words work as column names.
    void reservedWordColumns_data() { TestDatabase::addDriverRows(); }
    void reservedWordColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);

        // `table` and `key` are reserved words, so the insert would be a syntax error without
        // quoting.
        Record setting = row(QStringLiteral("property"), {{"table", "subject"}, {"key", "boja"}, {"value", "plava"}});
        QVERIFY2(setting.dbSave(), qPrintable(setting.lastError));
        // The second save is an update, which builds its statement in another way and has to quote
        // the column as well.
        setting.insert(QStringLiteral("key"), QStringLiteral("oznaka"));
        QVERIFY2(setting.dbSave(), qPrintable(setting.lastError));
        QCOMPARE(on.rows(QStringLiteral("SELECT `table`, `key`, value FROM property")),
                 (QList<QVariantList>{{"subject", "oznaka", "plava"}}));
    }

    // Records saved one after another share their statements; a connection closed,
    // replaced or reconnected in between must not turn that into failed saves or
    // rows written twice.
    void savesAfterTheConnectionChanged_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("change");
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            const char *d = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("%s reopened", d) << driver << "reopened";
            QTest::addRow("%s replaced", d) << driver << "replaced";
        }
        // The row exists for MariaDB alone, since SQLite has no server session that could be
        // ended.
        QTest::addRow("mariadb reconnected") << TestDatabase::MariaDB << "reconnected";
    }
    void savesAfterTheConnectionChanged()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, change);
        RECORD_TABLES(driver);
        // Connection options take effect when a connection is opened, so it is closed first. With
        // this option the client library opens a new session by itself when the old one is gone,
        // and statements prepared in the old session do not exist in the new one.
        if (change == QLatin1String("reconnected")) {
            QSqlDatabase c = BazaTestDatabase::connection();
            c.close();
            c.setConnectOptions(QStringLiteral("MYSQL_OPT_RECONNECT=1"));
            QVERIFY(c.open());
        }

        // One insert and one update are made before the connection changes, so that statements of
        // both kinds exist and may be reused afterwards.
        Record first = row(QStringLiteral("payment_type"), {{"name", "Gotovina"}});
        QVERIFY(first.dbSave());
        first.insert(QStringLiteral("name"), QStringLiteral("Kes"));
        QVERIFY(first.dbSave());

        if (change == QLatin1String("reopened")) {
            // The variable is another handle to the same connection, so closing and opening it
            // affects the one the records use.
            QSqlDatabase c = BazaTestDatabase::connection();
            c.close();
            QVERIFY(c.open());
        } else if (change == QLatin1String("replaced")) {
            // Removing the connection by name means that the next save has to work with one that
            // is set up again.
            QSqlDatabase::removeDatabase(QString::fromLatin1(QSqlDatabase::defaultConnection));
        } else {
            // The id is read over the connection under test, because that is the session to end.
            // The KILL comes from a second connection, which has to outlive it to see the session
            // disappear.
            const QVariant session = on.rows(QStringLiteral("SELECT CONNECTION_ID()")).value(0).value(0);
            QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("killer"));
            QVERIFY(QSqlQuery(admin).exec(QStringLiteral("KILL %1").arg(session.toLongLong())));
            // KILL only marks the session: wait until the server has ended it, so the next
            // save meets a dead connection rather than one dying under its statement.
            QTRY_VERIFY_WITH_TIMEOUT([&] {
                // The lambda runs again until it returns true. A failed query counts as "not yet",
                // so it is repeated within the ten seconds as well.
                QSqlQuery alive(admin);
                alive.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?"));
                alive.addBindValue(session);
                return alive.exec() && alive.next() && alive.value(0).toInt() == 0;
            }(), 10000);
            admin.close();
        }

        // The insert comes first and then an update of the older record, so both kinds of
        // statement meet the changed connection.
        Record second = row(QStringLiteral("payment_type"), {{"name", "Kartica"}});
        QVERIFY2(second.dbSave(), qPrintable(second.lastError));
        first.insert(QStringLiteral("name"), QStringLiteral("Novac"));
        QVERIFY2(first.dbSave(), qPrintable(first.lastError));
        // Exactly two rows with ids 1 and 2 are expected: an insert sent twice would show up as a
        // third row.
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name FROM payment_type ORDER BY id")),
                 (QList<QVariantList>{{1, "Novac"}, {2, "Kartica"}}));
    }

    // Moving the settable clock (tests and benchmarks step it by seconds or hours) does not
    // make the connection's statements stale: the next save with the same columns reuses
    // its statement instead of preparing it again (a round trip to the server).
    void statementsOutliveASteppedClock()
    {
        // The server counts prepared statements per session, which is what this test measures, so
        // it runs on MariaDB alone.
        RECORD_TABLES(TestDatabase::MariaDB);
        // The status row has a name and a value, and value(1) takes the second. The reading must
        // not prepare a statement itself, or two readings would differ even if the save between
        // them reused its own.
        auto prepared = [&on] {
            return on.rows(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'")).value(0).value(1).toInt();
        };
        Record cash = row(QStringLiteral("payment_type"), {{"name", "Gotovina"}});
        QVERIFY(cash.dbSave());
        const int before = prepared();
        // QElapsedTimer measures real time and does not follow SystemClock, so it still tells how
        // far apart the saves were after the clock has been moved.
        QElapsedTimer apart;
        apart.start();
        SystemClock::setFixed(QDateTime::currentDateTime().addSecs(3600));
        Record card = row(QStringLiteral("payment_type"), {{"name", "Kartica"}});
        // The result is kept and checked after the reset. A QVERIFY around the save would return
        // on failure with the clock still fixed, and the tests after it would run with the wrong
        // time.
        const bool saved = card.dbSave();
        SystemClock::reset();
        QVERIFY(saved);
        // After a real delay of more than a second a new prepare may be legitimate, so the
        // comparison would say nothing and the test is skipped.
        if (apart.elapsed() > 1000)
            QSKIP("the machine stalled between the saves for longer than a statement stays reusable");
        QCOMPARE(prepared(), before);
    }

    // A worker thread writes over a connection of its own, and its statements go with
    // it when the thread ends, after the manager has closed that connection (under SQLite,
    // which keeps a thread's connection until then, as the thread ends).
    void savesFromAWorkerThread_data() { TestDatabase::addDriverRows(); }
    void savesFromAWorkerThread()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // The worker fills these two variables and the test reads them after wait() has returned,
        // so they need no lock. The checks are made here because a QVERIFY inside the lambda would
        // merely return from the lambda.
        QString connectionName;
        bool saved = false;
        QScopedPointer<QThread> worker(QThread::create([&] {
            // A QSqlDatabase connection may be used only in the thread that created it, so the
            // worker opens its own before the first save and closes it itself.
            Baza::instance()->openThreadConnection();
            connectionName = Baza::instance()->threadConnection().connectionName();
            Record cash = row(QStringLiteral("payment_type"), {{"name", "Gotovina"}});
            saved = cash.dbSave();
            cash.insert(QStringLiteral("change"), 1);
            // Joining the results keeps an early failure: if the insert failed, the update is not
            // tried and `saved` stays false.
            saved = saved && cash.dbSave();
            Baza::instance()->closeThreadConnection();
        }));
        worker->start();
        QVERIFY(worker->wait(60000));
        QVERIFY(saved);
        // A worker that had silently used the default connection would also have written the row,
        // so the name is checked separately.
        QVERIFY(connectionName != QLatin1String(QSqlDatabase::defaultConnection));
        // This reads over the test's own connection, so the worker's changes must already be
        // visible outside its connection.
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name, `change` FROM payment_type")),
                 (QList<QVariantList>{{1, "Gotovina", 1}}));
    }

    void preparedInsertIsSharedAndQuoted_data() { TestDatabase::addDriverRows(); }
    void preparedInsertIsSharedAndQuoted()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);

        // "serial" has no column in payment_type, so it must not appear in the statement although
        // the record holds it.
        Record card = row(QStringLiteral("payment_type"), {{"name", "Kartica"}, {"change", 0}, {"serial", "x"}});
        // The fields are given in another order than in `card`. The record keeps them sorted by
        // name, and values are bound by name, so one statement serves both records.
        Record cheque = row(QStringLiteral("payment_type"), {{"change", 1}, {"name", "Cek"}});
        // The caller owns the returned query, and the scoped pointer deletes it when the test
        // ends.
        QScopedPointer<SqlQuery> insert(card.prepareInsert());
        const QString q = BazaTestDatabase::isSqlite() ? QStringLiteral("\"%1\"") : QStringLiteral("`%1`");
        // Under SQLite the expected text is INSERT INTO "payment_type" ("change", "name")
        // VALUES(:change, :name).
        QCOMPARE(insert->lastQuery(), QStringLiteral("INSERT INTO %1 (%2, %3) VALUES(:change, :name)")
                                          .arg(q.arg("payment_type"), q.arg("change"), q.arg("name")));
        // The same query is run twice with values from different records, so the second run has to
        // replace everything bound by the first.
        QVERIFY(card.dbInsert(insert.data()));
        QVERIFY(cheque.dbInsert(insert.data()));
        QCOMPARE(cheque.id(), 2);
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name, `change` FROM payment_type ORDER BY id")),
                 (QList<QVariantList>{{1, "Kartica", 0}, {2, "Cek", 1}}));
        // The key without a column was not written but is stored now.
        QCOMPARE(card.value(QStringLiteral("serial")), QVariant(QStringLiteral("x")));
        QVERIFY(!card.isModified());
    }

    void updateWritesOnlyColumns_data() { TestDatabase::addDriverRows(); }
    void updateWritesOnlyColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // Rows of the test's own payment_type table (createTables), not the installation's.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO payment_type (id, name) VALUES (5, 'Virman')")));

        // An update without pending changes succeeds and has nothing to write.
        Record transfer = selected(QStringLiteral("payment_type"), 5);
        QVERIFY(transfer.dbUpdate());
        transfer.insert(QStringLiteral("price"), 3.5);
        // Clearing the log makes the check below see nothing but the messages of the next update.
        log.clear();
        // "price" has no column, so there is nothing to send: the call succeeds, logs no update,
        // and the value stays pending.
        QVERIFY(transfer.dbUpdate());
        QVERIFY(transfer.isModified());
        QVERIFY(!log.contains(QtDebugMsg, QStringLiteral("Ažuriran zapis")));

        // With a real column among the changes a statement is sent, and after it both changes
        // count as stored, "price" included.
        transfer.insert(QStringLiteral("version"), 2);
        QVERIFY(transfer.dbUpdate());
        QVERIFY(!transfer.isModified());
        QCOMPARE(transfer.value(QStringLiteral("price")), QVariant(3.5));
        // dbUpdate leaves the state at Changed, whereas an update made through dbSave ends in
        // Saved.
        QCOMPARE(transfer.saveState(), Record::Changed);
        QCOMPARE(on.rows(QStringLiteral("SELECT version FROM payment_type")), (QList<QVariantList>{{2}}));
    }

    // An id given by the caller (from JSON) is the row's id; where the driver reports no
    // insert id the record keeps its own, and only a record without one is warned about.
    void insertIds_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("table");
        // A `givenId` of 0 means that the record is saved without an id, and `id` is what both the
        // record and the row must have afterwards.
        QTest::addColumn<int>("givenId");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("warned");
        for (auto driver : {TestDatabase::SQLite, TestDatabase::MariaDB}) {
            const char *d = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            // Id 50 is tried on a table that could generate its own, where the next number would
            // have been 1, so the given id has to win.
            QTest::addRow("%s generated", d) << driver << "payment_type" << 0 << 1 << false;
            QTest::addRow("%s given", d) << driver << "payment_type" << 50 << 50 << false;
            QTest::addRow("%s given, not generated", d) << driver << "plain" << 7 << 7 << false;
        }
        // SQLite always reports the new row's id; a MariaDB table without AUTO_INCREMENT
        // reports none.
        QTest::addRow("mariadb none") << TestDatabase::MariaDB << "plain" << 0 << 0 << true;
    }
    void insertIds()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, table);
        QFETCH(int, givenId);
        QFETCH(int, id);
        QFETCH(bool, warned);
        RECORD_TABLES(driver);

        Record record = row(table);
        // MariaDB makes a primary key NOT NULL, and without a default it may refuse a row that
        // gives no id. The default of 0 lets the insert through, so the row is stored with id 0
        // and the record ends up without an id.
        if (table == QLatin1String("plain") && givenId == 0 && !BazaTestDatabase::isSqlite())
            QVERIFY(on.exec(QStringLiteral("ALTER TABLE plain MODIFY id INTEGER NOT NULL DEFAULT 0")));
        // The fields are loaded in two steps, and the second must add the id without dropping the
        // name, which the row read at the end has to contain.
        record.loadJsonObject(QJsonObject{{"name", "Gotovina"}});
        if (givenId)
            record.loadJsonObject(QJsonObject{{"id", givenId}});
        QVERIFY2(record.dbSave(), qPrintable(record.lastError));
        QCOMPARE(record.id(), id);
        QCOMPARE(record.saveState(), Record::Saved);
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("\"%1\" Zapis nema ID").arg(table)), warned);
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name FROM %1").arg(table)), (QList<QVariantList>{{id, "Gotovina"}}));
    }

    // SQLite has no date-time type: date-times are stored as text with their offset.
    void dateTimeColumns_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("stored");
        // The 250 milliseconds are there to be dropped: none of the expected texts has a fraction
        // of a second.
        const QDateTime local(QDate(2024, 3, 1), QTime(10, 0, 0, 250));
        const QDateTime utc(QDate(2024, 7, 1), QTime(8, 15), Qt::UTC);
        QTest::newRow("sqlite local") << TestDatabase::SQLite << local << "2024-03-01T10:00:00+01:00";
        QTest::newRow("sqlite utc") << TestDatabase::SQLite << utc << "2024-07-01T08:15:00Z";
        // A MariaDB DATETIME has no offset, so the local time is stored as it stands.
        QTest::newRow("mariadb local") << TestDatabase::MariaDB << local << "2024-03-01 10:00:00";
    }
    void dateTimeColumns()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QDateTime, value);
        QFETCH(QString, stored);
        RECORD_TABLES(driver);
        // Pinned as start-up pins document.issue_date; "made" keeps the driver's type.
        Record::setFieldMetaType(QStringLiteral("shelf"), QStringLiteral("at"), QMetaType::QDateTime);

        Record shelf = row(QStringLiteral("shelf"), {{"at", value}, {"made", value}, {"name", "A"}});
        QVERIFY2(shelf.dbSave(), qPrintable(shelf.lastError));
        // The casts return the stored text itself. Read as date-times, two different forms could
        // look equal.
        const QString text = QStringLiteral("SELECT CAST(at AS CHAR), CAST(made AS CHAR) FROM shelf");
        QCOMPARE(on.rows(text), (QList<QVariantList>{{stored, stored}}));

        // The update writes the same form, and an emptied date-time is NULL.
        QVERIFY(on.exec(QStringLiteral("UPDATE shelf SET at = NULL")));
        // The column was just emptied and is read back as null, so setting the value again is a
        // real change that the update has to write.
        shelf = selected(QStringLiteral("shelf"), 1);
        shelf.insert(QStringLiteral("at"), value);
        shelf.insert(QStringLiteral("made"), QDateTime());
        QVERIFY2(shelf.dbSave(), qPrintable(shelf.lastError));
        QCOMPARE(on.rows(text), (QList<QVariantList>{{stored, QVariant()}}));
        // The expected value loses its milliseconds, as the stored one did: 10:00:00.250 becomes
        // 10:00:00.000. QDateTime compares moments in time, so the UTC row matches whichever
        // offset the value is read back with.
        QCOMPARE(selected(QStringLiteral("shelf"), 1).value(QStringLiteral("at")).toDateTime(), value.addMSecs(-value.time().msec()));
    }

    void insertFailureKeepsTheRecordUnsaved_data() { TestDatabase::addDriverRows(); }
    void insertFailureKeepsTheRecordUnsaved()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);

        // The name is missing although its column is NOT NULL, so the database refuses the insert.
        Record nameless = row(QStringLiteral("payment_type"), {{"change", 1}});
        QVERIFY(!nameless.dbSave());
        QVERIFY(!nameless.lastError.isEmpty());
        // The record has to remain New with its changes pending, or the next save would try to
        // update a row that does not exist.
        QCOMPARE(nameless.saveState(), Record::New);
        QVERIFY(nameless.isModified());
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        // The id is 0 because none was assigned. The two spaces before the comma are part of the
        // message.
        QCOMPARE(warnings.first(), QStringLiteral("payment_type 0  , SQL Greska: ") + nameless.lastError);
        const auto entries = log.entries();
        // An index of -1 means that no such message was found. The positions in the log are
        // compared below, so the order of the messages is tested as well as their presence.
        int details = -1, warning = -1;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].text.startsWith(QStringLiteral("Greška čuvanja zapisa  0  \r\nData:  {\"change\":1}")))
                details = i;
            if (entries[i].type == QtWarningMsg)
                warning = i;
        }
        QVERIFY(details >= 0);
        // After a failed insert the details are logged before the warning; a failed update does it
        // the other way round.
        QVERIFY(details < warning);
        QVERIFY(entries[details].text.contains(QStringLiteral("\r\nConnection:  qt_sql_default_connection")));
        QVERIFY(entries[details].text.contains(QStringLiteral("\r\nExecutedQuery:  INSERT INTO")));

        // Supplying the missing field is enough to save the same record. Id 1 shows that the
        // failed attempt left no row and used up no number.
        nameless.insert(QStringLiteral("name"), QStringLiteral("Gotovina"));
        QVERIFY(nameless.dbSave());
        QCOMPARE(nameless.id(), 1);
    }

    void updateFailureKeepsThePendingChanges_data() { TestDatabase::addDriverRows(); }
    void updateFailureKeepsThePendingChanges()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // Rows of the test's own payment_type table (createTables), not the installation's.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO payment_type (id, name) VALUES (3, 'Cek')")));

        Record cheque = selected(QStringLiteral("payment_type"), 3);
        // An invalid variant is written as NULL, which this NOT NULL column rejects.
        cheque.insert(QStringLiteral("name"), QVariant());
        cheque.insert(QStringLiteral("change"), 1);
        QVERIFY(!cheque.dbSave());
        QVERIFY(!cheque.lastError.isEmpty());
        // The row still exists, so the state stays Saved and a later save updates it instead of
        // inserting a second one.
        QCOMPARE(cheque.saveState(), Record::Saved);
        QVERIFY(cheque.isModified());
        const auto entries = log.entries();
        int details = -1, warning = -1;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].text.startsWith(QStringLiteral("Greška čuvanja zapisa  3")))
                details = i;
            // The warning is recognised by its text as well as its type, so another warning would
            // not be taken for it.
            if (entries[i].type == QtWarningMsg && entries[i].text.contains(QLatin1String(", SQL Greska: ")))
                warning = i;
        }
        QVERIFY(warning >= 0);
        QVERIFY(warning < details);
        // `change` is still NULL although its new value was acceptable: both columns go into one
        // statement, which fails as a whole.
        QCOMPARE(on.rows(QStringLiteral("SELECT name, `change` FROM payment_type")), (QList<QVariantList>{{"Cek", QVariant()}}));
    }

    void deleteRows_data() { TestDatabase::addDriverRows(); }
    void deleteRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // Rows of the test's own payment_type table (createTables), not the installation's.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO payment_type (id, name) VALUES (3, 'Cek')")));

        // This record was never stored, so deleting it sends no query and still counts as success.
        Record unsaved = row(QStringLiteral("payment_type"), {{"name", "Cek"}});
        QVERIFY(unsaved.dbDelete());
        QVERIFY(log.texts(QtDebugMsg).contains(
            QStringLiteral("Preskacem upit dbDelete  \"payment_type\" Zapis nije ucitan iz baze")));

        Record cheque = selected(QStringLiteral("payment_type"), 3);
        // The error is set beforehand to show that deleting clears the values but keeps the
        // errors: the record is empty afterwards and still not valid.
        cheque.setError(QStringLiteral("name"), QStringLiteral("x"));
        QVERIFY(cheque.dbDelete());
        QVERIFY(cheque.isEmpty());
        QCOMPARE(cheque.saveState(), Record::Saved);
        QVERIFY(!cheque.isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Obrisan zapis  \"payment_type\"")));
        QVERIFY(on.rows(QStringLiteral("SELECT id FROM payment_type")).isEmpty());

        Record gone = row(QStringLiteral("payment_type"), {{"id", 99}});
        // The state is forced to Saved, since a New record would be skipped as above. The delete
        // then matches no row, and that counts as a failure.
        gone.setSaveState(Record::Saved);
        QVERIFY(!gone.dbDelete());
        QVERIFY(gone.lastError.startsWith(QLatin1String(" greska brisanja zapisa 99 ")));
        // qWarning prints a QString in quotes, so the table name and the error are expected inside
        // them.
        QVERIFY(log.texts(QtWarningMsg).contains(QStringLiteral("\"payment_type\" \"%1\"").arg(gone.lastError)));
    }

    // Secret-named columns are masked in every line the record layer writes about a row:
    // created, updated, failed, deleted and printed.
    void secretColumnsStayOutOfTheLog_data() { TestDatabase::addDriverRows(); }
    void secretColumnsStayOutOfTheLog()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // The first three values go into the insert and the last three into the update. They all
        // differ, so a message that shows one also tells which step wrote it.
        const QStringList secrets = {"c0ffee11hash", "tok-3141", "7319", "beef22hash", "tok-2718", "8264"};
        Record account = row(QStringLiteral("account"), {{"name", "Ana"}, {"password_hash", secrets[0]},
                                                         {"remember_token", secrets[1]}, {"pin", secrets[2]}});
        QVERIFY(account.dbSave());
        account.insert(QStringLiteral("password_hash"), secrets[3]);
        account.insert(QStringLiteral("remember_token"), secrets[4]);
        account.insert(QStringLiteral("pin"), secrets[5]);
        QVERIFY(account.dbSave());
        // Streaming the record to the log is a path of its own, apart from the messages written
        // while saving and deleting.
        qDebug() << "Add row to model" << account;
        // Without a name this save fails, which logs the record's data and the executed query,
        // where the values could appear as well.
        Record broken = row(QStringLiteral("account"), {{"password_hash", secrets[0]}, {"pin", secrets[2]}});
        QVERIFY(!broken.dbSave()); // name is NOT NULL
        QVERIFY(account.dbDelete());

        const QStringList lines = log.texts(QtDebugMsg) + log.texts(QtWarningMsg);
        // First make sure that the five kinds of message were written at all, because the search
        // for secrets below would pass on an empty log.
        for (const char *line : {"Kreiran zapis", "Ažuriran zapis", "Add row to model", "Greška čuvanja zapisa", "Obrisan zapis"})
            QVERIFY2(log.contains(QtDebugMsg, QString::fromUtf8(line)), line);
        // The ordinary name must stay readable, so hiding whole records would not pass.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"name\":\"Ana\"")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"pin\":\"********\"")));
        for (const QString &line : lines) {
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void selectRows_data() { TestDatabase::addDriverRows(); }
    void selectRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // Rows of the test's own payment_type table (createTables), not the installation's.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO payment_type (id, name, `change`) VALUES (3, 'Cek', 1), "
                                       "(4, 'Kartica', NULL), (6, 'Virman', 1)")));

        Record card = selected(QStringLiteral("payment_type"), 4);
        QCOMPARE(card.saveState(), Record::Saved);
        // Columns that are NULL in the row, such as version, still appear as keys. The keys come
        // back sorted, not in table order.
        QCOMPARE(card.keys(), (QStringList{"change", "id", "name", "version"}));
        QVERIFY(!card.value(QStringLiteral("change")).isValid());

        // Not found: the old values stay and the next save inserts them.
        card.dbSelect(5);
        QCOMPARE(card.saveState(), Record::New);
        QCOMPARE(card.name(), QStringLiteral("Kartica"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"payment_type\" 5 not found \"SELECT * FROM payment_type WHERE ID = 5\"")));

        Record last = row(QStringLiteral("payment_type"));
        // Rows 3 and 6 both match, and the record ends up with the later one.
        last.dbSelectWhere(QStringLiteral("`change` = 1"));
        QCOMPARE(last.id(), 6);
        // Nothing matches here: the state changes to New but the values, the id included, are
        // those of the earlier select.
        last.dbSelectWhere(QStringLiteral("name = 'Gotovina'"));
        QCOMPARE(last.saveState(), Record::New);
        QCOMPARE(last.id(), 6);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"payment_type\" \"name = 'Gotovina'\" not found")));

        Record newest = row(QStringLiteral("payment_type"));
        newest.dbSelectLast();
        QCOMPARE(newest.id(), 6);
        QCOMPARE(newest.saveState(), Record::Saved);

        // No test row was put into "shelf", so there is no last record. The field given beforehand
        // must survive.
        Record empty = row(QStringLiteral("shelf"), {{"name", "x"}});
        empty.dbSelectLast();
        QCOMPARE(empty.saveState(), Record::New);
        QCOMPARE(empty.name(), QStringLiteral("x"));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"shelf\"  last record not found")));

        Record missing = row(QStringLiteral("no_such_table"));
        // The state is set to Saved first because a missing row would turn it into New. That it
        // stays Saved shows that a failed query is not taken for "not found".
        missing.setSaveState(Record::Saved);
        missing.dbSelectLast();
        QCOMPARE(missing.saveState(), Record::Saved);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("\"no_such_table\" Greska odabira poslednjeg unosa")));

        // A read that fails (an error, not "not found") leaves the record as it was, stored:
        // a later save must update the row, not insert it again.
        Record kept = selected(QStringLiteral("payment_type"), 3);
        // Renaming the table makes both reads fail with a real error. It is renamed back before
        // the checks.
        QVERIFY(on.exec(QStringLiteral("ALTER TABLE payment_type RENAME TO payment_type_away")));
        kept.dbSelect(3);
        kept.dbSelectWhere(QStringLiteral("id = 3"));
        QVERIFY(on.exec(QStringLiteral("ALTER TABLE payment_type_away RENAME TO payment_type")));
        QCOMPARE(kept.saveState(), Record::Saved);
        QCOMPARE(kept.name(), QStringLiteral("Cek"));
        QVERIFY(!kept.lastError.isEmpty());
    }

    void detachedRecordSavesAsANewRow_data() { TestDatabase::addDriverRows(); }
    void detachedRecordSavesAsANewRow()
    {
        QFETCH(TestDatabase::Driver, driver);
        RECORD_TABLES(driver);
        // Rows of the test's own payment_type table (createTables), not the installation's.
        QVERIFY(on.exec(QStringLiteral("INSERT INTO payment_type (id, name, `change`, version) VALUES (3, 'Cek', 1, 2)")));

        Record copy = selected(QStringLiteral("payment_type"), 3);
        // The change is left pending, so detaching has to carry over both the stored values and
        // this one.
        copy.insert(QStringLiteral("name"), QStringLiteral("Cek 2"));
        copy.dbDetach();
        QCOMPARE(copy.saveState(), Record::New);
        // isEmpty() is true and the id is 0, yet the values are not lost: the save below still
        // writes them, so isEmpty() does not count pending changes.
        QVERIFY(copy.isEmpty());
        QCOMPARE(copy.id(), 0);
        QVERIFY(copy.dbSave());
        QCOMPARE(copy.id(), 4);
        // The original row keeps its name, and the copy has the changed name together with the
        // `change` and version values of the row it came from.
        QCOMPARE(on.rows(QStringLiteral("SELECT id, name, `change`, version FROM payment_type ORDER BY id")),
                 (QList<QVariantList>{{3, "Cek", 1, 2}, {4, "Cek 2", 1, 2}}));
    }
};

// A core application without a GUI is enough here too, and it has to exist before the database
// drivers are loaded.
QTEST_GUILESS_MAIN(TestRecordPersistence)
#include "tst_recordpersistence.moc"
