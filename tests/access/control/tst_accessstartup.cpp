// The built program started twice on a SQLite database made before the presence
// documents had driver, vehicle and trailer columns: the first start adds the three with
// their indexes and says so once, the second changes nothing; the migration list stays.
#include "db/baza.h"
#include "tempworkdir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {
// KELVORA_BINARY must expand to a string literal, since QStringLiteral accepts nothing else.
const QString kStartupBinary = QStringLiteral(KELVORA_BINARY);
const QString kColumnsAdded = QStringLiteral("Tabeli document dodane kolone");

// The order matters: the connection is closed first and its name removed last. The temporary
// handle on the close line is gone by the end of that statement, so nothing still refers to the
// connection when it is removed. Passing false fetches the handle without opening the database
// again.
void closeManagerConnection()
{
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

// A configuration of a log and a timer whose interval shows when the program has started.
bool makeOlderDatabase(const QString &file)
{
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    bool made = true;
    {
        // The inner block destroys the query before closeManagerConnection() runs, because a live
        // query would keep the connection in use.
        QSqlQuery query(Baza::instance()->threadConnection());
        // The property row belongs to object 2, the timer. Its value 1234 is part of the text that
        // startOnce() and the test search for, so the three must change together.
        const QStringList rows {
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES "
            "(1, '/log', 'start', 'MessageHandler', 'Log', 1), (2, '/timer', 'start', 'Timer', 'Casovnik', 1)",
            "INSERT INTO object_property (id, object_id, name, value) VALUES (1, 2, 'interval', '1234')",
        };
        for (const QString &sql : rows) {
            // A failed insert does not stop the loop, so every failing statement is reported
            // before the function returns false.
            if (!query.exec(sql)) {
                qWarning() << sql.left(60) << query.lastError().text();
                made = false;
            }
        }
    }
    closeManagerConnection();
    return made;
}

// A snapshot compared as whole lists: columns in table order, index names sorted, and one string
// for each migration row.
struct Schema
{
    QStringList columns;
    QStringList indexes;
    QStringList migrations;
};

// If the database does not open, all three lists stay empty.
Schema readSchema(const QString &file)
{
    Schema schema;
    {
        // A connection name of its own keeps this check apart from the default connection. The
        // block ends the handle, record and query before removeDatabase() is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("startup-check"));
        db.setDatabaseName(file);
        if (db.open()) {
            const QSqlRecord record = db.record(QStringLiteral("document"));
            for (int i = 0; i < record.count(); ++i)
                schema.columns << record.fieldName(i);
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'document' "
                                      "ORDER BY name"));
            while (query.next())
                schema.indexes << query.value(0).toString();
            query.exec(QStringLiteral("SELECT * FROM migration ORDER BY version"));
            while (query.next()) {
                QStringList cells;
                for (int i = 0; i < query.record().count(); ++i)
                    cells << query.value(i).toString();
                // A row with the cells 3 and abc becomes "3|abc", so a change in any column shows
                // in the comparison.
                schema.migrations << cells.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("startup-check"));
    return schema;
}

QString readLogFiles(const QString &dir)
{
    QString all;
    for (const QFileInfo &info : QDir(dir + QStringLiteral("/log")).entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Starts the program on `file` until its configuration is made; what it printed and logged.
QString startOnce(const QString &dir)
{
    // Logs of an earlier start would end the wait below at once and have their messages counted
    // again for this one.
    QDir(dir + QStringLiteral("/log")).removeRecursively();
    QProcess program;
    program.setWorkingDirectory(dir);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The database name is relative, so the working directory set above decides which file is
    // opened.
    program.start(kStartupBinary,
                  { "--no-gui", "--multiple", "--active", "1", "--db-type", "QSQLITE", "--db-name", "k.db" });
    QString printed;
    // This text lacks the interval line, so the caller's check fails and prints it.
    if (!program.waitForStarted(10000))
        return QStringLiteral("not started");
    QDeadlineTimer deadline(60000);
    // The awaited line may arrive as output or in a log file, so both are searched each round. The
    // 200 ms wait keeps the logs polled even when nothing is printed.
    while (!deadline.hasExpired() && program.state() == QProcess::Running
           && !(printed + readLogFiles(dir)).contains(QStringLiteral("property `interval` set to value `1234`"))) {
        program.waitForReadyRead(200);
        printed += QString::fromUtf8(program.readAll());
    }
    program.terminate();
    // A program that ignores the request to end for 10 seconds is killed, and the next wait lets
    // that take effect.
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished(5000);
    // Output written during shutdown is still collected, and the logs are read again after it.
    printed += QString::fromUtf8(program.readAll());
    return printed + readLogFiles(dir);
}

} // namespace

class TestAccessStartup : public QObject
{
    Q_OBJECT

private slots:
    void columnsAddedOnce()
    {
        TempWorkDir dir;
        const QString file = dir.filePath(QStringLiteral("k.db"));
        QVERIFY(makeOlderDatabase(file));
        const Schema older = readSchema(file);
        // An unreadable table would give an empty list, which would also pass the next check.
        QVERIFY(!older.columns.isEmpty());
        QVERIFY(!older.columns.contains(QStringLiteral("driver_id")));

        const QString first = startOnce(dir.path());
        QVERIFY2(first.contains(QStringLiteral("property `interval` set to value `1234`")), qPrintable(first.right(3000)));
        QCOMPARE(first.count(kColumnsAdded), 1);
        const Schema added = readSchema(file);
        // List equality also fixes the order: the new columns must follow the old ones, driver
        // first and trailer last.
        QCOMPARE(added.columns, older.columns + QStringList({ "driver_id", "vehicle_id", "trailer_id" }));
        for (const char *index : { "document_driver_id", "document_vehicle_id", "document_trailer_id" })
            QVERIFY2(added.indexes.contains(QLatin1String(index)), qPrintable(added.indexes.join(',')));
        QCOMPARE(added.migrations, older.migrations);

        const QString second = startOnce(dir.path());
        QVERIFY2(second.contains(QStringLiteral("property `interval` set to value `1234`")),
                 qPrintable(second.right(3000)));
        QCOMPARE(second.count(kColumnsAdded), 0);
        QVERIFY(!second.contains(QStringLiteral("nije dodana")));
        const Schema again = readSchema(file);
        // The second start is compared with the state after the first, not with the older
        // database.
        QCOMPARE(again.columns, added.columns);
        QCOMPARE(again.indexes, added.indexes);
        QCOMPARE(again.migrations, older.migrations);
    }
};

QTEST_MAIN(TestAccessStartup)
#include "tst_accessstartup.moc"
