// The real kelvora binary with the updater configured, started twice on a fresh database
// of each driver: the first start brings the schema to the last version, the second
// finds nothing to do, and nothing is left half done; a third start on the database
// made to look upgraded from an older program gives its stock table a key, and one
// migrated by a newer program is used with a warning.
#include "net/updater.h"
#include "synctables.h"
#include "tempworkdir.h"
#include "testdatabase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
const QString kStartupmigrationBinary = QStringLiteral(KELVORA_BINARY);
// A start-up schema step that failed says so in a line of this form.
const QRegularExpression kStepFailed(QStringLiteral("Korak seme baze .* nije uspio"));
// The newest built-in migration, as the program knows it (the migration list's guard test
// keeps the two together). Read when used: a static of another library is not yet made
// while this file's statics are.
QString targetVersion() { return Updater::targetDbVersion; }

QString readLogInStartupmigration(const QString &dir)
{
    QString all;
    for (const QFileInfo &f : QDir(dir + "/log").entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        file.open(QIODevice::ReadOnly);
        all += QString::fromUtf8(file.readAll());
    }
    return all;
}

QStringList arguments(const TestDatabase &db)
{
    QStringList args = { "--no-gui", "--multiple", "--db-type", db.driverName(), "--db-name", db.name() };
    if (db.driver() == TestDatabase::MariaDB)
        args << "--db-host" << db.host() << "--db-port" << QString::number(db.port()) << "--db-username" << db.user()
             << "--db-password" << db.password();
    return args;
}

bool exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning().noquote() << sql << q.lastError().text();
    return false;
}

QStringList column(QSqlDatabase &db, const QString &sql)
{
    QStringList values;
    QSqlQuery q(db);
    if (!q.exec(sql))
        qWarning().noquote() << sql << q.lastError().text();
    while (q.next())
        values << q.value(0).toString();
    return values;
}
} // namespace

class TestStartupMigration : public QObject
{
    Q_OBJECT

