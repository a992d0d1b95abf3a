// Per-thread connections, the creation of a missing database (an SQLite file, or a
// database, user and grant on the test MariaDB server after the root login) and the
// administrative operations of the database manager.
#include "bazafixture.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QSemaphore>
#include <QSet>
#include <QSqlError>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <thread>

namespace {
QString value(const QString &select, QSqlDatabase db)
{
    SqlQuery query(select, db);
    return query.next() ? query.value(0).toString() : query.lastError().text();
}

/// Runs `work` on a thread of its own and waits for it.
template<typename Work>
void onWorker(Work work)
{
    QThread *worker = QThread::create(work);
    worker->setObjectName(QStringLiteral("Radnik"));
    worker->start();
    QVERIFY(worker->wait(60000));
    delete worker;
}

/// The kinds of thread that do database work beside the main thread.
enum class ThreadKind { QtThread, PoolThread, ForeignThread };

/// Runs `work` on a new thread of `kind` and returns once that thread has ended: a QThread
/// waited for, a pool thread ended by its pool (as an idle thread of the global pool ends
/// after its expiry time), a thread not made by Qt joined.
void onEndedThread(ThreadKind kind, const std::function<void()> &work)
{
    switch (kind) {
    case ThreadKind::QtThread:
        onWorker(work);
        return;
    case ThreadKind::PoolThread: {
        QThreadPool pool;
        pool.start(work);
        pool.waitForDone(); // ends the pool's threads, too
        return;
    }
    case ThreadKind::ForeignThread:
        std::thread(work).join();
        return;
    }
}

/// Drops a user the test made on the MariaDB server, however the test ends.
struct UserGuard
{
    QString user;
    ~UserGuard()
    {
        QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("kt_user_guard"));
        SqlQuery(QStringLiteral("DROP USER IF EXISTS `%1`@'localhost'").arg(user), admin);
        admin.close();
    }
};

/// Whether the application was asked to quit while no event loop ran: the request makes
/// the next event loop return at once. The application's own loop then clears it again.
bool quitRequested()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
    const bool requested = loop.exec() == -1;
    if (requested) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    return requested;
}
} // namespace

Q_DECLARE_METATYPE(ThreadKind)

class TestBaza : public QObject
{
    Q_OBJECT

    /// The answers the root login gets, one per pass; `cancel` cancels the password step.
    struct RootAnswer
    {
        QString user;
        QString password;
        bool cancel = false;
    };
    QList<RootAnswer> rootAnswers;
    QStringList offeredUsers;

    std::function<int(QDialog *)> rootLogin()
    {
        return [this](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (!input || rootAnswers.isEmpty())
                return int(QDialog::Rejected);
            if (input->labelText() == QLatin1String("Unesi korisnicko ime")) {
                offeredUsers << input->textValue();
                input->setTextValue(rootAnswers.first().user);
                return int(QDialog::Accepted);
            }
            const RootAnswer answer = rootAnswers.takeFirst();
            if (answer.cancel)
                return int(QDialog::Rejected);
            input->setTextValue(answer.password);
            return int(QDialog::Accepted);
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(BazaFixture::useSchema(QStringLiteral("good")));
    }

    void init()
    {
        rootAnswers.clear();
        offeredUsers.clear();
    }

    void mainThreadUsesTheDefaultConnectionAndWorkersTheirOwn()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);

