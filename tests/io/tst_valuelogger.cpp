// Value loggers, the power logger and the stock's persisted count, on SQLite and MariaDB:
// names in table "variable", changes and confirmations in "variable_record", the last
// value loaded again after a restart.
#include "core/systemclock.h"
#include "db/baza.h"
#include "io/devices/powerlogger.h"
#include "io/devices/stock.h"

#include "bazatestdatabase.h"
#include "logcapture.h"
#include "testdatabase.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {
const QDateTime kMorning(QDate(2024, 3, 1), QTime(8, 0, 0));

/// The test database with the two tables of the loggers, the program's own schema on
/// SQLite (a new file gets it when first opened), the tables as the MySQL schema makes them
/// on MariaDB, and the clock fixed at eight in the morning. Undone when it goes.
class LoggerDatabase
{
public:
    explicit LoggerDatabase(const TestDatabase &db)
        : m_on(db)
    {
        if (db.driver() == TestDatabase::MariaDB) {
            ok = exec(QStringLiteral("CREATE TABLE `variable` (`id` int NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                                     "`name` varchar(45) NOT NULL, UNIQUE KEY `variable__name` (`name`)) "
                                     "ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_bin"))
                && exec(QStringLiteral("CREATE TABLE `variable_record` (`id` bigint NOT NULL AUTO_INCREMENT "
                                       "PRIMARY KEY, `variable_id` int NOT NULL, `record_date` datetime NOT NULL, "
                                       "`value` double DEFAULT NULL, KEY `variable_record__variable_id` "
                                       "(`variable_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8 COLLATE=utf8_bin"));
        } else {
            ok = !rows(QStringLiteral("SELECT count(*) FROM variable")).isEmpty();
        }
        SystemClock::setFixed(kMorning);
    }
    ~LoggerDatabase()
    {
        SystemClock::reset();
        // A finished worker's connection, which SQLite keeps open: a later worker thread
        // may get the same id and must not meet this database.
        for (const QString &name : QSqlDatabase::connectionNames()) {
            if (!name.startsWith(QLatin1String("kt_")) && name != QLatin1String(QSqlDatabase::defaultConnection)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        }
    }

    static bool exec(const QString &sql) { return BazaTestDatabase::exec(sql); }
    static QList<QVariantList> rows(const QString &sql) { return BazaTestDatabase::rows(sql); }
    /// (value, time) of every record of the variable `name`, oldest first.
    static QList<QPair<double, QDateTime>> records(const QString &name)
    {
        QList<QPair<double, QDateTime>> result;
        const auto found = rows(QStringLiteral("SELECT r.value, r.record_date FROM variable_record r JOIN variable v "
                                               "ON v.id = r.variable_id WHERE v.name = '%1' ORDER BY r.id")
                                    .arg(name));
        for (const QVariantList &row : found)
            result << qMakePair(row.at(0).toDouble(), row.at(1).toDateTime());
        return result;
    }
    static int variableRows(const QString &name)
    {
        return rows(QStringLiteral("SELECT id FROM variable WHERE name = '%1'").arg(name)).size();
    }

    bool ok = false;

private:
    BazaTestDatabase m_on;
};

#define LOGGER_DATABASE(var)                                                                                           \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(testDb, driver);                                                                             \
    LoggerDatabase var(testDb);                                                                                        \
    QVERIFY(var.ok)

using Records = QList<QPair<double, QDateTime>>;
} // namespace

class TestValueLogger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newNameIsRegisteredOnceAndReused_data() { TestDatabase::addDriverRows(); }
    void newNameIsRegisteredOnceAndReused();
    void changesAddRecordsAndRepeatsRefreshTheTime_data() { TestDatabase::addDriverRows(); }
    void changesAddRecordsAndRepeatsRefreshTheTime();
    void withoutLoggingChangesTheLastRecordIsOverwritten_data() { TestDatabase::addDriverRows(); }
    void withoutLoggingChangesTheLastRecordIsOverwritten();
    void defaultValueOnlyForANewName_data() { TestDatabase::addDriverRows(); }
    void defaultValueOnlyForANewName();
    void textOfTheSameNumberConfirms_data() { TestDatabase::addDriverRows(); }
    void textOfTheSameNumberConfirms();
    void powerLoggerLeavesStartAndLastHeartbeat_data() { TestDatabase::addDriverRows(); }
    void powerLoggerLeavesStartAndLastHeartbeat();
    void workerThreadWritesOnItsOwnConnection_data() { TestDatabase::addDriverRows(); }
    void workerThreadWritesOnItsOwnConnection();
    void stockSurvivesARestart_data() { TestDatabase::addDriverRows(); }
    void stockSurvivesARestart();
    void failuresAreLoggedAndTheValueKept();
    void unnamedLoggerKeepsItsValueInMemory();
};

