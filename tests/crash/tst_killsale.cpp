// A sale through the real program, killed at many points: the `pos` scenario installed on
// a fresh database, a Datecs-class printer simulator on a pseudo terminal and the
// back-office fake on loopback. The program plays its own cashier (the testability library
// built beside this test), who scans the items, pays and closes the sale. The test kills
// the program with SIGKILL at a point chosen by a seeded generator (between scans, during
// the save, between the printer's commands, after the printer's close answer, during the
// upload), starts it again on the same database and checks, after every kill:
//   1. every receipt the printer printed belongs to exactly one stored document with that
//      fiscal number, and no document claims a receipt the printer did not print;
//   2. no completed document without its lines or payments, no lines or payments without
//      their document;
//   3. no number drawn twice; the stock changed once per completed document;
// and at the end, after a clean run: 4. every completed document that holds its fiscal
// number reached the back office, which holds that number (repeated uploads are recognised
// by the fake and counted); one without its number has not gone while its day is open.
//
// Settings: KELVORA_CRASH_KILLS (kills per database driver, 50 by default),
// KELVORA_CRASH_SEED (the seed; the log prints the one used, so a failure replays).
//
// Then the other faults one at a time: the printer silent in the middle of a receipt and
// back, the back office answering 500 or stopping mid-body, and the MariaDB server (one of
// the test's own) restarted under the program; and kills combined with a fault: while the
// printer is silent, and right after the back office answered 500.
//
// A kill after the printer's close answer and before the document's fiscal number is stored
// leaves a printed receipt that no document claims yet: the next start reads it back from
// the printer's journal and gives it to its document. Such receipts are let pass until then;
// a start that runs to its end without giving them back fails the test.
// KELVORA_CRASH_STRICT=0 only lists them instead.
#include "bazatestdatabase.h"
#include "core/job.h"
#include "db/baza.h"
#include "mariadbserver.h"
#include "scenarioinstall.h"
#include "sim/backofficeserver.h"
#include "sim/datecsprinterdevice.h"
#include "tempworkdir.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace {
const QString kKillSaleBinary = QStringLiteral(KELVORA_BINARY);
const QString kCashierLibraryDir = QStringLiteral(KELVORA_CASHIER_DIR);
const QStringList kSaleBarcodes = { "3890001000017", "3890001000024", "3890001000031" };
constexpr double kStartStock = 1000;
/// The cashier's message, at start, naming the sales of the open day left without a number.
const QString kUnnumberedMessage = QStringLiteral("message Zaključeni dokumenti bez fiskalnog broja: ");

/// Where a run kills the program.
enum class KillPoint { BetweenScans, DuringSave, BetweenPrinterCommands, AfterCloseAnswer, DuringUpload, Count };

const char *killPointName(KillPoint point)
{
    switch (point) {
    case KillPoint::BetweenScans: return "between scans";
    case KillPoint::DuringSave: return "during the save";
    case KillPoint::BetweenPrinterCommands: return "between printer commands";
    case KillPoint::AfterCloseAnswer: return "after the close answer";
    case KillPoint::DuringUpload: return "during the upload";
    case KillPoint::Count: break;
    }
    return "?";
}

