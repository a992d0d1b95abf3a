// The updater as a configured object: its device report, properties, tool bar and
// singleton, versions taken over from the update service, and the masking of secret
// configuration values. Each test has its own SQLite database at the current version.
#include "core/systemclock.h"
#include "core/secretproperty.h"
#include "net/updater.h"
#include "net/updaterapk.h"
#include "schemadatabase.h"
#include "sim/fakefiscalprinter.h"

#include <QAction>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

#include <memory>

// The newest built-in migration, as the program knows it (the migration list's guard test
// keeps the two together). Read when used: a static of another library is not yet made
// while this file's statics are.
QString targetVersion() { return Updater::targetDbVersion; }

// Each test makes its own Updater as a local object, which must be gone by the time cleanup()
// runs, since the class admits one instance at a time. The database beneath it is opened and
// closed around each test, so versions recorded by one test are not seen by the next.
class TestUpdater : public QObject
{
    Q_OBJECT

    // Each test gets a copy of one database file brought to the current version once.
    MigratedCopies m_databases;

    // QJsonObject returns its keys sorted, so expected lists have to be written in alphabetical
    // order.
    static QStringList keys(const QJsonObject &object) { return object.keys(); }

    // Goes down into nested objects and stops at the first value that is neither text nor an
    // object. A number, a null or an array fails, so {"db":{"version":1}} gives false. An empty
    // object passes.
    static bool allStrings(const QJsonObject &object)
    {
        for (const QJsonValue &value : object) {
            if (value.isObject() ? !allStrings(value.toObject()) : !value.isString())
                return false;
        }
        return true;
    }

private slots:
    // Runs once before all tests. prepare() returns the reason for a failure, or an empty text on
    // success, and hands back the version it reached. If this fails, Qt Test skips the test
    // functions.
    void initTestCase()
    {
        QString version;
        const QString failure = m_databases.prepare(&version);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(version, targetVersion());
    }

    void cleanupTestCase() { m_databases.release(); }

    void init() { QVERIFY(m_databases.open()); }

    // The second line catches a test that left an Updater behind, which would make the next test's
    // own one a second instance.
    void cleanup()
    {
        m_databases.close();
        QVERIFY(!Updater::hasInstance());
    }

    void deviceReport()
    {
        Updater updater;
        updater.setScenario(QStringLiteral("pos"));
        updater.setUuid(QStringLiteral("a1b2-c3"));
        const QJsonObject report = updater.jsonObjectInit();

        // An exact list, so it also shows that "fp" is absent when no fiscal printer is
        // registered.
        QCOMPARE(keys(report), (QStringList{"app", "db", "os", "platform", "scenario", "uuid", "version"}));
        QVERIFY(allStrings(report));
        const QString program = QCoreApplication::applicationFilePath();
        const QJsonObject app = report.value("app").toObject();
        QCOMPARE(keys(app), (QStringList{"architecture", "directory", "file", "modified", "qt", "version"}));
        QCOMPARE(app.value("qt").toString(), QStringLiteral(QT_VERSION_STR));
        QCOMPARE(app.value("architecture").toString(), QSysInfo::buildCpuArchitecture());
        // The program's built-in version, which setAppVersion() can replace; the same value is
        // expected in defaults().
        QCOMPARE(app.value("version").toString(), QStringLiteral("20210412225000"));
        QCOMPARE(app.value("modified").toString(), QFileInfo(program).lastModified().toString("yyyyMMddHHmmss"));
        // This is the working directory of the process, which need not be the folder that holds
        // the program.
        QCOMPARE(app.value("directory").toString(), QDir::currentPath());
        QCOMPARE(app.value("file").toString(), program);
        QCOMPARE(report.value("db").toObject(), (QJsonObject{{"driver", "QSQLITE"}, {"version", targetVersion()}}));
        QCOMPARE(report.value("os").toObject(),
                 (QJsonObject{{"product", QSysInfo::productType()},
                              {"name", QSysInfo::prettyProductName()},
                              {"architecture", QSysInfo::currentCpuArchitecture()}}));
        // The database is ahead of the program's own version.
        QCOMPARE(report.value("version").toString(), targetVersion());
        QCOMPARE(report.value("scenario").toString(), QStringLiteral("pos"));
        QCOMPARE(report.value("platform").toString(), QStringLiteral("windows"));
        QCOMPARE(report.value("uuid").toString(), QStringLiteral("a1b2-c3"));
    }

