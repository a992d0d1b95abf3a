// The real kelvora binary on a temporary SQLite database: start-up, the configured system,
// a second instance, and a start-up failure.
#include "db/baza.h"
#include "tempworkdir.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// KELVORA_BINARY is a string literal supplied by the build, so each test launches the built
// executable as a child process instead of calling its code.
const QString kBinary = QStringLiteral(KELVORA_BINARY);
// Qt reports the rights of the file's owner and of the current user as separate flags, so an exact
// comparison with permissions() needs both pairs, although on disk this is just mode 0600.
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser;

// A database with the schema and a small configuration: the log handler at "/log" and a
// polling timer configured by property rows.
bool seed(const QString &file)
{
    // These statics are shared by the whole test process and are overwritten at each seeding, so
    // they are set before the connection is asked for.
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    {
        // The block ends the lifetime of db and q before removeDatabase() below; Qt warns and
        // breaks remaining queries when a connection is removed while copies of it are alive. Only
        // rows are inserted here, so the tables must already exist once the connection is open.
        QSqlDatabase db = Baza::instance()->threadConnection();
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        // Object 3 differs from the others by its active value 2: a start with "--active 1" must
        // leave it out, which the headless test checks by the absence of "Off" in the log. The
        // 'active' property of object 2 matches the log line the tests wait for.
        const QStringList rows = {
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES "
            "(1, '/log', 'kelvora', 'MessageHandler', 'Log', 1), (2, '/poll', 'kelvora', 'Timer', 'Poll', 1), "
            "(3, '/off', 'kelvora', 'Timer', 'Off', 2)",
            "INSERT INTO object_property (object_id, name, value) VALUES (2, 'interval', '2000'), "
            "(2, 'singleShot', 'false'), (2, 'active', 'true')",
        };
        for (const QString &sql : rows) {
            if (!q.exec(sql)) {
                qWarning() << q.lastError().text();
                return false;
            }
        }
    }
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    // The argument false fetches the connection without opening it. Closing and removing it lets
    // go of this file before the child program uses it, and a later seeding in this process does
    // not meet a default connection tied to the old file.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return true;
}

// A database seeded with the scenario "kelvora" (a main window), every answer given.
bool hasIndex(const QString &file, const QString &index)
{
    bool found = false;
    {
        // A connection name of its own keeps this check apart from the default connection. The
        // block again ends db and q before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("indexCheck"));
        db.setDatabaseName(file);
        QSqlQuery q(db);
        // The chain stops at the first failure, so a file that cannot be opened or queried gives
        // the same false as a missing index.
        found = db.open() && q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                                        .arg(index))
            && q.next();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("indexCheck"));
    return found;
}