int settingOf(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

/// Installs the `pos` scenario through the wizard, the printer's port and class and the
/// back office's address answered for this run.
bool installPosScenario(TestDatabase &db, const QString &printerPort, const QString &serverUrl, QString *error)
{
    if (!ScenarioInstall::prepareDatabase(db)) {
        *error = QStringLiteral("the database could not be prepared");
        return false;
    }
    const auto answer = [&](const QString &label, const QString &defaultValue) {
        if (label.startsWith(QLatin1String("Port fiskalnog")))
            return printerPort;
        if (label.startsWith(QLatin1String("Fiskalni stampac")))
            return QStringLiteral("Datecs");
        if (label.startsWith(QLatin1String("Url ")))
            return serverUrl;
        if (label.startsWith(QLatin1String("Port ")))
            return QStringLiteral("/nonexistent/no-device-barcode");
        return defaultValue;
    };
    const bool installed = ScenarioInstall::install(QStringLiteral("pos"), QStringLiteral("Sef-2026"), answer, nullptr, error);
    Baza::installer.clear();
    BazaTestDatabase::forgetMainConnection();
    return installed;
}

/// The database as the test reads it between the program's runs.
class SaleDatabase
{
public:
    explicit SaleDatabase(TestDatabase &db)
        : m_connection(db.open(QStringLiteral("killsale")))
    {
    }
    bool exec(const QString &sql, QString *error = nullptr)
    {
        QSqlQuery query(m_connection);
        if (query.exec(sql))
            return true;
        if (error)
            *error = sql + QStringLiteral(": ") + query.lastError().text();
        return false;
    }
    QList<QVariantList> rows(const QString &sql)
    {
        QList<QVariantList> all;
        QSqlQuery query(m_connection);
        if (!query.exec(sql)) {
            // A server restarted under the test drops this connection too: once more on a new one.
            m_connection.close();
            query = QSqlQuery(m_connection.open() ? m_connection : QSqlDatabase());
            if (!m_connection.isOpen() || !query.exec(sql)) {
                qWarning().noquote() << sql << query.lastError().text();
                return all;
            }
        }
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            all << row;
        }
        return all;
    }
    QVariant value(const QString &sql) { return rows(sql).value(0).value(0); }
    /// Whether a stored document holds the receipt number.
    bool claimed(int number)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM document WHERE fiscal_id = %1").arg(number)).toInt() != 0;
    }
    /// Every completed sale that holds its fiscal number has its remote id from the back
    /// office. One without (its receipt not printed, or not yet read back from the journal)
    /// waits for the number while its fiscal day is open.
    bool allUploaded()
    {
        return value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok' AND remote_id IS NULL AND "
                     "fiscal_id IS NOT NULL AND fiscal_id <> 0 AND fiscal_id <> -2")
                   .toInt()
            == 0;
    }
    /// Invariant 4: every completed sale with its fiscal number reached the back office,
    /// carries the remote id the back office gave it, and the back office holds the number
    /// the till stored; none without its number went while its day is open.
    QStringList notUploaded(const BackOfficeServer &server)
    {
        const QMap<int, QJsonObject> held = server.lastPushed(QStringLiteral("document"));
        QStringList broken;
        for (const QVariantList &row :
             rows("SELECT id, remote_id, COALESCE(fiscal_id, 0) FROM document WHERE type_id = 1 AND status = 'ok'")) {
            const int id = row.at(0).toInt();
            const int number = row.at(2).toInt();
            const bool numbered = number != 0 && number != -2;
            if (!held.contains(id)) {
                if (numbered)
                    broken << QStringLiteral("completed document %1 never reached the back office").arg(id);
            } else if (row.at(1).toInt() <= 0) {
                broken << QStringLiteral("completed document %1 has no remote id").arg(id);
            } else if (held.value(id).value(QStringLiteral("fiscal_id")).toInt() != number) {
                broken << QStringLiteral("completed document %1 holds receipt %2, the back office %3")
                              .arg(id)
                              .arg(number)
                              .arg(held.value(id).value(QStringLiteral("fiscal_id")).toInt());
            }
        }
        return broken;
    }

    /// The fiscal day open since the start of today. A day the program found left open from
    /// yesterday (the run crossed midnight) is opened again, as the cashier's deposit would.
    bool openToday()
    {
        const QString midnight = QDate::currentDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return exec("UPDATE fiscal_closure SET started_at = '" + midnight + "', closed_at = NULL WHERE id = 1");
    }
    /// Three stocked items with barcodes in the store, and today's fiscal day open.
    bool seed(QString *error)
    {
        const QString now = QDate::currentDate().startOfDay().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QStringList statements = {
            "INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, fiscal_name) VALUES "
            "(1, 1, 1, 'K1', 'Kafa', 'kom', 3.5, 17, 'Kafa'), (2, 1, 2, 'V1', 'Voda', 'kom', 1.2, 18, 'Voda'), "
            "(3, 1, 1, 'C1', 'Cokolada', 'kom', 2.4, 19, 'Cokolada')",
            "INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES (1, 1, '" + kSaleBarcodes.at(0)
                + "', 1), (2, 2, '" + kSaleBarcodes.at(1) + "', 1), (3, 3, '" + kSaleBarcodes.at(2) + "', 1)",
            QStringLiteral("INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 2, 1, %1), "
                           "(2, 2, 2, %1), (3, 2, 3, %1)")
                .arg(kStartStock),
            "INSERT INTO fiscal_closure (id, company_id, supplier_id, started_at, deposit, total) VALUES (1, 1, 2, '"
                + now + "', 0, 0)",
        };
        for (const QString &sql : statements) {
            if (!exec(sql, error))
                return false;
        }
        return true;
    }

    /// The faults of invariants 1 to 3 against the receipts the printer printed; `unclaimed`
    /// are receipts known to be left without their document (see the run's settings).
    QStringList brokenInvariants(const QList<int> &printed, const QSet<int> &unclaimed = {})
    {
        QStringList broken;
        // 1. Printed receipts and the documents that claim them.
        for (int number : printed) {
            if (unclaimed.contains(number))
                continue;
            const int claims = value(QStringLiteral("SELECT COUNT(*) FROM document WHERE fiscal_id = %1 AND type_id = 1")
                                         .arg(number))
                                   .toInt();
            if (claims != 1)
                broken << QStringLiteral("receipt %1 printed, claimed by %2 documents").arg(number).arg(claims);
        }
        for (const QVariantList &row : rows(QStringLiteral("SELECT id, fiscal_id FROM document WHERE type_id = 1 "
                                                           "AND fiscal_id IS NOT NULL AND fiscal_id <> 0"))) {
            if (!printed.contains(row.at(1).toInt()))
                broken << QStringLiteral("document %1 claims receipt %2, never printed")
                              .arg(row.at(0).toInt())
                              .arg(row.at(1).toInt());
        }
        // 2. Whole documents.
        for (const QVariantList &row :
             rows("SELECT id FROM document WHERE type_id = 1 AND status = 'ok' AND (NOT EXISTS (SELECT 1 FROM "
                  "document_item WHERE document_id = document.id) OR NOT EXISTS (SELECT 1 FROM payment WHERE "
                  "document_id = document.id))"))
            broken << QStringLiteral("completed document %1 without its lines or payments").arg(row.at(0).toInt());
        const int orphans = value("SELECT (SELECT COUNT(*) FROM document_item WHERE document_id NOT IN (SELECT id FROM "
                                  "document)) + (SELECT COUNT(*) FROM payment WHERE document_id NOT IN (SELECT id "
                                  "FROM document))")
                                .toInt();
        if (orphans != 0)
            broken << QStringLiteral("%1 lines or payments without their document").arg(orphans);
        // 3. Numbers and stock.
        for (const QVariantList &row : rows("SELECT type_id, number, COUNT(*) FROM document WHERE number IS NOT NULL AND "
                                            "number <> 0 GROUP BY type_id, number HAVING COUNT(*) > 1"))
            broken << QStringLiteral("number %1 of type %2 drawn %3 times")
                          .arg(row.at(1).toInt())
                          .arg(row.at(0).toInt())
                          .arg(row.at(2).toInt());
        for (const QVariantList &row :
             rows("SELECT item_stock.item_id, item_stock.quantity, (SELECT COALESCE(SUM(document_item.quantity), 0) "
                  "FROM document_item JOIN document ON document.id = document_item.document_id WHERE document.status "
                  "= 'ok' AND document.type_id = 1 AND document_item.item_id = item_stock.item_id) FROM item_stock "
                  "WHERE subject_id = 2")) {
            const double expected = kStartStock - row.at(2).toDouble();
            if (qAbs(row.at(1).toDouble() - expected) > 1e-6)
                broken << QStringLiteral("stock of item %1 is %2, completed sales leave %3")
                              .arg(row.at(0).toInt())
                              .arg(row.at(1).toDouble())
                              .arg(expected);
        }
        // Nothing torn: SQLite checks the file with its write-ahead log, in the journal mode
        // the program keeps its databases in.
        if (m_connection.driverName() == QLatin1String("QSQLITE")) {
            const QString integrity = value(QStringLiteral("PRAGMA integrity_check")).toString();
            if (integrity != QLatin1String("ok"))
                broken << QStringLiteral("the database file is damaged: ") + integrity;
            const QString mode = value(QStringLiteral("PRAGMA journal_mode")).toString();
            if (mode != QLatin1String("wal"))
                broken << QStringLiteral("the database is in journal mode %1, not wal").arg(mode);
        }
        return broken;
    }

