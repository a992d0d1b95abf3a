// Every shipped installation scenario, as a user installs and runs it: chosen in the
// installer wizard on a fresh database of each of its drivers, every question of the
// placeholder form answered, then the built program started from it twice. Its devices'
// ports point at nothing and its servers at a closed loopback port; nothing else may log a
// critical line, and the second start changes no row.
#include "bazatestdatabase.h"
#include "core/job.h"
#include "db/baza.h"
#include "db/sqlscript.h"
#include "installer/corvaleninstaller.h"
#include "scenarioinstall.h"
#include "tempworkdir.h"

#include <QProcess>
#include <QSqlRecord>

namespace {
const QString kBinary = QStringLiteral(KELVORA_BINARY);

// Nothing listens on the discard port of the loopback: every request is refused at once.
const QString kDeadServer = QStringLiteral("http://127.0.0.1:9");

// The answers a site gives: its device ports name devices that are not attached, its
// servers are at a closed port, and what it serves itself listens on any free port. Every
// other question keeps the default the scenario offers.
QString answer(const QString &label, const QString &defaultValue, const QString &dir)
{
    if (label.endsWith(QLatin1String(" port")))
        return QStringLiteral("0");
    if (label.startsWith(QLatin1String("Port ")))
        return dir + QStringLiteral("/no-device-") + QString::number(qHash(label));
    if (label.startsWith(QLatin1String("Url ")))
        return kDeadServer + QStringLiteral("/api");
    return defaultValue;
}

// Starts the program, waits until it has configured the object named `configured` and
// then a few seconds more, in which whatever fails at start-up would say so; the log
// written during that run. Empty when the program did not get there or did not stay up.
QString runOnce(const QString &dir, const TestDatabase &db, const QString &configured)
{
    const int before = ScenarioInstall::readLog(dir).size();
    const QString marker = QStringLiteral("\"%1\" \" property `").arg(configured);
    QProcess p;
    p.setProcessEnvironment(ScenarioInstall::programEnvironment());
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kBinary, ScenarioInstall::programArguments(db));
    if (!p.waitForStarted(10000))
        return QString();
    QElapsedTimer timer;
    timer.start();
    while (p.state() == QProcess::Running && timer.elapsed() < 120000
           && !ScenarioInstall::readLog(dir).mid(before).contains(marker))
        QTest::qWait(200);
    const bool configuredIt = ScenarioInstall::readLog(dir).mid(before).contains(marker);
    if (configuredIt)
        QTest::qWait(4000);
    const bool stayedUp = p.state() == QProcess::Running;
    p.terminate();
    if (!p.waitForFinished(15000))
        p.kill();
    p.waitForFinished(5000);
    if (!configuredIt || !stayedUp) {
        qWarning().noquote() << QString::fromLocal8Bit(p.readAll()).right(4000);
        return QString();
    }
    return ScenarioInstall::readLog(dir).mid(before);
}

// Every row of every table, in key order: what a start may not change the second time.
QStringList snapshot(TestDatabase &db)
{
    QStringList rows;
    QSqlDatabase c = db.open(QStringLiteral("snapshot"));
    for (const QString &table : c.tables()) {
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        QSqlQuery q(c);
        q.exec(QStringLiteral("SELECT * FROM %1").arg(c.driver()->escapeIdentifier(table, QSqlDriver::TableName)));
        QStringList tableRows;
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            tableRows << table + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
        tableRows.sort();
        rows << tableRows;
    }
    c.close();
    return rows;
}
// Each shipped scenario with the drivers it is shipped for, the name of an object whose
// properties a start must have set, and the settings of its menus, screens and printers
// that a start must have made ("property=value", ';' between them). One that adds to a
// base is installed with it.
struct ScenarioRow
{
    const char *scenario;
    const char *configured;
    bool sqlite, mysql;
    const char *settings;
};
const ScenarioRow kRows[] = {
    { "kelvora", "Tabele", true, true, "" },
    { "pos", "Sinhronizacija", true, true, "posSync=/pos-sync;retailId=2;homeId=2;userId=1;fiscalPrinterId=/fp" },
    { "pos-demo", "Fiskalizacija", true, true, "posSync=/pos-sync;retailId=2;homeId=2;userId=1;printer=/fp" },
    { "kelvora,retail", "Sinhronizacija", true, true,
      "posSync=/pos-sync;retailId=2;homeId=2;userId=1;fiscalPrinterId=/fp" },
    { "fiscal", "Fiskalni stampac", true, false, "" },
    { "collector", "Sinhronizacija", true, false, "posSync=/pos-sync;retailId=2;homeId=2;userId=1" },
    { "pn532", "NFC citac", true, true, "" },
    { "parking", "Parking mjesta", false, true, "map=:/RES/Corvalen.png;location=1" },
    { "sqlite", "Poruke", true, false, "" },
};