    void reportWithoutMigrations()
    {
        Updater updater;
        // Connected before the reset so that the signal is caught.
        QSignalSpy changed(&updater, &Updater::dbVersionChanged);
        updater.resetDbVersion();
        QCOMPARE(changed.takeFirst().first().toString(), QStringLiteral("0"));
        const QJsonObject report = updater.jsonObjectInit();
        QCOMPARE(report.value("db").toObject().value("version").toString(), QStringLiteral("0"));
        // With the database at "0" the program's own version is the later of the two, so the
        // report falls back to it.
        QCOMPARE(report.value("version").toString(), QStringLiteral("20210412225000"));
        QCOMPARE(report.value("scenario").toString(), QString(""));
        QCOMPARE(report.value("uuid").toString(), QString(""));

        // Asking for a version reads the table again; the report follows.
        QVERIFY(updater.isApplied(targetVersion()));
        // The reset changed only the value held in memory. isApplied() has read the table again
        // and brought back the version recorded there.
        QCOMPARE(updater.dbVersion(), targetVersion());
    }

    void fiscalPrinter_data()
    {
        // A null name stands for a report without "fp". Two printers give none either, as there is
        // no single one to report.
        QTest::addColumn<int>("printers");
        QTest::addColumn<QString>("fp");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("one") << 1 << QStringLiteral("FakeFiscalPrinter");
        QTest::newRow("two") << 2 << QString();
    }
    void fiscalPrinter()
    {
        QFETCH(int, printers);
        QFETCH(QString, fp);
        // Notes what was registered beforehand, so that afterwards every new path can be removed,
        // including paths the printers added for themselves. The map outlives the test and would
        // otherwise keep pointers to destroyed objects.
        const QStringList registered = Object::objectMap.keys();
        QJsonObject report;
        {
            // The inner block ends the life of the printers and the updater before the map is
            // tidied; the report is a value and stays usable.
            FakeFiscalPrinter first;
            FakeFiscalPrinter second;
            if (printers > 0)
                Object::registerObject(QStringLiteral("/test-fp1"), &first);
            if (printers > 1)
                Object::registerObject(QStringLiteral("/test-fp2"), &second);
            Updater updater;
            report = updater.jsonObjectInit();
        }
        // The printers and whatever they registered of their own are gone.
        for (const QString &path : Object::objectMap.keys())
            if (!registered.contains(path))
                Object::objectMap.remove(path);
        // isNull() and not isEmpty(), because null is how the table says that the key must be
        // missing.
        QCOMPARE(report.contains("fp"), !fp.isNull());
        if (!fp.isNull())
            QCOMPARE(report.value("fp").toObject(), (QJsonObject{{"class", fp}}));
    }