private:
    QSqlDatabase m_connection;
};

/// Receipts a killed run printed that no document claims yet: the next start gives them
/// back from the printer's journal.
struct PendingReceipts
{
    QSet<int> numbers;
    /// After a run: drops those claimed now. A run that was not killed started in full, so
    /// what is still pending then is lost: returned and dropped. A killed run adds the
    /// receipts it printed (`printedNow`) that no document claims.
    QSet<int> afterRun(SaleDatabase &sales, const QList<int> &printedNow, bool killed)
    {
        for (const int number : numbers.values()) {
            if (sales.claimed(number))
                numbers.remove(number);
        }
        QSet<int> lost;
        if (!killed)
            lost.swap(numbers);
        for (const int number : printedNow) {
            if (killed && !sales.claimed(number))
                numbers << number;
        }
        return lost;
    }
};

/// One run of the program with its cashier; kills it when the armed point comes.
class ProgramRun : public QObject
{
    Q_OBJECT

public:
    ProgramRun(const TestDatabase &db, const QString &dir)
    {
        QProcessEnvironment env = ScenarioInstall::programEnvironment();
        env.insert(QStringLiteral("QT_LOAD_TESTABILITY"), QStringLiteral("1"));
        const QString libraryPath = env.value(QStringLiteral("LD_LIBRARY_PATH"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"),
                   libraryPath.isEmpty() ? kCashierLibraryDir : kCashierLibraryDir + QLatin1Char(':') + libraryPath);
        env.insert(QStringLiteral("KELVORA_CASHIER_BARCODES"), kSaleBarcodes.join(QLatin1Char(',')));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(dir);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // This run's, shown when it fails: a sanitizer's report goes there.
        m_process.setStandardErrorFile(stderrPath(dir), QIODevice::Truncate);
        connect(&m_process, &QProcess::readyReadStandardOutput, this, &ProgramRun::readProgress);
        m_process.start(kKillSaleBinary, ScenarioInstall::programArguments(db));
    }
    ~ProgramRun() override { stop(); }

    static QString stderrPath(const QString &dir) { return QDir(dir).filePath(QStringLiteral("program-stderr.log")); }

    bool started() { return m_process.waitForStarted(10000); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QStringList progress() const { return m_progress; }
    bool said(const QString &line) const { return m_progress.contains(line); }
    /// The cashier's three presses of the close were all refused; the sale stays open.
    bool gaveUp() const { return m_progress.filter(QStringLiteral("sale still open")).size() >= 3; }
    /// Called with each progress line as it comes.
    std::function<void(const QString &)> onProgress;

    /// SIGKILL, at once; safe from any thread while the process lives.
    /// SIGKILL for the process, usable from the back-office fake's thread even while the
    /// run goes away (the switch outlives it).
    struct KillSwitch
    {
        QAtomicInteger<qint64> pid;
        QAtomicInt killed;
        void fire()
        {
            if (killed.testAndSetOrdered(0, 1) && pid.loadAcquire() > 0)
                ::kill(pid_t(pid.loadAcquire()), SIGKILL);
        }
    };
    std::shared_ptr<KillSwitch> killSwitch() const { return m_switch; }
    void kill() { m_switch->fire(); }
    bool killed() const { return m_switch->killed.loadAcquire() != 0; }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool waitForEnd(int timeoutMs)
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    qint64 pid() const { return m_switch->pid.loadAcquire(); }
    void rememberPid() { m_switch->pid.storeRelease(m_process.processId()); }

private:
    void readProgress()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("cashier ")))
                continue;
            m_progress << line.mid(8);
            if (onProgress)
                onProgress(m_progress.last());
        }
    }

    QProcess m_process;
    std::shared_ptr<KillSwitch> m_switch = std::make_shared<KillSwitch>();
    QStringList m_progress;
};

