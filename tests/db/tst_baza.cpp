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
#include <QSettings>
#include <QSqlError>
#include <QTemporaryDir>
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

/// Runs `statements` as the test server's administrator; false (with the reason) when one fails.
bool asAdmin(const QStringList &statements)
{
    QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("kt_admin"));
    for (const QString &statement : statements) {
        SqlQuery query(admin);
        if (!query.exec(statement)) {
            qWarning().noquote() << statement << query.lastError().text();
            admin.close();
            return false;
        }
    }
    admin.close();
    return true;
}

/// The grants of `user`@'localhost' as the server lists them.
QStringList grantsOf(const QString &user)
{
    QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("kt_grants"));
    SqlQuery query(QStringLiteral("SHOW GRANTS FOR `%1`@'localhost'").arg(user), admin);
    QStringList grants;
    while (query.next())
        grants << query.value(0).toString();
    admin.close();
    return grants;
}

/// Whether `user` logs in to the test server with `password`.
bool logsIn(const QString &user, const QString &password)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("kt_login"));
    db.setHostName(qEnvironmentVariable("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1")));
    db.setPort(qEnvironmentVariableIntValue("KELVORA_TEST_MYSQL_PORT"));
    db.setUserName(user);
    db.setPassword(password);
    const bool open = db.open();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("kt_login"));
    return open;
}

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
    QTemporaryDir settings;
    QStringList offeredUsers;
    QStringList labels;

    std::function<int(QDialog *)> rootLogin()
    {
        return [this](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (!input || rootAnswers.isEmpty())
                return int(QDialog::Rejected);
            labels << input->labelText();
            if (input->labelText().endsWith(QLatin1String("Unesi korisnicko ime"))) {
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
        // The till's settings, where it remembers the databases it has opened, are the test's.
        QVERIFY(settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QVERIFY(BazaFixture::useSchema(QStringLiteral("good")));
    }

    void init()
    {
        rootAnswers.clear();
        offeredUsers.clear();
        labels.clear();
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

    // A shop's administrator made the database and an account with every right on it
    // and nothing else: the program installs its schema on that account, without root.
    void shopAccountInstallsIntoItsOwnEmptyDatabase()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        QVERIFY(asAdmin({QStringLiteral("CREATE USER `%1`@'localhost' IDENTIFIED BY 'Kasa#1'").arg(guard.user),
                         QStringLiteral("GRANT ALL ON `%1`.* TO `%2`@'localhost'").arg(database.name(), guard.user)}));
        BazaFixture baza(database, guard.user);
        Baza::dbPassword = QStringLiteral("Kasa#1");
        Baza::installSchema = true; // as the program has it
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QVERIFY(baza.dialogs.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT CURRENT_USER()"), db), guard.user + QStringLiteral("@localhost"));
        QCOMPARE(value(QStringLiteral("SELECT note FROM schema_marker"), db), QStringLiteral("schema"));

        // A database that has the table `object` is left alone at the next open.
        QVERIFY(SqlQuery(QStringLiteral("CREATE TABLE object (id INT)"), db).isActive());
        db = QSqlDatabase();
        BazaTestDatabase::forgetMainConnection();
        log.clear();
        QVERIFY(Baza::instance()->threadConnection().isOpen());
        QVERIFY(!log.contains(QtDebugMsg, "Baza nema tabelu object"));
        QVERIFY(!log.contains(QtCriticalMsg, "Sema baze nije kreirana"));
    }

    // Once this till has opened the database, only a missing database is for the root login;
    // any other refusal (a changed password, no rights) is the administrator's to mend, and
    // the operator reads the server's own reason.
    void refusalsOtherThanAMissingDatabaseShowTheServersReason_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("created");
        QTest::newRow("a changed password") << "Pogresna" << true << true;
        QTest::newRow("no rights on the database") << "Kasa#1" << false << true;
        QTest::newRow("no rights and no database") << "Kasa#1" << false << false;
    }

    void refusalsOtherThanAMissingDatabaseShowTheServersReason()
    {
        QFETCH(QString, password);
        QFETCH(bool, granted);
        QFETCH(bool, created);
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, created);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        QStringList setup{QStringLiteral("CREATE USER `%1`@'localhost' IDENTIFIED BY 'Kasa#1'").arg(guard.user)};
        if (granted)
            setup << QStringLiteral("GRANT ALL ON `%1`.* TO `%2`@'localhost'").arg(database.name(), guard.user);
        QVERIFY(asAdmin(setup));
        BazaFixture baza(database, guard.user);
        if (granted && created) {
            Baza::dbPassword = QStringLiteral("Kasa#1");
            QVERIFY(Baza::instance()->threadConnection().isOpen());
            BazaTestDatabase::forgetMainConnection();
        }
        Baza::dbPassword = password;
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QVERIFY(!db.isOpen());
        QVERIFY(baza.dialogs.isEmpty());
        const QString reason = QStringLiteral("Access denied for user '%1'@'localhost'").arg(guard.user);
        QVERIFY2(db.lastError().text().contains(reason), qPrintable(db.lastError().text()));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska povezivanja sa serverom \"%1").arg(reason)));
    }

    // A server without the database, for an account that may have it: the root login
    // (a wrong password first, its reason shown on the next pass) creates the database in
    // utf8mb4 with the schema; the account keeps its password and its rights.
    void missingDatabaseIsMadeAfterTheRootLogin()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        QVERIFY(asAdmin({QStringLiteral("CREATE USER `%1`@'localhost' IDENTIFIED BY 'Kasa#1'").arg(guard.user),
                         QStringLiteral("GRANT ALL ON `%1`.* TO `%2`@'localhost'").arg(database.name(), guard.user)}));
        const QStringList grants = grantsOf(guard.user);
        BazaFixture baza(database, guard.user);
        Baza::dbPassword = QStringLiteral("Kasa#1");
        baza.answer = rootLogin();
        rootAnswers = {{"nobody_here", "wrong"}, {database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QCOMPARE(value(QStringLiteral("SELECT CURRENT_USER()"), db), guard.user + QStringLiteral("@localhost"));
        QCOMPARE(value(QStringLiteral("SELECT note FROM schema_marker"), db), QStringLiteral("schema"));
        QCOMPARE(value(QStringLiteral("SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"), db),
                 QStringLiteral("utf8mb4_general_ci"));
        QCOMPARE(baza.dialogs.size(), 4);
        QCOMPARE(offeredUsers, (QStringList{"root", "nobody_here"}));
        QVERIFY2(labels.at(2).startsWith(QLatin1String("Access denied for user 'nobody_here'")), qPrintable(labels.at(2)));
        QVERIFY(log.contains(QtDebugMsg, "Korisnik vec postoji, ne mijenjam ga"));
        QCOMPARE(grantsOf(guard.user), grants);
        QVERIFY(logsIn(guard.user, QStringLiteral("Kasa#1")));
    }

    // The account the root path makes holds its own database and nothing else, with the
    // configured password (one that needs escaping).
    void rootPathGrantsTheOwnDatabaseOnly()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        BazaFixture baza(database, guard.user);
        Baza::dbPassword = QStringLiteral("p'a\\ss\"w;rd");
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}};
        LogCapture log;
        log.setQuiet(true);

        QVERIFY(Baza::instance()->dbConnectRoot());
        QVERIFY(Baza::instance()->dbCreateDatabase());
        QVERIFY(Baza::instance()->dbCreateUser());
        QVERIFY(Baza::instance()->dbGrantUser());

        const QStringList grants = grantsOf(guard.user);
        QCOMPARE(grants.size(), 2);
        QVERIFY2(grants.at(0).startsWith(QStringLiteral("GRANT USAGE ON *.* TO `%1`@`localhost`").arg(guard.user)),
                 qPrintable(grants.at(0)));
        QCOMPARE(grants.at(1), QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO `%2`@`localhost`").arg(database.name(), guard.user));
        QVERIFY(logsIn(guard.user, Baza::dbPassword));

        // An account that exists is not touched again, whatever the settings say now.
        Baza::dbPassword = QStringLiteral("Druga#2");
        QVERIFY(Baza::instance()->dbCreateUser());
        QVERIFY(logsIn(guard.user, QStringLiteral("p'a\\ss\"w;rd")));
        for (const LogCapture::Entry &entry : log.entries())
            QVERIFY2(!entry.text.contains(QLatin1String("ss\"w;rd")), qPrintable(entry.text));
    }

    // Without a configured password the root login asks the one for the new account, and
    // takes no empty one; an account that exists keeps its own.
    void newAccountsPasswordIsAskedAndMayNotBeEmpty()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        UserGuard other{QStringLiteral("kv") + database.name().mid(2)};
        QVERIFY(asAdmin({QStringLiteral("CREATE USER `%1`@'localhost'").arg(guard.user),
                         QStringLiteral("GRANT ALL ON `%1`.* TO `%2`@'localhost'").arg(database.name(), guard.user)}));
        BazaFixture baza(database, guard.user);
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}, {QString(), QString()}, {QString(), "Nova#Lozinka1"}};
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        const QString asked = QStringLiteral("Unesi lozinku za korisnika ") + guard.user;
        QCOMPARE(labels.mid(2), (QStringList{asked, QStringLiteral("Lozinka ne smije biti prazna.\n\n") + asked}));
        QVERIFY(logsIn(guard.user, QString()));

        // Nothing asked, no account: one without a password is never made.
        Baza::dbUsername = other.user;
        rootAnswers = {{database.user(), database.password()}};
        QVERIFY(Baza::instance()->dbConnectRoot());
        QVERIFY(!Baza::instance()->dbCreateUser());
        QCOMPARE(grantsOf(other.user), QStringList());
    }

    // Either step of the root login cancels it, and what remains is the application
    // account's own refusal, not the administrator's connection.
    void cancelledRootLoginLeavesTheAccountsOwnError_data()
    {
        QTest::addColumn<int>("answered");
        QTest::newRow("user name") << 0;
        QTest::newRow("password") << 1;
        QTest::newRow("new account's password") << 2;
    }

    void cancelledRootLoginLeavesTheAccountsOwnError()
    {
        QFETCH(int, answered);
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        BazaFixture baza(database);
        if (answered == 2)
            Baza::dbPassword.clear();
        int shown = 0;
        baza.answer = [&](QDialog *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            if (shown++ >= answered)
                return int(QDialog::Rejected);
            input->setTextValue(shown == 1 ? database.user() : database.password());
            return int(QDialog::Accepted);
        };
        LogCapture log;
        log.setQuiet(true);

        QSqlDatabase db = Baza::instance()->threadConnection();

        QCOMPARE(baza.dialogs.size(), answered + 1);
        QVERIFY(!db.isOpen());
        const QString reason = QStringLiteral("Unknown database '%1'").arg(database.name());
        QVERIFY2(db.lastError().text().contains(reason), qPrintable(db.lastError().text()));
        QCOMPARE(db.userName(), database.user());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska povezivanja sa serverom \"%1").arg(reason)));
        QVERIFY(!quitRequested());
    }

    // Every session speaks utf8mb4, one opened again and a worker's as well: a name with
    // a four-byte character from the back office is stored under strict mode, not refused
    // ("Incorrect string value") nor turned into "?".
    void everySessionSpeaksUtf8mb4()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver);
        BazaFixture baza(database);
        const QString name = QStringLiteral("Kafa \u2615 \U0001F600 Šćž");
        QSqlDatabase db = Baza::instance()->threadConnection();
        QVERIFY(SqlQuery(QStringLiteral("CREATE TABLE named (name VARCHAR(20)) CHARSET utf8mb4"), db).isActive());

        const auto storesAndReads = [&](QSqlDatabase session) {
            if (value(QStringLiteral("SELECT @@character_set_connection"), session) != QLatin1String("utf8mb4"))
                return false;
            SqlQuery(QStringLiteral("SET SESSION sql_mode = 'STRICT_ALL_TABLES'"), session);
            SqlQuery insert(session);
            insert.prepare(QStringLiteral("INSERT INTO named (name) VALUES (?)"));
            insert.addBindValue(name);
            if (!insert.exec())
                return false;
            SqlQuery select(QStringLiteral("SELECT name FROM named ORDER BY name LIMIT 1"), session);
            return select.next() && select.value(0).toString() == name;
        };
        QVERIFY(storesAndReads(db));

        db.close();
        db = Baza::instance()->threadConnection();
        QVERIFY(storesAndReads(db));

        bool worker = false;
        onWorker([&] {
            worker = storesAndReads(Baza::instance()->threadConnection());
            Baza::instance()->closeThreadConnection();
        });
        QVERIFY(worker);
    }

    void workerNeverReachesTheRootLogin()
    {
        const TestDatabase::Driver driver = TestDatabase::MariaDB;
        KELVORA_TEST_DATABASE(database, driver, false);
        BazaFixture baza(database);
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
        Baza::dbPassword = QStringLiteral("Kasa#1");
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
        KELVORA_TEST_DATABASE(database, driver);
        UserGuard guard{QStringLiteral("ku") + database.name().mid(2)};
        QVERIFY(asAdmin({QStringLiteral("CREATE USER `%1`@'localhost'").arg(guard.user),
                         QStringLiteral("GRANT ALL ON `%1`.* TO `%2`@'localhost'").arg(database.name(), guard.user)}));
        BazaFixture baza(database, guard.user);
        baza.answer = rootLogin();
        rootAnswers = {{database.user(), database.password()}};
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