    // Holding Control while the report is built asks the service for the develop channel.
    void controlKeyAsksForDevelop()
    {
        Updater updater;
        updater.setScenario(QStringLiteral("pos"));
        QWindow window;
        window.show();
        // The key press is sent to this window, so it has to be on the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyPress(&window, Qt::Key_Control, Qt::ControlModifier);
        // The modifiers are application-wide state that follows the key events, so the test waits
        // for the change before asking for the report.
        QTRY_VERIFY(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        QCOMPARE(updater.jsonObjectInit().value("scenario").toString(), QStringLiteral("develop"));
        // The key must be released, or later reports in this process would still ask for the
        // develop channel.
        QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
        QTRY_VERIFY(!QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        // The scenario set at the start is back, so the key replaced it in that one report only
        // and did not store it.
        QCOMPARE(updater.jsonObjectInit().value("scenario").toString(), QStringLiteral("pos"));
    }

    void settersSignalChangesOnly_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::newRow("url") << QByteArray("url");
        QTest::newRow("scenario") << QByteArray("scenario");
        QTest::newRow("uuid") << QByteArray("uuid");
        QTest::newRow("appVersion") << QByteArray("appVersion");
    }
    void settersSignalChangesOnly()
    {
        QFETCH(QByteArray, property);
        Updater updater;
        // Reaches the property and its change signal by name, so one body serves all four rows. A
        // misspelt name gives an invalid property, and the write below then fails.
        const QMetaProperty meta = updater.metaObject()->property(updater.metaObject()->indexOfProperty(property.constData()));
        QSignalSpy changed(&updater, meta.notifySignal());
        const QVariant current = meta.read(&updater);
        // Writing back the value just read succeeds but must not emit the signal.
        QVERIFY(meta.write(&updater, current));
        QCOMPARE(changed.size(), 0);
        QVERIFY(meta.write(&updater, QStringLiteral("20990101000000")));
        // The first write changes the value and the second repeats it, so one signal is expected
        // from the two.
        QVERIFY(meta.write(&updater, QStringLiteral("20990101000000")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("20990101000000"));
    }

    void defaults()
    {
        Updater updater;
        QCOMPARE(updater.url(), QStringLiteral("https://update.kelvora.example/update.php"));
        QCOMPARE(updater.appVersion(), QStringLiteral("20210412225000"));
        // version() gives the later of the program's and the database's version: first the
        // database's, then 20990102000000 once the program's has moved past it. The stamps all
        // have fourteen digits, so they sort the same as text and as numbers.
        QCOMPARE(updater.version(), targetVersion());
        updater.setAppVersion(QStringLiteral("20990102000000"));
        QCOMPARE(updater.version(), QStringLiteral("20990102000000"));
    }

    void toolBar()
    {
        Updater updater;
        updater.setObjectName(QStringLiteral("Azuriranje"));
        QToolBar *bar = updater.getToolBar();
        QVERIFY(bar);
        // A second call returns the same bar and does not build another one.
        QCOMPARE(updater.getToolBar(), bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("Azuriranje"));
        QCOMPARE(bar->toolTip(), QStringLiteral("Azuriranje"));
        QCOMPARE(bar->actions().size(), 1);
        // A QPointer turns null when its object is destroyed, which the end of the test relies on.
        QPointer<QAction> action = bar->actions().first();
        QCOMPARE(action->text(), QStringLiteral("Application update"));
        QCOMPARE(action->statusTip(), QStringLiteral("Check for application updates"));
        QVERIFY(!action->icon().isNull());
        // disconnect() returns true only if the connection existed, so this shows that the button
        // starts update() without running it.
        QVERIFY(QObject::disconnect(action, &QAction::triggered, &updater, &Updater::update));

        // The button shows the status icon's overlays.
        const qint64 gear = action->icon().cacheKey();
        // cacheKey() changes with the contents of an icon, so a new key means that the button was
        // given a new picture. Comparing it with the status icon's key shows that it is the same
        // one.
        updater.statusIcon().success();
        QVERIFY(action->icon().cacheKey() != gear);
        QCOMPARE(action->icon().cacheKey(), updater.statusIcon().icon().cacheKey());

        delete bar;
        // Carries out deletions that are still waiting, as no event loop runs here to do it. The
        // action must not outlive its bar.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(action.isNull());
    }

    void singleton()
    {
        QVERIFY(!Updater::hasInstance());
        {
            Updater first;
            QCOMPARE(Updater::one, &first);
            LogCapture log;
            log.setQuiet(true);
            // A second instance is reported but does not take the place of the first, which
            // instance() goes on returning. It is also destroyed first, being declared last.
            Updater second;
            QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Vec postoji instanca Updater, zasto je kreirana nova?")));
            QCOMPARE(Updater::instance(), &first);
        }
        QVERIFY(!Updater::hasInstance());

        // Made on demand, and by class name as the configuration loader does.
        LogCapture quiet;
        quiet.setQuiet(true);
        // The test takes over the object that instance() creates, so it is destroyed here and does
        // not stay until the program ends.
        std::unique_ptr<Updater> made(Updater::instance());
        QVERIFY(Updater::hasInstance());
        QCOMPARE(Updater::one, made.get());
        // The first one has to go before the next is made, or the new one would count as a second
        // instance.
        made.reset();
        // newInstance() works only for a constructor marked as invokable, and returns null
        // otherwise, which the cast on the next line turns into a failed check.
        std::unique_ptr<QObject> byName(Updater::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<Updater *>(byName.get()));
        QCOMPARE(Updater::one, byName.get());
    }

    // The update service's "query" items: recorded under their version, run once.
    void versionsFromTheService()
    {
        Updater updater;
        LogCapture log;
        log.setQuiet(true);
        const QString version = QStringLiteral("20990101000000");
        QVERIFY(updater.patchDatabase(version, QStringLiteral("UPDATE payment_type SET sole = 0;")));
        QCOMPARE(updater.dbVersion(), version);
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM migration WHERE version = '%1'").arg(version)),
                 QStringLiteral("1"));
        // One script has added one job. The same count at the end shows that the second call did
        // not run anything.
        QCOMPARE(m_databases.baza().jobs.size(), 1);

        // The text would fail if it were executed. A version already recorded counts as success,
        // so the call returns true and leaves only a warning.
        QVERIFY(updater.patchDatabase(version, QStringLiteral("not even SQL")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Verzina je vec primijenjena \"20990101000000\"")));
        QCOMPARE(m_databases.baza().jobs.size(), 1);
    }