/// Whether the start of this run has ended its journal match for the receipts still
/// pending: each is claimed now, or the cashier was told of the sales left without a number
/// (the start tells at the end of the match). The cashier's sale may end before that: a run
/// stopped then has not started in full.
bool startMatched(const ProgramRun &run, SaleDatabase &sales, const PendingReceipts &pending)
{
    if (!run.progress().filter(kUnnumberedMessage).isEmpty())
        return true;
    return std::all_of(pending.numbers.cbegin(), pending.numbers.cend(),
                       [&sales](int number) { return sales.claimed(number); });
}

/// A row per fault and database driver: columns "driver" and "fault".
void addFaultRows(std::initializer_list<const char *> faults)
{
    QTest::addColumn<TestDatabase::Driver>("driver");
    QTest::addColumn<QString>("fault");
    for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
        for (const char *fault : faults)
            QTest::addRow("%s %s", fault, driver == TestDatabase::SQLite ? "sqlite" : "mariadb") << driver
                                                                                               << QString::fromLatin1(fault);
    }
}

/// The numbers in rising order, separated by commas.
QString numberList(const QSet<int> &set)
{
    QList<int> sorted = set.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    for (const int number : qAsConst(sorted))
        numbers << QString::number(number);
    return numbers.join(QStringLiteral(", "));
}

/// The program's log lines of warning and worse, the last `count` of them.
QString logTail(const QString &dir, int count = 60)
{
    QStringList important;
    for (const QString &line : ScenarioInstall::readLog(dir).split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("ERROR")) || line.contains(QLatin1String("WARN")))
            important << line.left(300);
    }
    return important.mid(qMax(0, important.size() - count)).join(QLatin1Char('\n'));
}

/// The program's whole log, kept for a look after the working folder is gone.
void keepWholeLog(const QString &dir, qint64 pid)
{
    const QString kept = QDir::temp().filePath(QStringLiteral("killsale-%1.log").arg(pid));
    QFile keptLog(kept);
    if (keptLog.open(QIODevice::WriteOnly)) {
        keptLog.write(ScenarioInstall::readLog(dir).toUtf8());
        qWarning().noquote() << "the program's whole log:" << kept;
    }
}

void showRun(const ProgramRun &run, const QString &dir)
{
    keepWholeLog(dir, run.pid());
    qWarning().noquote() << "cashier:" << run.progress().join(QStringLiteral(" | "));
    qWarning().noquote() << "program log:\n" + logTail(dir);
    QFile errors(ProgramRun::stderrPath(dir));
    if (errors.open(QIODevice::ReadOnly) && errors.size() > 0) {
        errors.seek(qMax<qint64>(0, errors.size() - 12000));
        qWarning().noquote() << "the program's standard error, its end:\n" + QString::fromLocal8Bit(errors.readAll());
    }
}
} // namespace

/// The shop of these runs: the `pos` scenario installed on a database with its printer on
/// the simulator and its back office at the fake, seeded with the items and the open day.
struct KillSaleShop
{
    bool install(TestDatabase &db)
    {
        // The back office keeps the numbers the till gave: renumbered in the order they
        // arrive, a sale still waiting for its fiscal number (left unprinted by a kill, it
        // waits for the day's close) would share its number with one pushed after it.
        server.setKeepsTillNumbers(true);
        if (!printer.create() || !server.listen()) {
            error = QStringLiteral("the printer simulator or the back-office fake did not start");
            return false;
        }
        if (!installPosScenario(db, printer.portPath(), server.url(QStringLiteral("/api")), &error))
            return false;
        sales = std::make_unique<SaleDatabase>(db);
        return sales->seed(&error);
    }

    TempWorkDir dir;
    DatecsPrinterDevice printer;
    BackOfficeServer server;
    std::unique_ptr<SaleDatabase> sales;
    QString error;
};