void TestValueLogger::initTestCase()
{
    Baza::instance();
}

void TestValueLogger::newNameIsRegisteredOnceAndReused()
{
    LOGGER_DATABASE(db);
    LogCapture log;
    log.setQuiet(true);
    {
        ValueLogger first(QStringLiteral("brojac"));
        QVERIFY(first.variableId() > 0);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Variabla  \"brojac\"  nije pronadjena, unosim zapis")));
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Variabla  \"brojac\" Nije pronadjena prethnodna vrijenost u bazi")));
        QVERIFY(!first.value().isValid());
        first.setValue(5);
        QCOMPARE(db.variableRows(QStringLiteral("brojac")), 1);
    }
    ValueLogger second(QStringLiteral("brojac"));
    QSignalSpy changed(&second, &ValueLogger::valueChanged);
    QCOMPARE(db.variableRows(QStringLiteral("brojac")), 1);
    QCOMPARE(second.value().toInt(), 5);
    QVERIFY(second.recordId() > 0);
    QVERIFY(changed.isEmpty());
    // Names are exact: another case is another variable.
    ValueLogger other(QStringLiteral("Brojac"));
    QVERIFY(other.variableId() != second.variableId());
}

void TestValueLogger::changesAddRecordsAndRepeatsRefreshTheTime()
{
    LOGGER_DATABASE(db);
    ValueLogger logger(QStringLiteral("temperatura"));
    QSignalSpy changed(&logger, &ValueLogger::valueChanged);
    logger.setValue(1);
    SystemClock::advance(60000);
    logger.setValue(2);
    SystemClock::advance(60000);
    logger.setValue(2);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(db.records(QStringLiteral("temperatura")),
             (Records{{1, kMorning}, {2, kMorning.addSecs(120)}}));
}

void TestValueLogger::withoutLoggingChangesTheLastRecordIsOverwritten()
{
    LOGGER_DATABASE(db);
    ValueLogger first(QStringLiteral("nivo"), 7, false);
    QCOMPARE(db.records(QStringLiteral("nivo")), (Records{{7, kMorning}}));
    SystemClock::advance(1000);
    first.setValue(1);
    SystemClock::advance(1000);
    first.setValue(2);
    QCOMPARE(db.records(QStringLiteral("nivo")), (Records{{2, kMorning.addSecs(2)}}));
    // Whole numbers set as such always get a record of their own.
    SystemClock::advance(1000);
    first.setIntValue(3);
    first.setIntValue(3);
    QCOMPARE(db.records(QStringLiteral("nivo")), (Records{{2, kMorning.addSecs(2)}, {3, kMorning.addSecs(3)}}));
}

void TestValueLogger::defaultValueOnlyForANewName()
{
    LOGGER_DATABASE(db);
    {
        ValueLogger logger(QStringLiteral("smjena"), 10);
        QCOMPARE(logger.value().toInt(), 10);
        logger.setValue(11);
    }
    ValueLogger again(QStringLiteral("smjena"), 10);
    QCOMPARE(again.value().toInt(), 11);
    QCOMPARE(db.records(QStringLiteral("smjena")), (Records{{10, kMorning}, {11, kMorning}}));
}

void TestValueLogger::textOfTheSameNumberConfirms()
{
    LOGGER_DATABASE(db);
    {
        ValueLogger logger(QStringLiteral("napon"));
        logger.setValue(220);
    }
    ValueLogger loaded(QStringLiteral("napon"));
    QSignalSpy changed(&loaded, &ValueLogger::valueChanged);
    SystemClock::advance(5000);
    loaded.setValue(QStringLiteral("220"));
    QVERIFY(changed.isEmpty());
    QCOMPARE(db.records(QStringLiteral("napon")), (Records{{220, kMorning.addSecs(5)}}));
}