// The settings of `expected` that the log of a start does not show as made.
QStringList settingsNotMade(const QString &log, const QString &expected)
{
    QStringList missing;
    for (const QString &setting : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = setting.indexOf(QLatin1Char('='));
        const QString made
            = QStringLiteral(" property `%1` set to value `%2`").arg(setting.left(eq), setting.mid(eq + 1));
        if (!log.contains(made))
            missing << setting;
    }
    return missing;
}
} // namespace

class TestScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { JobCenter::createInstance(); }
    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        Baza::installer.clear();
    }

    // A scenario shipped without a row below would go untested.
    void everyShippedScenarioHasARow()
    {
        for (const bool sqlite : { true, false }) {
            Baza::dbType = QLatin1String(sqlite ? "QSQLITE" : "QMYSQL");
            QStringList covered;
            for (const ScenarioRow &row : kRows) {
                if (sqlite ? row.sqlite : row.mysql)
                    covered << QString::fromLatin1(row.scenario).split(QLatin1Char(','));
            }
            for (const QString &name : CorvalenInstaller::builtInScenarios())
                QVERIFY2(covered.contains(name), qPrintable(Baza::dbType + QLatin1Char('/') + name));
        }
    }

    // One thing is asked once: two labels that differ only in case (the company's PIB for
    // the fiscaliser and for the company row) would ask it twice, and could be answered
    // differently.
    void eachQuestionIsAskedOnce()
    {
        for (const char *driver : { "QSQLITE", "QMYSQL" }) {
            Baza::dbType = QLatin1String(driver);
            for (const QString &name : CorvalenInstaller::builtInScenarios()) {
                QFile file(QStringLiteral(":/sql/sql/%1/%2.sql").arg(Baza::dbType, name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QMap<QString, QString> labels;
                for (const SqlScript::Placeholder &question : SqlScript::placeholders(QString::fromUtf8(file.readAll()))) {
                    const QString key = question.label.toLower();
                    QVERIFY2(!labels.contains(key) || labels.value(key) == question.label,
                             qPrintable(Baza::dbType + QLatin1Char('/') + name + QStringLiteral(": ") + question.label));
                    labels.insert(key, question.label);
                }
            }
        }
    }

    // The first shift a scenario opens starts at the moment of the installation, read as
    // the program reads it, whatever the zone the installation runs in: the test server
    // keeps its clock in another zone than the till's.
    void firstShiftStartsAtInstallation_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<TestDatabase::Driver>("driver");
        for (const ScenarioRow &row : kRows) {
            if (row.sqlite)
                QTest::addRow("%s sqlite", row.scenario) << QString::fromLatin1(row.scenario) << TestDatabase::SQLite;
            if (row.mysql)
                QTest::addRow("%s mariadb", row.scenario) << QString::fromLatin1(row.scenario) << TestDatabase::MariaDB;
        }
    }
    void firstShiftStartsAtInstallation()
    {
        QFETCH(QString, scenario);
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir dir;
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        const QString zone = QStringLiteral("SELECT @@session.time_zone");
        const QVariant zoneBefore = driver == TestDatabase::MariaDB ? BazaTestDatabase::rows(zone).value(0).value(0) : QVariant();
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     scenario, QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &defaultValue) {
                         return answer(label, defaultValue, dir.path());
                     },
                     nullptr, &error),
                 qPrintable(error));
        // The connection is back in its own zone for what the program does next.
        if (driver == TestDatabase::MariaDB) {
            QVERIFY(!zoneBefore.toString().isEmpty());
            QCOMPARE(BazaTestDatabase::rows(zone).value(0).value(0), zoneBefore);
        }
        QSqlQuery shift(Baza::instance()->threadConnection());
        QVERIFY(shift.exec(QStringLiteral("SELECT start FROM shift ORDER BY id")));
        if (!shift.next())
            QSKIP("the scenario opens no shift");
        const QDateTime start = shift.value(0).toDateTime();
        QVERIFY2(start.isValid(), qPrintable(shift.value(0).toString()));
        const qint64 off = qAbs(start.secsTo(QDateTime::currentDateTime()));
        QVERIFY2(off < 120, qPrintable(shift.value(0).toString() + QStringLiteral(" off by %1 s").arg(off)));
    }

    void installsAndStarts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<TestDatabase::Driver>("driver");
        // The name of an object whose properties the start must have set.
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("settings");
        for (const ScenarioRow &row : kRows) {
            if (row.sqlite)
                QTest::addRow("%s sqlite", row.scenario)
                    << row.scenario << TestDatabase::SQLite << row.configured << row.settings;
            if (row.mysql)
                QTest::addRow("%s mariadb", row.scenario)
                    << row.scenario << TestDatabase::MariaDB << row.configured << row.settings;
        }
    }
    void installsAndStarts()
    {
        QFETCH(QString, scenario);
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, configured);
        QFETCH(QString, settings);
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir dir;
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QSqlDatabase connection = Baza::instance()->threadConnection();

        QStringList asked;
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     scenario, QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &defaultValue) {
                         return answer(label, defaultValue, dir.path());
                     },
                     &asked, &error),
                 qPrintable(error));
        QVERIFY(!asked.isEmpty());
        QVERIFY(Baza::installer.isEmpty());
        // No question is left unanswered in the configuration.
        QSqlQuery left(connection);
        QVERIFY(left.exec(QStringLiteral("SELECT COUNT(*) FROM object_property WHERE value LIKE '%{{%'"))
                && left.next());
        QCOMPARE(left.value(0).toInt(), 0);
        // Between 6 and 10 o'clock a start first asks whether to synchronise in full (the
        // scenarios' "timepull(6,10)") and waits for the answer: the run may not depend on the
        // hour it is made at, so the full synchronisation's hours are made empty.
        QSqlQuery noFullSync(connection);
        QVERIFY(noFullSync.exec(QStringLiteral(
            "UPDATE object_property SET value = 'timepull(0,0)' WHERE value LIKE 'timepull(%'")));
        BazaTestDatabase::forgetMainConnection();

        const QString first = runOnce(dir.path(), db, configured);
        QVERIFY2(!first.isEmpty(), "the program did not configure its objects or did not stay up");
        QVERIFY2(ScenarioInstall::criticalLines(first).isEmpty(),
                 qPrintable(ScenarioInstall::criticalLines(first).join(QLatin1Char('\n'))));
        QVERIFY2(settingsNotMade(first, settings).isEmpty(),
                 qPrintable(settingsNotMade(first, settings).join(QLatin1Char(';'))));
        const QStringList afterFirst = snapshot(db);

        const QString second = runOnce(dir.path(), db, configured);
        QVERIFY2(!second.isEmpty(), "the program did not configure its objects or did not stay up the second time");
        QVERIFY2(ScenarioInstall::criticalLines(second).isEmpty(),
                 qPrintable(ScenarioInstall::criticalLines(second).join(QLatin1Char('\n'))));
        const QStringList afterSecond = snapshot(db);
        for (int i = 0; i < qMin(afterFirst.size(), afterSecond.size()); ++i)
            QCOMPARE(afterSecond.at(i), afterFirst.at(i));
        QCOMPARE(afterSecond.size(), afterFirst.size());
    }
};

QTEST_MAIN(TestScenarios)
#include "tst_scenarios.moc"