/// A last run without faults: its sale is closed and the sales left behind are uploaded.
/// Sales of the open day left closed without a fiscal number, and not printed as the
/// printer's journal shows, are named to the cashier when the program starts.
bool lastRun(const TestDatabase &db, const QString &dir, SaleDatabase &sales)
{
    if (!sales.openToday())
        return false;
    QStringList unnumbered;
    for (const QVariantList &row : sales.rows("SELECT id FROM document WHERE type_id = 1 AND status = 'ok' AND "
                                              "(fiscal_id IS NULL OR fiscal_id = 0) ORDER BY id"))
        unnumbered << row.value(0).toString();
    ProgramRun run(db, dir);
    if (!run.started())
        return false;
    run.rememberPid();
    // The start reads the unnumbered sales back from the printer's journal and names those
    // it could not number; the cashier's sale may end before that message is shown, so the
    // run lasts until every one of them is numbered or named to the cashier, and until the
    // ones numbered then have been uploaded too.
    const QString &prefix = kUnnumberedMessage;
    QStringList left;
    const auto stillUnnumbered = [&] {
        QStringList ids;
        for (const QString &id : qAsConst(unnumbered)) {
            if (sales.value("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = " + id).toInt() == 0)
                ids << id;
        }
        return ids;
    };
    bool saleDone = false;
    bool uploaded = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            saleDone = saleDone || run.said(QStringLiteral("sale done"));
            uploaded = saleDone && sales.allUploaded();
            if (!uploaded)
                return false;
            left = stillUnnumbered();
            return left.isEmpty() || run.said(prefix + left.join(QStringLiteral(", ")));
        },
        90000);
    run.stop();
    if (!uploaded) {
        showRun(run, dir);
        qWarning("the last run did not complete its sale and uploads");
        return false;
    }
    const QString told = prefix + left.join(QStringLiteral(", "));
    if (!ended) {
        showRun(run, dir);
        qWarning().noquote() << "the cashier was not told:" << told;
        return false;
    }
    // Nobody is told of a sale that has its number.
    const QStringList messages = run.progress().filter(prefix);
    if (!(messages.isEmpty() || (messages.size() == 1 && messages.first() == told))) {
        showRun(run, dir);
        qWarning().noquote() << "the cashier was told" << messages << "while the sales left unnumbered are" << left;
        return false;
    }
    qInfo().noquote() << QStringLiteral("last run: %1").arg(run.progress().join(QStringLiteral(" | ")));
    return true;
}

/// The row's fault and database, with the shop installed on it and its parts named.
#define FAULT_ROW_SHOP()                                                                                               \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    QFETCH(QString, fault);                                                                                            \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    KillSaleShop shop;                                                                                                 \
    QVERIFY2(shop.install(db), qPrintable(shop.error));                                                                \
    auto &[dir, printer, server, installed, error] = shop;                                                             \
    SaleDatabase &sales = *installed

