// The updater's first start on a database made from the schema resource: the 13 versions
// after the schema, each run through the script runner and recorded, then the schema
// cache reloaded; and the second start, which only reads table `migration`.
//  - SQLite: a fresh file per run;
//  - MariaDB: a fresh database per run (only when a server is given in
//    KELVORA_TEST_MYSQL_HOST/PORT/USER/PASSWORD, as scripts/test.sh sets them).
// Making the schema is not timed. Log lines are discarded, so the figures are the
// database's work and the runner's. Prints the figures; not a test.
#include "benchsetup.h"
#include "net/updater.h"
#include "schemadatabase.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {
const int kSqliteRuns = BenchSetup::sized(7, 1);
const int kMariaDbRuns = BenchSetup::sized(3, 1);

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void report(const char *driver, const char *what, QVector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s %-14s min %6lld ms, median %6lld ms (%d runs)\n", driver, what,
                static_cast<long long>(ms.first()), static_cast<long long>(ms.at(ms.size() / 2)), int(ms.size()));
}

/// False when the database could not be made or did not reach the target.
bool bench(TestDatabase::Driver driver, int runs)
{
    const char *name = driver == TestDatabase::SQLite ? "SQLite" : "MariaDB";
    QVector<qint64> first;
    QVector<qint64> second;
    for (int run = 0; run < runs; ++run) {
        SchemaDatabase database(driver);
        if (!database.isValid()) {
            std::printf("%s: %s\n", name, qPrintable(database.failure));
            return false;
        }
        BazaFixture baza(*database.db);
        QElapsedTimer timer;
        timer.start();
        QString reached;
        {
            Updater updater;
            reached = updater.dbVersion();
        }
        first << timer.elapsed();
        if (reached != Updater::targetDbVersion) {
            std::printf("%s: the first start ended at %s\n", name, qPrintable(reached));
            return false;
        }
        timer.restart();
        {
            Updater updater;
        }
        second << timer.elapsed();
    }
    report(name, "first start", first);
    report(name, "second start", second);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    bool ok = bench(TestDatabase::SQLite, kSqliteRuns);
    if (TestDatabase::mariaDbConfigured())
        ok = bench(TestDatabase::MariaDB, kMariaDbRuns) && ok;
    else
        std::printf("MariaDB: no server given (KELVORA_TEST_MYSQL_PORT unset)\n");
    return ok ? 0 : 1;
}