    // A script with a failing statement is not recorded, so it is tried again.
    void failingScriptIsNotRecorded()
    {
        Updater updater;
        LogCapture log;
        log.setQuiet(true);
        const QString version = QStringLiteral("20990101000001");
        // The first statement is valid and the second names a table that does not exist, so one
        // failure is enough to reject the whole version.
        QVERIFY(!updater.patchDatabase(version, QStringLiteral("UPDATE payment_type SET sole = 0;\nUPDATE nowhere SET x = 1;")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Error executing query")));
        QVERIFY(!updater.isApplied(version));
        // The version held in memory must not move ahead either, or the report would claim a
        // version that was not applied.
        QCOMPARE(updater.dbVersion(), targetVersion());
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT count(*) FROM migration WHERE version = '%1'").arg(version)),
                 QStringLiteral("0"));
    }

    void patchResources_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("missing");
        // A version without a script file is still recorded and the call still returns true; the
        // missing file shows only as a critical line in the log.
        QTest::newRow("none") << QStringLiteral("20990101000002")
                              << QStringLiteral("\"\" Nije pronadjen update fajl  \":/sql/sql/QSQLITE/patch/20990101000002.sql\"");
        QTest::newRow("text up to its end") << QStringLiteral("20990101000003") << QString();
    }
    void patchResources()
    {
        QFETCH(QString, version);
        QFETCH(QString, missing);
        Updater updater;
        LogCapture log;
        log.setQuiet(true);
        // Called without a script, it looks for a resource file named after the version, in the
        // folder of the database driver.
        QVERIFY(updater.patchDatabase(version));
        // Compares all critical lines, so a further error while the script runs would fail the row
        // too.
        QCOMPARE(log.texts(QtCriticalMsg), missing.isNull() ? QStringList() : QStringList{missing});
        QVERIFY(updater.isApplied(version));
    }