    // Starts the program until its updater has finished, and returns what it printed (the
    // lines written before the configured log exists, the start-up schema steps' among
    // them) and the log written during that run.
    static QString runUntilMigrated(const TempWorkDir &dir, const TestDatabase &db, const QString &done)
    {
        const int before = readLogInStartupmigration(dir.path()).size();
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kStartupmigrationBinary, arguments(db));
        if (!p.waitForStarted(10000))
            return QString();
        QElapsedTimer timer;
        timer.start();
        while (!readLogInStartupmigration(dir.path()).mid(before).contains(done) && timer.elapsed() < 120000
               && p.state() == QProcess::Running)
            QTest::qWait(200);
        p.terminate();
        if (!p.waitForFinished(15000))
            p.kill();
        p.waitForFinished(5000);
        const QString printed = QString::fromLocal8Bit(p.readAll());
        const QString log = readLogInStartupmigration(dir.path()).mid(before);
        if (!log.contains(done))
            qWarning().noquote() << printed.right(4000);
        return printed + log;
    }

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void twoStartsReachTheLastVersion_data() { TestDatabase::addDriverRows(); }
    void twoStartsReachTheLastVersion()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        TempWorkDir dir;
        if (driver == TestDatabase::SQLite) {
            // As an installation does: the first start makes the schema and, finding no
            // configuration and no screen for the installer, ends.
            QProcess first;
            first.setWorkingDirectory(dir.path());
            first.start(kStartupmigrationBinary, arguments(database));
            QVERIFY(first.waitForFinished(60000));
            QCOMPARE(first.exitCode(), 1);
        } else {
            QVERIFY(SyncTables::runMysqlSchema(database));
        }
        {
            // Configuration, not seeded data: the two objects a start needs to bring the
            // database up to date (a scenario's screens and devices stay out).
            QSqlDatabase db = database.open(QStringLiteral("seed"));
            QVERIFY(db.isOpen());
            QVERIFY(exec(db, "INSERT INTO object (id, path, `group`, class, name, active) VALUES "
                             "(1, '/log', 'kelvora', 'MessageHandler', 'Log', 1), "
                             "(2, '/updater', 'kelvora', 'Updater', 'Updater', 1)"));
            db.close();
        }

        const QString first = runUntilMigrated(dir, database, QStringLiteral("Baza ažurirana na verziju  \"%1\"").arg(targetVersion()));
        QVERIFY2(first.contains(QStringLiteral("Baza ažurirana na verziju  \"%1\"").arg(targetVersion())), qPrintable(first.right(3000)));
        QVERIFY(!first.contains(QStringLiteral("Greska zuriranja baze")));
        QVERIFY(!first.contains(QStringLiteral("Error executing query")));
        QVERIFY2(!first.contains(kStepFailed), qPrintable(first.right(3000)));

        const QString second = runUntilMigrated(dir, database, QStringLiteral("Verzija baze azurna"));
        QVERIFY2(second.contains(QStringLiteral("Verzija baze azurna \"%1\"").arg(targetVersion())), qPrintable(second.right(3000)));
        QVERIFY(!second.contains(QStringLiteral("Greska zuriranja baze")));
        QVERIFY(!second.contains(QStringLiteral("Postavljanje db verzije")));
        // The start-up schema steps find everything made: not a line of theirs.
        QVERIFY2(!second.contains(QStringLiteral("Korak seme baze")), qPrintable(second.right(3000)));

        QSqlDatabase db = database.open(QStringLiteral("check"));
        const QStringList applied = column(db, "SELECT version FROM migration WHERE version > '20201208191931' "
                                               "AND apply_time > 0 ORDER BY version");
        QCOMPARE(applied.size(), 13);
        QCOMPARE(applied.last(), targetVersion());
        const QString tables = driver == TestDatabase::SQLite
                                   ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                                   : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                    "WHERE table_schema = DATABASE()");
        const QStringList names = column(db, tables);
        QVERIFY(names.contains(QStringLiteral("document_graph")));
        QVERIFY(!names.contains(QStringLiteral("document_graph_old")));

        // An installation upgraded from a program that keyed the stock table through a
        // version of its own (recorded here), or from one whose stock table has no key
        // and entries sharing an id: the start keys the table, keeps every entry and
        // reports the last version the back office knows.
        const bool sqlite = driver == TestDatabase::SQLite;
        const QStringList keyless = sqlite
            ? QStringList{"DROP TABLE item_stock",
                          "CREATE TABLE item_stock (id INT NOT NULL, type_flag INT, subject_id INT NOT NULL, item_id INT "
                          "NOT NULL, location_id INT, size VARCHAR(20), color VARCHAR(50), quantity FLOAT(10,3) NOT NULL, "
                          "produced DATETIME, expires DATETIME, batch VARCHAR(20), dot VARCHAR(4), version INT)",
                          "CREATE INDEX item_stock__item_id_fk ON item_stock (item_id DESC)"}
            : QStringList{"ALTER TABLE item_stock MODIFY id int NOT NULL, DROP PRIMARY KEY"};
        for (const QString &sql : keyless)
            QVERIFY(exec(db, sql));
        QVERIFY(exec(db, "INSERT INTO subject (id, name) VALUES (5, 'Prodavnica')"));
        QVERIFY(exec(db, "INSERT INTO item (id, name) VALUES (1, 'Kafa')"));
        QVERIFY(exec(db, "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (7, 5, 1, 4), (7, 5, 1, 2), "
                         "(3, 5, 1, 1)"));
        // The version this case is about, which such a program recorded.
        QVERIFY(exec(db, "INSERT INTO migration (version, apply_time) VALUES ('20261217194500', 1)"));
        db.close();

        const QString upgraded = runUntilMigrated(dir, database, QStringLiteral("Verzija baze azurna"));
        QVERIFY2(upgraded.contains(QStringLiteral("Verzija baze azurna \"%1\"").arg(targetVersion())),
                 qPrintable(upgraded.right(3000)));
        QVERIFY(!upgraded.contains(QStringLiteral("Greska zuriranja baze")));
        QVERIFY2(upgraded.contains(QStringLiteral("Korak seme baze item_stock key: tabeli item_stock dodan kljuc id")),
                 qPrintable(upgraded.right(3000)));
        QVERIFY2(!upgraded.contains(kStepFailed), qPrintable(upgraded.right(3000)));
        db = database.open(QStringLiteral("upgraded"));
        QCOMPARE(column(db, "SELECT MAX(version) FROM migration"), QStringList{targetVersion()});
        QCOMPARE(column(db, "SELECT id FROM item_stock ORDER BY id"), (QStringList{"3", "7", "8"}));
        QCOMPARE(column(db, "SELECT quantity FROM item_stock WHERE id = 7").value(0).toDouble(), 4.0);
        QVERIFY(exec(db, "INSERT INTO item_stock (subject_id, item_id, quantity) VALUES (5, 1, 9)"));
        QCOMPARE(column(db, "SELECT id FROM item_stock WHERE quantity = 9"), QStringList{"9"});
        QSqlQuery duplicate(db);
        QVERIFY(!duplicate.exec("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (3, 5, 1, 1)"));

        // A database a newer program has migrated: this one says so once and goes on.
        QVERIFY(exec(db, "INSERT INTO migration (version, apply_time) VALUES ('20990101000000', 1)"));
        db.close();
        const QString newer = QStringLiteral("Baza je novija od programa (verzija 20990101000000): ažurirajte program");
        const QString fromNewer = runUntilMigrated(dir, database, QStringLiteral("Baza ažurirana na verziju"));
        QVERIFY2(fromNewer.contains(newer), qPrintable(fromNewer.right(3000)));
        QCOMPARE(fromNewer.count(newer), 1);
        QVERIFY(!fromNewer.contains(QStringLiteral("Baza ažurirana na verziju  \"20990101000000\"")));
        QVERIFY(!fromNewer.contains(QStringLiteral("Greska zuriranja baze")));
    }
};

QTEST_GUILESS_MAIN(TestStartupMigration)
#include "tst_startupmigration.moc"