void TestValueLogger::powerLoggerLeavesStartAndLastHeartbeat()
{
    LOGGER_DATABASE(db);
    PowerLogger power;
    QSignalSpy intervalChanged(&power, &PowerLogger::intervalChanged);
    power.setInterval(0);
    QVERIFY(intervalChanged.isEmpty());
    QCOMPARE(power.interval(), 0);

    // The shipped configuration: name, 0, 220, interval.
    power.setName(QStringLiteral("Aplikacija ukljucena"));
    power.setValue(0);
    power.setValue(220);
    SystemClock::advance(30000);
    power.setInterval(20);
    QCOMPARE(intervalChanged.size(), 1);
    QCOMPARE(power.interval(), 20);
    QTRY_COMPARE_WITH_TIMEOUT(db.records(QStringLiteral("Aplikacija ukljucena")),
                              (Records{{0, kMorning}, {220, kMorning.addSecs(30)}}), 10000);
    power.setInterval(0);
    QCOMPARE(power.interval(), 0);
    QCOMPARE(intervalChanged.size(), 2);
}

void TestValueLogger::workerThreadWritesOnItsOwnConnection()
{
    LOGGER_DATABASE(db);
    LogCapture log;
    log.setQuiet(true);
    auto *logger = new ValueLogger(QStringLiteral("pumpa"));
    QThread worker;
    worker.setObjectName(QStringLiteral("Petrol"));
    logger->moveToThread(&worker);
    connect(&worker, &QThread::finished, logger, &QObject::deleteLater);
    worker.start();
    QMetaObject::invokeMethod(logger, "setValue", Qt::BlockingQueuedConnection, Q_ARG(QVariant, QVariant(42)));
    worker.quit();
    QVERIFY(worker.wait(10000));
    QCOMPARE(db.records(QStringLiteral("pumpa")), (Records{{42, kMorning}}));
}

void TestValueLogger::stockSurvivesARestart()
{
    LOGGER_DATABASE(db);
    LogCapture log;
    log.setQuiet(true);
    {
        Stock parking;
        parking.setObjectName(QStringLiteral("parking"));
        parking.setCapacity(10);
        parking.setOccupied(4);
        parking.loadOccupied();
        // Nothing recorded yet: the count set before the load gives way.
        QCOMPARE(parking.occupied(), 0);
        parking.occupy(3);
        parking.vacate();
        QCOMPARE(parking.occupied(), 2);
    }
    Stock restarted;
    restarted.setObjectName(QStringLiteral("parking"));
    restarted.setCapacity(10);
    QSignalSpy occupiedChanged(&restarted, &Stock::occupiedChanged);
    restarted.loadOccupied();
    QCOMPARE(restarted.occupied(), 2);
    QCOMPARE(restarted.vacant(), 8);
    QVERIFY(occupiedChanged.isEmpty());
    restarted.loadOccupied();
    QCOMPARE(db.records(QStringLiteral("parking")), (Records{{3, kMorning}, {2, kMorning}}));
}

void TestValueLogger::failuresAreLoggedAndTheValueKept()
{
    KELVORA_TEST_DATABASE(testDb, TestDatabase::SQLite);
    LoggerDatabase db(testDb);
    QVERIFY(db.ok);
    ValueLogger logger(QStringLiteral("sigurnosna"));
    QVERIFY(db.exec(QStringLiteral("DROP TABLE variable_record")));
    LogCapture log;
    log.setQuiet(true);
    logger.setValue(3);
    QCOMPARE(logger.value().toInt(), 3);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greška unosa variable  \"sigurnosna\"")));
    logger.loadValue(9);
    QCOMPARE(logger.value().toInt(), 9);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Variabla  \"sigurnosna\"  Greska ucitavanja prethodne vrijednosti")));

    QVERIFY(db.exec(QStringLiteral("DROP TABLE variable")));
    ValueLogger lost;
    lost.setObjectName(QStringLiteral("izgubljena"));
    lost.setName(QStringLiteral("nova"));
    QCOMPARE(lost.name(), QString());
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"izgubljena\" Greska registrovanja variable  \"nova\"")));
    lost.setValue(1);
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"izgubljena\" Varijabla nije pravilno postavljena")));
    QCOMPARE(lost.value().toInt(), 1);
}

void TestValueLogger::unnamedLoggerKeepsItsValueInMemory()
{
    LogCapture log;
    log.setQuiet(true);
    ValueLogger logger;
    QSignalSpy changed(&logger, &ValueLogger::valueChanged);
    logger.setValue(5);
    logger.setValue(5);
    logger.setIntValue(5);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(logger.value().toInt(), 5);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Varijabla nije pravilno postavljena")), 1);
    // The main thread keeps its connection: nothing to give back after a write.
    QVERIFY(!log.contains(QtWarningMsg, QStringLiteral("zatvaranje glavne konekcije")));
}

QTEST_GUILESS_MAIN(TestValueLogger)
#include "tst_valuelogger.moc"