// Fills a new database through dbInitScenario() and returns whether that worked. The installer
// answers must be in place first, because nobody is there to type them. The outcome is kept in a
// variable so that the connection is closed and removed after a failure too.
bool seedScenario(const QString &file)
{
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = file;
    for (const char *label : {"Naziv preduzeca", "Adresa preduzeca", "PIB preduzeca", "PDV broj"})
        Baza::installer.insert(QLatin1String(label), QStringLiteral("x"));
    // This answer has 32 hexadecimal digits, the form of an MD5 digest, as its label asks; the
    // other labels take any text.
    Baza::installer.insert(QStringLiteral("Lozinka administratora (MD5)"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    bool seeded = false;
    {
        QSqlDatabase db = Baza::instance()->threadConnection();
        seeded = db.isOpen() && Baza::instance()->dbInitScenario(QStringLiteral("kelvora"));
    }
    Baza::instance()->closeThreadConnection();
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return seeded;
}

// A file that cannot be opened yields an empty array, just like an empty file, so callers that
// must tell the two apart check for existence as well.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the text of every file in the "log" folder. A folder that does not exist yet gives an
// empty string, so tests can poll this from the moment the child starts.
QString readLog(const QString &dir)
{
    QString all;
    for (const QFileInfo &f : QDir(dir + "/log").entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        file.open(QIODevice::ReadOnly);
        all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Asks the child to end, kills it after 10 seconds without success, then waits up to 5 more so
// that the process is gone before its output, files and folder are dealt with. If it has already
// ended, the last wait returns at once.
void stop(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    p.waitForFinished(5000);
}
} // namespace

// Each test gives its child a temporary working directory, so the relative database name and the
// log folder land there. A child expected to fail is awaited and its exit code and output checked;
// one expected to keep running is watched through readLog() and ended with stop(). "--multiple" is
// passed wherever instances are not the subject, and left out where the second start must find the
// first.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void helpEndsAtOnce()
    {
        QProcess p;
        p.start(kBinary, { "--help" });
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        // The channels are not merged here, so this proves that the text goes to standard error.
        QVERIFY(p.readAllStandardError().contains("Help nije zavrsen"));
    }

    void aConfiguredSystemStartsHeadless()
    {
        TempWorkDir dir;
        QVERIFY(seed(dir.filePath("k.db")));
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBinary,
                { "--no-gui", "--multiple", "--active", "1", "--db-type", "qsqlite", "--db-name", "k.db",
                  "--db-password", "tajna", "--property", "station:7" });
        QVERIFY(p.waitForStarted(10000));
        // The child runs on by itself, so its log is polled for the property line; reading once
        // after the start would race with it.
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains("property `active` set to value `true`"), 30000);
        const QString log = readLog(dir.path());
        QVERIFY(log.contains("\tMainThread\t"));
        QVERIFY(!log.contains("\"Off\""));
        stop(p);
        const QString out = QString::fromLocal8Bit(p.readAll());
        // The option name stays in the printed arguments while its value, on the next line, is
        // replaced by asterisks; the check below covers the rest of the output.
        QVERIFY(out.contains("--db-password\n********\n"));
        QVERIFY(!out.contains("tajna"));
        // "station:7" is split at the colon into name and value.
        QVERIFY(out.contains("Dinamicka osobina QPair(\"station\",\"7\")"));
        // The start made fiscal article numbers unique in the database it opened.
        QVERIFY(hasIndex(dir.filePath("k.db"), QStringLiteral("item__fiscal_id")));
    }

    // The second start hands the code word to the first, which raises its window.
    void aSecondInstanceHandsOverAndEnds()
    {
        TempWorkDir dir;
        QVERIFY(seedScenario(dir.filePath("k.db")));
        QProcessEnvironment screenless = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the first instance create its windows on a machine without a
        // display.
        screenless.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(screenless);
        first.setWorkingDirectory(dir.path());
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(kBinary, { "--db-type", "QSQLITE", "--db-name", "k.db" });
        QVERIFY(first.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains("Invoke success"), 60000);
        // Shows that the hand-over line is not there before the second start, so its later
        // appearance can only come from that start.
        QVERIFY(!readLog(dir.path()).contains("Druga instanca pokrenuta"));

        QProcess second;
        second.setProcessEnvironment(screenless);
        second.setWorkingDirectory(dir.path());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(kBinary, { "--no-gui", "--db-type", "QSQLITE", "--db-name", "k.db" });
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.readAll().contains("Aplikacija je vec pokrenuta"));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains("Druga instanca pokrenuta, prozor podignut"), 30000);
        // The hand-over must leave the first instance running; only the second one ends.
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    // A database that cannot be one ends the start with the path and the reason; the file
    // stays as it was and neither the schema nor the installer runs.
    void anUnusableDatabaseFileEndsTheStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QByteArray random(64 * 1024, '\0');
        // Gives a repeatable pattern, 13 for i = 0 and 151 for i = 1, which does not begin with
        // the "SQLite format 3" text of a real database.
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        // Empty bytes mean that no file is written, so the path stays missing.
        QTest::newRow("missing folder") << "nema/k.db" << QByteArray() << "folder";
        QTest::newRow("random bytes") << "k.db" << random << "fajl nije SQLite baza podataka";
        // "truncate" and "damage" are markers, not file contents: the test replaces them with
        // bytes derived from a freshly seeded database.
        QTest::newRow("truncated copy") << "k.db" << QByteArray("truncate") << "fajl je skracen";
        // Whole in length and header, but a table's pages overwritten: found at start by
        // the file's own check, not at the first sale.
        QTest::newRow("damaged pages") << "k.db" << QByteArray("damage") << "Baza je oštećena";
    }
    void anUnusableDatabaseFileEndsTheStart()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TempWorkDir dir;
        const QString path = dir.filePath(name);
        if (bytes == "truncate") {
            QVERIFY(seed(dir.filePath("whole.db")));
            bytes = fileBytes(dir.filePath("whole.db"));
            QVERIFY(bytes.size() > 8192);
            // Half the file keeps a valid header, which still records the page count of the whole
            // one.
            bytes.truncate(bytes.size() / 2);
        } else if (bytes == "damage") {
            QVERIFY(seed(dir.filePath("whole.db")));
            bytes = fileBytes(dir.filePath("whole.db"));
            // SQLite stores the page size big-endian at offset 16: bytes 0x10 and 0x00 give 16 *
            // 256 + 0 = 4096. The uchar casts stop a byte above 127 from turning negative.
            const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
            QVERIFY(bytes.size() >= 8 * pageSize);
            // The first two pages and the last are left alone. With 4096-byte pages the damage
            // starts at offset 8192, and the file needs at least 32768 bytes to pass the check
            // above.
            for (int i = 2 * pageSize; i < bytes.size() - pageSize; ++i)
                bytes[i] = char((i * 31 + 7) % 253);
        }
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBinary, { "--no-gui", "--multiple", "--db-type", "QSQLITE", "--db-name", name });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QString out = QString::fromLocal8Bit(p.readAll());
        // The child was given a relative name, but the message must show the absolute path.
        QVERIFY2(out.contains(QStringLiteral("Baza podataka %1 se ne moze otvoriti: ").arg(QFileInfo(path).absoluteFilePath()))
                     && out.contains(reason),
                 qPrintable(out));
        for (const char *never : {"Kreiram bazu", "Execute init script", "Instalacija", "Driver not loaded",
                                  "Parameter count mismatch"})
            QVERIFY2(!out.contains(QLatin1String(never)), never);
        QCOMPARE(fileBytes(path), bytes);
        // Needed beside the byte comparison, which cannot tell a missing file from an empty one: a
        // failed start must not create the database.
        QCOMPARE(QFileInfo::exists(path), !bytes.isEmpty());
    }

    // The file does not exist beforehand. The program creates it with its schema, counts no
    // objects and, having no widgets for the installer, ends with code 1.
    void anEmptyDatabaseWithoutWidgetsCannotInstall()
    {
        TempWorkDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBinary, { "--no-gui", "--multiple", "--db-type", "QSQLITE", "--db-name", "fresh.db" });
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        const QByteArray out = p.readAll();
        QVERIFY(out.contains("broj objekata: 0"));
        // The schema was created all the same, in a file only the program's user reads.
        QVERIFY(QFileInfo(dir.filePath("fresh.db")).size() > 0);
        QCOMPARE(QFileInfo(dir.filePath("fresh.db")).permissions(), kOwnerOnly);
    }

    // The logs the program writes are its user's alone; a database the administrator made
    // readable for a backup stays so.
    void theLogsAreTheUsersOwnAnExistingDatabaseKeepsItsMode()
    {
        TempWorkDir dir;
        QVERIFY(seed(dir.filePath("k.db")));
        // The owner's rights plus reading for the group, mode 0640, which differs from what the
        // program gives a file it creates.
        const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(dir.filePath("k.db"), shared));
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBinary, { "--no-gui", "--multiple", "--active", "1", "--db-type", "qsqlite", "--db-name", "k.db" });
        QVERIFY(p.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dir.path()).contains("property `active` set to value `true`"), 30000);
        stop(p);
        QCOMPARE(QFileInfo(dir.filePath("k.db")).permissions(), shared);
        const QFileInfoList logs = QDir(dir.filePath("log")).entryInfoList(QDir::Files);
        QVERIFY(!logs.isEmpty());
        for (const QFileInfo &log : logs)
            QCOMPARE(log.permissions(), kOwnerOnly);
        // The folder also needs the owner's execute right, without which its files could not be
        // reached.
        QCOMPARE(QFileInfo(dir.filePath("log")).permissions(), kOwnerOnly | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    // Without widgets a configuration with windows (the scenario "kelvora": a main window,
    // menus, the tray icon) cannot be built: the start ends with a message that says so, and
    // nothing is made, so nothing crashes.
    void windowsWithoutWidgetsEndTheStartWithAMessage()
    {
        TempWorkDir dir;
        QVERIFY(seedScenario(dir.filePath("k.db")));
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBinary, { "--no-gui", "--multiple", "--db-type", "QSQLITE", "--db-name", "k.db" });
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        // Checked before the exit code, which means something only after a normal exit; a crash
        // would fail here.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(out.contains(QStringLiteral("Konfiguracija ima prozore (klasa ")) && out.contains(QStringLiteral("pokrenite program bez --no-gui")),
                 qPrintable(out.right(2000)));
    }
};

// Runs the tests on a QCoreApplication, so the test process needs no display, and only its
// children may create windows.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
