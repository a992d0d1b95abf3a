// What the row object costs when it writes: Record::dbSave of 10,000 new rows and of
// 10,000 updates, against the same statements prepared once on a plain QSqlQuery, on
// SQLite and (when scripts/test.sh's server variables are set) on MariaDB. Debug lines
// are formatted as in the program and then dropped. The two tables are the benchmark's own,
// on the database the program makes (ShippedDatabase, the `pos` scenario). Prints the
// figures; not a test.
#include "benchsetup.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "db/record.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>

namespace {
const int kRows = BenchSetup::sized(10000, 500);
constexpr int kRound = 500;

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Figures
{
    double plainInsert = 0;
    double recordInsert = 0;
    double plainUpdate = 0;
    double recordUpdate = 0;
    int failures = 0;
};

bool createTables(bool sqlite)
{
    const QString id = sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                              : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
    // Every commit reaching the disk would swamp what the two sides do differently.
    if (sqlite && !BazaTestDatabase::exec(QStringLiteral("PRAGMA synchronous = OFF")))
        return false;
    for (const char *table : {"plain_row", "record_row"}) {
        if (!BazaTestDatabase::exec(QStringLiteral("CREATE TABLE %1 (id %2, name VARCHAR(40), price DOUBLE, at DATETIME, "
                                 "quantity INTEGER, `change` INTEGER)").arg(QLatin1String(table), id)))
            return false;
    }
    return true;
}

QDateTime moment(int i)
{
    return QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(i);
}

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

Figures run(TestDatabase::Driver driver)
{
    Figures f;
    TestDatabase db(driver);
    if (!db.isValid()) {
        BenchSetup::fail("%s", qPrintable(db.unavailableReason()));
        return f;
    }
    BazaTestDatabase on(db);
    {
        const bool shipped = ShippedDatabase::prepare(QStringLiteral("pos"));
        QSqlDatabase c = on.connection();
        const bool sqlite = c.driverName() == QLatin1String("QSQLITE");
        if (!shipped || !createTables(sqlite)) {
            BenchSetup::fail("cannot make the database on %s", qPrintable(c.driverName()));
            return f;
        }
        // Rounds of both sides in turn, so a busy disk or server weighs on both alike.
        QSqlQuery insert(c);
        insert.prepare(QStringLiteral("INSERT INTO plain_row (name, price, at, quantity, `change`) VALUES (?, ?, ?, ?, ?)"));
        QSqlQuery update(c);
        update.prepare(QStringLiteral("UPDATE plain_row SET name = ?, price = ? WHERE id = ?"));
        QList<Record> records;
        records.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            Record r;
            r.table = QStringLiteral("record_row");
            r.insert(QStringLiteral("name"), QStringLiteral("Artikal %1").arg(i));
            r.insert(QStringLiteral("price"), i * 1.25);
            r.insert(QStringLiteral("at"), moment(i));
            r.insert(QStringLiteral("quantity"), i);
            r.insert(QStringLiteral("change"), i % 2);
            records << r;
        }

        QElapsedTimer timer;
        for (int round = 0; round < kRows / kRound; ++round) {
            const int first = round * kRound;
            timer.start();
            for (int i = first; i < first + kRound; ++i) {
                // What the record binds: on SQLite the date-time as offset text.
                insert.bindValue(0, QStringLiteral("Artikal %1").arg(i));
                insert.bindValue(1, i * 1.25);
                insert.bindValue(2, sqlite ? QVariant(Record::isoDateTime(moment(i))) : QVariant(moment(i)));
                insert.bindValue(3, i);
                insert.bindValue(4, i % 2);
                insert.exec();
            }
            f.plainInsert += seconds(timer);
            timer.start();
            for (int i = first; i < first + kRound; ++i)
                f.failures += !records[i].dbSave();
            f.recordInsert += seconds(timer);
        }

        for (int i = 0; i < kRows; ++i) {
            records[i].insert(QStringLiteral("name"), QStringLiteral("Promijenjen %1").arg(i));
            records[i].insert(QStringLiteral("price"), i * 2.5);
        }
        for (int round = 0; round < kRows / kRound; ++round) {
            const int first = round * kRound;
            timer.start();
            for (int i = first; i < first + kRound; ++i) {
                update.bindValue(0, QStringLiteral("Promijenjen %1").arg(i));
                update.bindValue(1, i * 2.5);
                update.bindValue(2, i + 1);
                update.exec();
            }
            f.plainUpdate += seconds(timer);
            timer.start();
            for (int i = first; i < first + kRound; ++i)
                f.failures += !records[i].dbSave();
            f.recordUpdate += seconds(timer);
        }
    }
    return f;
}

void print(const char *driver, const Figures &f)
{
    if (f.failures)
        BenchSetup::fail("%s: %d saves failed", driver, f.failures);
    if (f.plainInsert <= 0)
        return;
    std::printf("%-8s insert: plain %.3f s, Record::dbSave %.3f s, ratio %.2f\n", driver, f.plainInsert,
                f.recordInsert, f.recordInsert / f.plainInsert);
    std::printf("%-8s update: plain %.3f s, Record::dbSave %.3f s, ratio %.2f\n", driver, f.plainUpdate,
                f.recordUpdate, f.recordUpdate / f.plainUpdate);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=true");
    qInstallMessageHandler(dropMessages);
    std::printf("%d rows each\n", kRows);
    print("sqlite", run(TestDatabase::SQLite));
    if (TestDatabase::mariaDbConfigured())
        print("mariadb", run(TestDatabase::MariaDB));
    else
        std::printf("mariadb  skipped: run with scripts/test.sh's KELVORA_TEST_MYSQL_* variables set\n");
    SyncTables::dropMysqlSchema();
    return BenchSetup::exitStatus();
}