class TestKillSale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { JobCenter::createInstance(); }

    void killedSalesKeepTheInvariants_data() { TestDatabase::addDriverRows(); }
    void killedSalesKeepTheInvariants()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        KillSaleShop shop;
        QVERIFY2(shop.install(db), qPrintable(shop.error));
        auto &[dir, printer, server, installed, error] = shop;
        SaleDatabase &sales = *installed;

        const int kills = settingOf("KELVORA_CRASH_KILLS", 50);
        const quint32 seed = quint32(settingOf("KELVORA_CRASH_SEED", int(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff)));
        qInfo().noquote() << QStringLiteral("kill run on %1: %2 kills, seed %3 (KELVORA_CRASH_SEED=%3 replays it)")
                                 .arg(db.driverName())
                                 .arg(kills)
                                 .arg(seed);
        QRandomGenerator random(seed);
        QMap<KillPoint, int> hits;
        const bool strict = settingOf("KELVORA_CRASH_STRICT", 1) != 0;
        // Receipts a killed run printed that no document claims yet: the next start reads
        // them back from the printer's journal. `unclaimed` keeps, in a lenient run, those a
        // start that ran to its end did not give back.
        PendingReceipts pending;
        QSet<int> unclaimed;
        int cycles = 0;
        int killsDone = 0;
        while (killsDone < kills) {
            QVERIFY2(++cycles <= 3 * kills + 3, "too many runs without reaching their kill point");
            const auto point = KillPoint(random.bounded(int(KillPoint::Count)));
            const int step = random.bounded(1, 9);
            const int delayMs = random.bounded(0, 25);
            QVERIFY(sales.openToday());
            const int printedBefore = printer.printedReceipts().size();
            ProgramRun run(db, dir.path());
            QVERIFY(run.started());
            run.rememberPid();
            bool closing = false;
            const auto saleClosed = std::make_shared<QAtomicInt>();
            QList<QMetaObject::Connection> connections;
            const auto killSoon = [&run, delayMs] {
                QTimer::singleShot(delayMs, &run, [&run] { run.kill(); });
            };
            run.onProgress = [&](const QString &line) {
                if (line == QLatin1String("close pressed")) {
                    closing = true;
                    saleClosed->storeRelease(1);
                    if (point == KillPoint::DuringSave)
                        killSoon();
                }
                if (point == KillPoint::BetweenScans && line.startsWith(QLatin1String("scan ")) && (step % 2 + 1) == line.midRef(5, 1).toInt())
                    killSoon();
            };
            int printerCommands = 0;
            connections << connect(&printer, &DatecsPrinterDevice::commandAnswered, &run, [&](const QByteArray &command) {
                if (!closing)
                    return;
                ++printerCommands;
                if (point == KillPoint::BetweenPrinterCommands && printerCommands == step)
                    killSoon();
                if (point == KillPoint::AfterCloseAnswer && command.startsWith('8'))
                    run.kill();
            });
            // The upload is killed before or after the fake answers it; half of the time only the
            // one that follows the sale, else also the one the program makes when it starts.
            const bool afterAnswer = step % 2 == 0;
            const bool afterSale = step > 4;
            connections << connect(&server, afterAnswer ? &BackOfficeServer::requestAnswered : &BackOfficeServer::requestArrived,
                                   &run,
                                   [killSwitch = run.killSwitch(), saleClosed, point, afterSale](const QString &command) {
                                       if (point == KillPoint::DuringUpload && command == QLatin1String("push")
                                           && (!afterSale || saleClosed->loadAcquire()))
                                           killSwitch->fire();
                                   },
                                   Qt::DirectConnection);
            // The run ends killed, or with its sale done and uploaded, or given up by the cashier
            // (a sale refused three times: the day ended at midnight during the run).
            const bool ended = QTest::qWaitFor(
                [&] {
                    if (!run.running())
                        return true;
                    return (run.said(QStringLiteral("sale done")) && sales.allUploaded()
                            && startMatched(run, sales, pending))
                        || run.gaveUp();
                },
                90000);
            for (const auto &connection : connections)
                disconnect(connection);
            if (!ended) {
                showRun(run, dir.path());
                QFAIL("the run did not end");
            }
            const bool killed = run.killed();
            if (killed) {
                QVERIFY(run.waitForEnd(15000));
                ++hits[point];
                ++killsDone;
            } else {
                if (!run.running()) {
                    showRun(run, dir.path());
                    QFAIL("the program ended by itself");
                }
                run.stop();
            }
            qInfo().noquote() << QStringLiteral("run %1: %2 (step %3, delay %4 ms) %5: %6")
                                     .arg(cycles)
                                     .arg(QLatin1String(killPointName(point)))
                                     .arg(step)
                                     .arg(delayMs)
                                     .arg(QLatin1String(killed ? "killed" : "not reached"))
                                     .arg(run.progress().join(QStringLiteral(" | ")));
            const QSet<int> lost = pending.afterRun(sales, printer.printedReceipts().mid(printedBefore), killed);
            if (!lost.isEmpty()) {
                if (strict) {
                    showRun(run, dir.path());
                    QFAIL(qPrintable(QStringLiteral("seed %1, run %2: receipts %3, printed before a kill, were not given "
                                                    "back to their documents at the next start")
                                         .arg(seed)
                                         .arg(cycles)
                                         .arg(numberList(lost))));
                }
                unclaimed += lost;
            }
            const QStringList broken = sales.brokenInvariants(printer.printedReceipts(), unclaimed + pending.numbers);
            if (!broken.isEmpty()) {
                showRun(run, dir.path());
                QFAIL(qPrintable(QStringLiteral("seed %1, run %2: %3").arg(seed).arg(cycles).arg(broken.join(QStringLiteral("; ")))));
            }
        }

        QVERIFY(lastRun(db, dir.path(), sales));
        if (!strict)
            unclaimed += pending.numbers;
        QStringList broken = sales.brokenInvariants(printer.printedReceipts(), unclaimed);
        broken << sales.notUploaded(server);
        QStringList perPoint;
        for (auto it = hits.cbegin(); it != hits.cend(); ++it)
            perPoint << QStringLiteral("%1 %2").arg(it.value()).arg(QLatin1String(killPointName(it.key())));
        if (!unclaimed.isEmpty())
            qWarning().noquote() << QStringLiteral("%1 receipts printed just before a kill (after the close answer) are claimed "
                                                   "by no document: %2")
                                        .arg(unclaimed.size())
                                        .arg(numberList(unclaimed));
        qInfo().noquote() << QStringLiteral("%1: %2 runs, kills: %3; %4 receipts printed, %5 sales completed, %6 repeated uploads recognised")
                                 .arg(db.driverName())
                                 .arg(cycles + 1)
                                 .arg(perPoint.join(QStringLiteral(", ")))
                                 .arg(printer.printedReceipts().size())
                                 .arg(sales.value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'").toInt())
                                 .arg(server.repeatUploads());
        if (!broken.isEmpty())
            keepWholeLog(dir.path(), qint64(seed));
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // The other faults, one at a time, each during two sales: the printer goes silent in the
    // middle of a receipt and comes back; the back office answers 500, or stops in the middle
    // of its answer. The program keeps or recovers the sale, and once the fault is gone a
    // last run uploads everything.
    void faultsKeepTheInvariants_data()
    {
        addFaultRows({ "printer silent", "back office 500", "back office cut body" });
    }
    void faultsKeepTheInvariants()
    {
        FAULT_ROW_SHOP();

        for (int sale = 1; sale <= 2; ++sale) {
            if (fault == QLatin1String("back office 500"))
                server.setFault(BackOfficeServer::ServerError);
            else if (fault == QLatin1String("back office cut body"))
                server.setFault(BackOfficeServer::StopMidBody);
            QVERIFY(sales.openToday());
            ProgramRun run(db, dir.path());
            QVERIFY(run.started());
            run.rememberPid();
            bool closing = false;
            run.onProgress = [&](const QString &line) {
                if (line == QLatin1String("close pressed"))
                    closing = true;
            };
            // Silent from the third command of the receipt on, for longer than the printer's
            // answer time, then back.
            int commands = 0;
            QMetaObject::Connection silence = connect(&printer, &DatecsPrinterDevice::commandAnswered, &run, [&] {
                if (!closing || fault != QLatin1String("printer silent") || ++commands != 3)
                    return;
                printer.setSilent(true);
                QTimer::singleShot(4000, &printer, [&printer] { printer.setSilent(false); });
            });
            const bool ended = QTest::qWaitFor(
                [&] {
                    return !run.running() || run.said(QStringLiteral("sale done"))
                           || run.gaveUp();
                },
                120000);
            disconnect(silence);
            printer.setSilent(false);
            if (!ended || !run.running()) {
                showRun(run, dir.path());
                QFAIL("the sale did not end with the program up");
            }
            // What the back office did not take is retried at the next start, not in this run.
            run.stop();
            qInfo().noquote() << QStringLiteral("%1, sale %2: %3").arg(fault).arg(sale).arg(run.progress().join(QStringLiteral(" | ")));
            const QStringList broken = sales.brokenInvariants(printer.printedReceipts());
            if (!broken.isEmpty()) {
                showRun(run, dir.path());
                QFAIL(qPrintable(broken.join(QStringLiteral("; "))));
            }
            if (fault != QLatin1String("printer silent"))
                QVERIFY(!sales.allUploaded());
        }
        server.setFault(BackOfficeServer::NoFault);
        QVERIFY(lastRun(db, dir.path(), sales));
        QStringList broken = sales.brokenInvariants(printer.printedReceipts());
        broken << sales.notUploaded(server);
        qInfo().noquote() << QStringLiteral("%1 on %2: %3 receipts printed, %4 sales completed, %5 repeated uploads recognised")
                                 .arg(fault, db.driverName())
                                 .arg(printer.printedReceipts().size())
                                 .arg(sales.value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'").toInt())
                                 .arg(server.repeatUploads());
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // Kills combined with the other faults: the program killed while the printer is silent
    // in the middle of a receipt, or silent after a close whose answer was lost; and killed
    // right after the back office answered a push with 500. Three sales each; a receipt a
    // killed run printed must be given back at the next start, and the invariants hold
    // after every run.
    void killsDuringFaultsKeepTheInvariants_data()
    {
        addFaultRows({ "printer silent", "back office 500" });
    }
    void killsDuringFaultsKeepTheInvariants()
    {
        FAULT_ROW_SHOP();
        const bool silence = fault == QLatin1String("printer silent");
        PendingReceipts pending;
        int kills = 0;
        for (int round = 1; round <= 3; ++round) {
            if (!silence)
                server.setFault(BackOfficeServer::ServerError);
            QVERIFY(sales.openToday());
            const int printedBefore = printer.printedReceipts().size();
            ProgramRun run(db, dir.path());
            QVERIFY(run.started());
            run.rememberPid();
            bool closing = false;
            const auto saleClosed = std::make_shared<QAtomicInt>();
            run.onProgress = [&](const QString &line) {
                if (line == QLatin1String("close pressed")) {
                    closing = true;
                    saleClosed->storeRelease(1);
                }
            };
            // Rounds 1 and 3: silent from the receipt's third command on, the receipt open in
            // the printer. Round 2: the close answer is cut in half and the printer falls
            // silent, so the receipt is printed and its number never reaches the program.
            int commands = 0;
            bool closeAnswerCut = false;
            QList<QMetaObject::Connection> connections;
            connections << connect(&printer, &DatecsPrinterDevice::commandAnswered, &run, [&, round](const QByteArray &command) {
                if (!silence || !closing || printer.isSilent())
                    return;
                if (round == 2) {
                    if (command.startsWith('5')) {
                        printer.corruptNext(DatecsPrinterDevice::Corruption::Cut);
                        closeAnswerCut = true;
                        return;
                    }
                    if (!closeAnswerCut || !command.startsWith('8'))
                        return;
                } else if (++commands != 3) {
                    return;
                }
                printer.setSilent(true);
                QTimer::singleShot(300 * round, &run, [&run] { run.kill(); });
            });
            // Round 1: killed after the first push the back office fails, at start; later
            // rounds: after the first failed push of the sale just closed.
            connections << connect(&server, &BackOfficeServer::requestAnswered, &run,
                                   [killSwitch = run.killSwitch(), silence, saleClosed, round](const QString &command) {
                                       if (!silence && command == QLatin1String("push")
                                           && (round == 1 || saleClosed->loadAcquire()))
                                           killSwitch->fire();
                                   },
                                   Qt::DirectConnection);
            // With the back office failing, the run ends at the kill after the sale's push.
            const bool ended = QTest::qWaitFor(
                [&] {
                    return !run.running()
                        || (silence && run.said(QStringLiteral("sale done")) && startMatched(run, sales, pending))
                        || run.gaveUp();
                },
                90000);
            for (const auto &connection : connections)
                disconnect(connection);
            printer.setSilent(false);
            server.setFault(BackOfficeServer::NoFault);
            if (!ended) {
                showRun(run, dir.path());
                QFAIL("the run did not end");
            }
            if (run.killed()) {
                QVERIFY(run.waitForEnd(15000));
                ++kills;
            } else {
                run.stop();
            }
            qInfo().noquote() << QStringLiteral("%1, round %2 (%3): %4")
                                     .arg(fault)
                                     .arg(round)
                                     .arg(QLatin1String(run.killed() ? "killed" : "not killed"))
                                     .arg(run.progress().join(QStringLiteral(" | ")));
            const QSet<int> lost = pending.afterRun(sales, printer.printedReceipts().mid(printedBefore), run.killed());
            if (!lost.isEmpty()) {
                showRun(run, dir.path());
                QFAIL(qPrintable(QStringLiteral("receipts %1, printed before a kill, were not given back at the next start")
                                     .arg(numberList(lost))));
            }
            const QStringList broken = sales.brokenInvariants(printer.printedReceipts(), pending.numbers);
            if (!broken.isEmpty()) {
                showRun(run, dir.path());
                QFAIL(qPrintable(broken.join(QStringLiteral("; "))));
            }
        }
        QVERIFY(kills > 0);
        QVERIFY(lastRun(db, dir.path(), sales));
        QStringList broken = sales.brokenInvariants(printer.printedReceipts());
        broken << sales.notUploaded(server);
        qInfo().noquote() << QStringLiteral("killed during \"%1\" on %2: %3 kills, %4 receipts printed, %5 sales completed, %6 "
                                            "repeated uploads recognised")
                                 .arg(fault, db.driverName())
                                 .arg(kills)
                                 .arg(printer.printedReceipts().size())
                                 .arg(sales.value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'").toInt())
                                 .arg(server.repeatUploads());
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // The MariaDB server restarts under the program, on a server of the test's own: once
    // while the cashier scans, once right after the close. The program keeps or recovers
    // the sale and the invariants hold; a last run uploads everything.
    void databaseRestartKeepsTheInvariants()
    {
        if (!TestDatabase::mariaDbConfigured() && qgetenv("CI") != "true")
            QSKIP("no test MariaDB server (KELVORA_TEST_MYSQL_PORT unset): run scripts/test.sh");
        MariaDbServer mariadb;
        QVERIFY2(mariadb.start(), qPrintable(mariadb.lastError()));
        // The test's databases go to this server while the test runs.
        const QByteArray sharedPort = qgetenv("KELVORA_TEST_MYSQL_PORT");
        const QByteArray sharedHost = qgetenv("KELVORA_TEST_MYSQL_HOST");
        qputenv("KELVORA_TEST_MYSQL_PORT", QByteArray::number(mariadb.port()));
        qputenv("KELVORA_TEST_MYSQL_HOST", "127.0.0.1");
        const auto restoreShared = qScopeGuard([&] {
            qputenv("KELVORA_TEST_MYSQL_PORT", sharedPort);
            qputenv("KELVORA_TEST_MYSQL_HOST", sharedHost);
        });
        {
            KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
            KillSaleShop shop;
            QVERIFY2(shop.install(db), qPrintable(shop.error));
            SaleDatabase &sales = *shop.sales;
            for (const QString &when : { QStringLiteral("scan 1 done"), QStringLiteral("close pressed") }) {
                QVERIFY(sales.openToday());
                ProgramRun run(db, shop.dir.path());
                QVERIFY(run.started());
                run.rememberPid();
                bool restarted = false;
                bool restartedOk = false;
                run.onProgress = [&](const QString &line) {
                    if (line == when && !restarted) {
                        restarted = true;
                        restartedOk = mariadb.restart();
                    }
                };
                const bool ended = QTest::qWaitFor(
                    [&] {
                        return !run.running() || run.said(QStringLiteral("sale done"))
                               || run.gaveUp();
                    },
                    120000);
                if (!ended || !run.running()) {
                    showRun(run, shop.dir.path());
                    QFAIL("the sale did not end with the program up");
                }
                run.stop();
                qInfo().noquote() << QStringLiteral("restart at \"%1\": %2").arg(when, run.progress().join(QStringLiteral(" | ")));
                if (!run.said(QStringLiteral("sale done")))
                    qInfo().noquote() << "kept open; the program's critical lines:\n"
                                             + ScenarioInstall::criticalLines(ScenarioInstall::readLog(shop.dir.path())).join(QLatin1Char('\n'));
                QVERIFY2(restarted && restartedOk, qPrintable(mariadb.lastError()));
                const QStringList broken = sales.brokenInvariants(shop.printer.printedReceipts());
                if (!broken.isEmpty()) {
                    showRun(run, shop.dir.path());
                    QFAIL(qPrintable(broken.join(QStringLiteral("; "))));
                }
            }
            QVERIFY(lastRun(db, shop.dir.path(), sales));
            QStringList broken = sales.brokenInvariants(shop.printer.printedReceipts());
            broken << sales.notUploaded(shop.server);
            qInfo().noquote() << QStringLiteral("MariaDB restarted twice: %1 receipts printed, %2 sales completed")
                                     .arg(shop.printer.printedReceipts().size())
                                     .arg(sales.value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok'").toInt());
            QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
        }
    }
};

QTEST_MAIN(TestKillSale)
#include "tst_killsale.moc"