        QCOMPARE(Baza::instance()->threadConnection().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));

        QString first;
        QString second;
        QString expected;
        int warnings = -1;
        onWorker([&] {
            expected = QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
            first = Baza::instance()->threadConnection().connectionName();
            warnings = log.count(QtWarningMsg, "Nit nema svoju db konekciju, kreiram novu");
            second = Baza::instance()->threadConnection().connectionName();
            Baza::instance()->closeThreadConnection();
            QSqlDatabase::database(first, false).close();
            QSqlDatabase::removeDatabase(first);
        });
        QCOMPARE(first, expected);
        QCOMPARE(second, first);
        QCOMPARE(warnings, 2); // the main thread's, then the worker's
        QCOMPARE(log.count(QtWarningMsg, "Nit nema svoju db konekciju, kreiram novu"), 2);
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Nit nema svoju db konekciju, kreiram novu \"%1\" \"Radnik\"").arg(first)));
        // SQLite connections are never closed, on any thread.
        QCOMPARE(log.count(QtWarningMsg, "Pokrenuto zatvaranje glavne konekcije, greska?? Aktivne konekcije "), 1);
    }

    void workerConnectionEndsWithItsThread_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<ThreadKind>("kind");
        QTest::newRow("sqlite: QThread") << TestDatabase::SQLite << ThreadKind::QtThread;
        QTest::newRow("sqlite: pool thread") << TestDatabase::SQLite << ThreadKind::PoolThread;
        QTest::newRow("sqlite: thread not made by Qt") << TestDatabase::SQLite << ThreadKind::ForeignThread;
        QTest::newRow("mariadb: pool thread") << TestDatabase::MariaDB << ThreadKind::PoolThread;
    }

    // A finished thread's id is given to a later thread (glibc reuses the descriptor of a
    // thread that has ended). Had the connection stayed, the later thread would find it:
    // Qt refuses to hand it over, or, where the new QThread object sits where the old one
    // did, gives it the old thread's connection. Each thread marks its connection with a
    // temporary table, which only that connection sees.
    void workerConnectionEndsWithItsThread()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(ThreadKind, kind);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        LogCapture log;
        log.setQuiet(true);

        struct Use
        {
            QString name;
            bool open = false;
            bool inherited = true;
            bool marked = false;
        };
        auto use = [](Use *use) {
            use->name = Baza::threadConnectionName();
            QSqlDatabase db = Baza::instance()->threadConnection();
            use->open = db.isOpen();
            use->inherited = SqlQuery(db).exec(QStringLiteral("SELECT COUNT(*) FROM worker_marker"));
            use->marked = SqlQuery(db).exec(QStringLiteral("CREATE TEMPORARY TABLE worker_marker (id INTEGER)"));
        };
        // A joined thread's id comes back at once most times; a QThread's descriptor is
        // free only once the thread has left after `wait` returned, so it may take a few.
        QSet<QString> ended;
        int threads = 0;
        bool repeated = false;
        while (!repeated && threads < 50) {
            Use next;
            onEndedThread(kind, [&] { use(&next); });
            ++threads;
            QVERIFY(next.open);
            QVERIFY(!next.inherited);
            QVERIFY(next.marked);
            QVERIFY2(!QSqlDatabase::contains(next.name), qPrintable(QSqlDatabase::connectionNames().join(' ')));
            repeated = ended.contains(next.name);
            ended.insert(next.name);
        }
        QVERIFY2(repeated, "no thread was given the id of one before it");
        QCOMPARE(log.count(QtWarningMsg, "Nit nema svoju db konekciju, kreiram novu"), threads);
        QVERIFY(!log.contains(QtWarningMsg, "does not belong to the calling thread"));
    }

    // A connection registered under a thread's name by another thread, as one that ended
    // without removing it leaves it for the next thread given its id: Qt hands it to no
    // other thread, so it is replaced.
    void connectionOfAnotherThreadIsReplaced()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        LogCapture log;
        log.setQuiet(true);

        QSemaphore named;
        QSemaphore left;
        QString name;
        QString marker;
        std::thread worker([&] {
            name = Baza::threadConnectionName();
            named.release();
            left.acquire();
            marker = value(QStringLiteral("SELECT note FROM schema_marker"), Baza::instance()->threadConnection());
        });
        named.acquire();
        QSqlDatabase::addDatabase(Baza::dbType, name).setDatabaseName(Baza::dbName);
        left.release();
        worker.join();

        QCOMPARE(marker, QStringLiteral("schema"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Konekcija niti pripada drugoj niti, zamjenjujem je \"%1\"").arg(name)));
        QVERIFY(!log.contains(QtWarningMsg, "does not belong to the calling thread"));
        QVERIFY(!QSqlDatabase::contains(name));
    }

    void freshSqliteFileGetsTheSchemaOnce()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        LogCapture log;
        log.setQuiet(true);
        {
            BazaFixture baza(database);
            QSqlDatabase db = Baza::instance()->threadConnection();
            QVERIFY(db.isOpen());
            QCOMPARE(value(QStringLiteral("SELECT note FROM schema_marker"), db), QStringLiteral("schema"));
            QCOMPARE(log.count(QtDebugMsg, "Kreiram bazu is upita"), 1);
            QVERIFY(log.contains(QtDebugMsg, "Konekcija otvorena za "));
            // Write-ahead logging with a full sync at each commit: readers do not hold up
            // the writer, and a commit reported is on the disk.
            QCOMPARE(value(QStringLiteral("PRAGMA journal_mode"), db), QStringLiteral("wal"));
            QCOMPARE(value(QStringLiteral("PRAGMA synchronous"), db), QStringLiteral("2"));
        }
        BazaFixture again(database);
        QSqlDatabase db = Baza::instance()->threadConnection();
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM schema_marker"), db), QStringLiteral("1"));
        QCOMPARE(log.count(QtDebugMsg, "Kreiram bazu is upita"), 1);
    }

    void brokenSchemaLeavesNoHalfMadeFile()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(BazaFixture::useSchema(QStringLiteral("broken")));

        QSqlDatabase db = Baza::instance()->threadConnection();
        QVERIFY(BazaFixture::useSchema(QStringLiteral("good")));

        QVERIFY(!db.isOpen() || !db.tables().contains(QStringLiteral("schema_marker")));
        QVERIFY(!QFile::exists(database.name()));
        QVERIFY(log.contains(QtCriticalMsg, "Sema baze nije kreirana, brisem nedovrsenu bazu"));
    }

    void inMemoryDatabaseGetsOnlyItsScript()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::dbName = QStringLiteral(":memory:");
        const QString script = Baza::dbScript;
        Baza::dbScript = QStringLiteral(":/test/memory.sql");

        const QStringList tables = Baza::instance()->threadConnection().tables();
        Baza::dbScript = script;
        QCOMPARE(tables, QStringList{"memory_marker"});
    }

    void registeredButClosedConnectionIsReopenedOnUse()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        Baza::instance()->threadConnection().close();

        QVERIFY(Baza::instance()->openThreadConnection());
        QVERIFY(!QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).isOpen());
        QVERIFY(log.contains(QtDebugMsg, "Konekcija za nit vec postoji"));

        Baza::instance()->closeThreadConnection();
        QVERIFY(log.contains(QtWarningMsg, "Pokrenuto zatvaranje glavne konekcije, greska?? Aktivne konekcije "));
        QVERIFY(Baza::instance()->threadConnection().isOpen());
    }

    // A server without the database: the root login creates the database, the user (with a
    // password that needs escaping) and the grant, and the connection then opens as that user.
    void freshServerGoesThroughTheRootLogin()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        BazaFixture baza(database, guard.user);
        Baza::dbPassword = QStringLiteral("p'a\\ss\"w;rd");
        baza.answer = rootLogin();
        rootAnswers = {{"nobody_here", "wrong"}, {database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QCOMPARE(value(QStringLiteral("SELECT CURRENT_USER()"), db), guard.user + QStringLiteral("@localhost"));
        QCOMPARE(value(QStringLiteral("SELECT note FROM schema_marker"), db), QStringLiteral("schema"));
        QVERIFY(value(QStringLiteral("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"), db)
                    .startsWith(QLatin1String("utf8")));
        QCOMPARE(baza.dialogs.size(), 4);
        QCOMPARE(baza.dialogs.first(), QStringLiteral("MySQL Server: prijava root korisnika"));
        QCOMPARE(offeredUsers, (QStringList{"root", "nobody_here"}));
        QVERIFY(log.contains(QtDebugMsg, "Baza kreirana... pravim korisnika"));
        QVERIFY(log.contains(QtDebugMsg, "Kreiran korisnik i dodijeljena prava"));
        for (const LogCapture::Entry &entry : log.entries())
            QVERIFY2(!entry.text.contains(QLatin1String("ss\"w;rd")), qPrintable(entry.text));
    }

    void cancelledRootLoginGivesUp()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        BazaFixture baza(database, QStringLiteral("ku_nobody"));
        baza.answer = [](QDialog *) { return int(QDialog::Rejected); };
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(!Baza::instance()->openThreadConnection());

        // Cancelling the user name still asks for the password; only that step ends it.
        QCOMPARE(baza.dialogs.size(), 2);
        QVERIFY(log.contains(QtCriticalMsg, "Greska povezivanja sa serverom"));
        QVERIFY(!quitRequested());
    }

    void workerNeverReachesTheRootLogin()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        BazaFixture baza(database, QStringLiteral("ku_nobody"));
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);

        bool open = true;
        QString name;
        onWorker([&] {
            QSqlDatabase db = Baza::instance()->threadConnection();
            open = db.isOpen();
            name = db.connectionName();
            db = QSqlDatabase();
            Baza::instance()->closeThreadConnection();
            Baza::instance()->closeThreadConnection();
        });

        QVERIFY(!open);
        QVERIFY(name != QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(baza.dialogs.isEmpty());
        QVERIFY(log.contains(QtCriticalMsg, "Prijava root korisnika trazi dijalog"));
        QVERIFY(log.contains(QtCriticalMsg, "Greska povezivanja sa serverom"));
        QVERIFY(log.contains(QtDebugMsg, "Zatvaram konekciju za nit..."));
        QVERIFY(log.contains(QtWarningMsg, "Konekcija za nit NE postoji"));
    }

    void namesThatAreNoIdentifiersAreRefused_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::newRow("database") << "x; DROP DATABASE mysql" << "ku_ok";
        QTest::newRow("quoted database") << "x` CHARACTER SET latin1; --" << "ku_ok";
        QTest::newRow("user") << "" << "ku'@'%' IDENTIFIED BY 'x'; --";
    }

    void namesThatAreNoIdentifiersAreRefused()
    {
        QFETCH(QString, database);
        QFETCH(QString, user);
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(testDatabase, driver);
        BazaFixture baza(testDatabase);
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        LogCapture log;
        log.setQuiet(true);
        UserGuard guard{QStringLiteral("ku_ok")};

        if (!database.isEmpty()) {
            Baza::dbName = database;
            QVERIFY(!Baza::instance()->dbCreateDatabase());
        }
        Baza::dbUsername = user;
        const bool created = Baza::instance()->dbCreateUser();
        QCOMPARE(created, database.isEmpty() ? false : true);

        QVERIFY(log.contains(QtCriticalMsg, "Neispravno ime baze ili korisnika:"));
        QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("kt_names"));
        // Pasted into the statement, the user row would have made the user "ku" on any host.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE user = 'ku'"), admin), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'x%'"), admin),
                 QStringLiteral("0"));
        admin.close();
    }

    void droppingAnSqliteFileAsksFirst()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        QString question;
        int reply = QMessageBox::No;
        baza.answer = [&](QDialog *dialog) {
            question = qobject_cast<QMessageBox *>(dialog)->text();
            return reply;
        };

        QVERIFY(!Baza::instance()->dbDrop());
        QVERIFY(question.contains(database.name()));
        QVERIFY(QFile::exists(database.name()));
        QVERIFY(!quitRequested());

        // The log and its index go with the file: left behind, a new file of that name
        // would take them for its own.
        const QStringList files { database.name(), database.name() + "-wal", database.name() + "-shm" };
        for (const QString &file : files)
            QVERIFY2(QFile::exists(file), qPrintable(file));
        reply = QMessageBox::Yes;
        QVERIFY(!Baza::instance()->dbDrop());
        for (const QString &file : files)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        QVERIFY(quitRequested());
    }

    void droppingOnTheServerTakesTheRootLogin()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        BazaFixture baza(database, guard.user);
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}, {database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(Baza::instance()->threadConnection().isOpen());

        QVERIFY(!Baza::instance()->dbDrop());

        QVERIFY(quitRequested());
        QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("kt_drop"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '%1'")
                           .arg(database.name()),
                       admin),
                 QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE user = '%1'").arg(guard.user), admin),
                 QStringLiteral("0"));
        admin.close();
    }

    void importReadsADumpStatementByStatement()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(!Baza::instance()->importDatabase());
        QVERIFY(log.contains(QtCriticalMsg, "greska prilikom importa baze"));

        QFile dump(database.name() + QStringLiteral(".sql"));
        QVERIFY(dump.open(QIODevice::WriteOnly | QIODevice::Text));
        dump.write("-- dump\n\nCREATE TABLE t (\nv TEXT\n);\nINSERT INTO t\nVALUES ('a');\n"
                   "INSERT INTO missing VALUES (1);\nINSERT INTO t VALUES ('b');\n");
        dump.close();

        QVERIFY(!Baza::instance()->importDatabase());
        QSqlDatabase db = Baza::instance()->threadConnection();
        QCOMPARE(value(QStringLiteral("SELECT group_concat(v) FROM t"), db), QStringLiteral("a,b"));
        QVERIFY(log.contains(QtDebugMsg, "izvseni upiti (uspjeli/neuspjeli)  3 / 1"));
        QVERIFY(log.contains(QtCriticalMsg, "Greska izvrsavanja upita"));
    }

    // The "init" row carries the time in the migration table's unit for the driver:
    // milliseconds under SQLite (which has no NOW()), the server's seconds under MySQL.
    void migrateRecordsInitOnce_data() { TestDatabase::addDriverRows(); }
    void migrateRecordsInitOnce()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        LogCapture log;
        log.setQuiet(true);
        QSqlDatabase db = Baza::instance()->threadConnection();
        QVERIFY(SqlQuery(db).exec(QStringLiteral("CREATE TABLE migration (version VARCHAR(180) NOT NULL PRIMARY KEY, "
                                                 "apply_time BIGINT NULL, query VARCHAR(4000) NULL)")));
        const qint64 before = QDateTime::currentSecsSinceEpoch();

        Baza::instance()->migrate();
        Baza::instance()->migrate();

        QCOMPARE(log.texts(QtCriticalMsg), QStringList());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM migration WHERE version = 'init'"), db), QStringLiteral("1"));
        const qint64 scale = driver == TestDatabase::SQLite ? 1000 : 1;
        const qint64 time = value(QStringLiteral("SELECT apply_time FROM migration"), db).toLongLong();
        QVERIFY2(time >= (before - 5) * scale && time <= (QDateTime::currentSecsSinceEpoch() + 5) * scale,
                 qPrintable(QString::number(time)));
    }

    void showFeaturesWritesOneLinePerFeature()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        Baza::instance()->threadConnection();
        LogCapture log;
        log.setQuiet(true);

        Baza::instance()->showFeatures();

        QVERIFY(log.contains(QtDebugMsg, "Driver features:"));
        QStringList lines;
        for (const LogCapture::Entry &entry : log.entries()) {
            if (entry.text.contains(QLatin1String("QSqlDriver::")))
                lines << entry.text;
        }
        QCOMPARE(lines.size(), 15);
        QVERIFY(lines.first().endsWith(QLatin1String(" + QSqlDriver::Transactions")));
        QVERIFY(lines.last().endsWith(QLatin1String("QSqlDriver::CancelQuery")));
    }
};

QTEST_MAIN(TestBaza)
#include "tst_baza.moc"