    void applyTimeFromTheProgramClock()
    {
        Updater updater;
        QSignalSpy changed(&updater, &Updater::dbVersionChanged);
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 30), Qt::UTC);
        // A fixed clock makes the recorded time predictable. It applies to the whole process, so
        // it is reset straight after the call and before any check can end the test.
        SystemClock::setFixed(now);
        LogCapture log;
        log.setQuiet(true);
        updater.setDbVersion(QStringLiteral("20990101000009"));
        SystemClock::reset();
        QVERIFY(log.contains(QtInfoMsg, QStringLiteral("Postavljanje db verzije  \"20990101000009\"")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("20990101000009"));
        // The time is stored in milliseconds since 1970 in UTC: 12:30 on 1 May 2024 becomes
        // 1714566600000.
        QCOMPARE(SchemaDatabase::value(QStringLiteral("SELECT apply_time FROM migration WHERE version = '20990101000009'")),
                 QString::number(now.toMSecsSinceEpoch()));
    }

    // The POS synchroniser renumbers the store from a pool thread, on that thread's own
    // connection.
    void migrateStoreFromAnotherThread()
    {
        // exec() returns the error text, so an empty string means that the row was inserted.
        QCOMPARE(SchemaDatabase::exec({QStringLiteral("INSERT INTO subject (id, name) VALUES (5, 'Prodavnica')")}),
                 QString());
        Updater updater;
        LogCapture log;
        log.setQuiet(true);
        // Written by the thread and read here only after wait() has returned.
        QString connection;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            updater.migrateStore(5, 7);
            connection = Baza::threadConnectionName();
        }));
        thread->start();
        QVERIFY(thread->wait(60000));
        // Qt allows a database connection to be used only by the thread that created it, so the
        // work must not have gone through the default one.
        QVERIFY(connection != QLatin1String(QSqlDatabase::defaultConnection));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("MigrateStore success  true")));
        // The renumbering is recorded under a version of its own, which is earlier than the others
        // in these tests and so does not raise the database version.
        QVERIFY(updater.isApplied(QStringLiteral("20000000000000")));
        // Exactly one row with the new number: store 5 has become 7 and was not copied beside the
        // old one.
        QCOMPARE(SchemaDatabase::rows(QStringLiteral("SELECT id FROM subject")), QStringList{QStringLiteral("7")});
    }

    void secretProperties_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("secret");
        QTest::newRow("certificate password") << QStringLiteral("certificatePassword") << true;
        QTest::newRow("mail password") << QStringLiteral("password") << true;
        QTest::newRow("server token") << QStringLiteral("Sync::token") << true;
        QTest::newRow("scenario label") << QStringLiteral("Lozinka sertifikata") << true;
        QTest::newRow("client secret") << QStringLiteral("clientSecret") << true;
        QTest::newRow("private key") << QStringLiteral("privateKey") << true;
        // For a call, the part before the bracket decides. "setPassword(abc)" is masked for its
        // name, while "open(token)" is not, although its argument contains a word that would
        // otherwise count.
        QTest::newRow("password call") << QStringLiteral("setPassword(abc)") << true;
        QTest::newRow("call with a token argument") << QStringLiteral("open(token)") << false;
        QTest::newRow("address") << QStringLiteral("address") << false;
        // "key" alone is not secret, but "privateKey" above is.
        QTest::newRow("table key") << QStringLiteral("key") << false;
        QTest::newRow("drawer pin") << QStringLiteral("drawerPin") << false;
        QTest::newRow("plain call") << QStringLiteral("init()") << false;
    }
    void secretProperties()
    {
        QFETCH(QString, name);
        QFETCH(bool, secret);
        QCOMPARE(SecretProperty::isSecret(name), secret);
        QCOMPARE(SecretProperty::loggable(name, QStringLiteral("v4lue")), secret ? SecretProperty::mask : QStringLiteral("v4lue"));
        // An empty value stays empty even under a secret name, so the log still shows that nothing
        // was set.
        QCOMPARE(SecretProperty::loggable(name, QString()), QString());
    }

    void androidUpdater()
    {
        UpdaterAPK apk;
        apk.setObjectName(QStringLiteral("APK"));
        QVERIFY(apk.url().endsWith(QLatin1String("/update.apk")));
        QSignalSpy changed(&apk, &UpdaterAPK::urlChanged);
        // Setting the same address again is silent, so the two calls give one signal.
        apk.setUrl(apk.url());
        apk.setUrl(QStringLiteral("https://example.test/a.apk"));
        QCOMPARE(changed.size(), 1);
        LogCapture log;
        log.setQuiet(true);
        // Away from Android the call ends in this one message, which begins with the object's
        // name.
        apk.update();
        QCOMPARE(log.texts(QtCriticalMsg),
                 QStringList{QStringLiteral("\"APK\" Updater apk možete koristiti samo na android operativnom sistemu")});
    }
};

// Makes the full application object with widgets, which the tool bar and the window need.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
