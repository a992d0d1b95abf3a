// Creating the database schema as a first start does, through the database manager:
//  - SQLite: the first connection to a file that does not exist runs the schema into it;
//  - MariaDB: dbCreateDatabase on the administrator's connection (only when a server is
//    given in KELVORA_TEST_MYSQL_HOST/PORT/USER/PASSWORD, as scripts/test.sh sets them).
// Log lines are discarded, so the figures are the database's work and the runner's.
// Prints the figures; not a test.
#include "benchsetup.h"
#include "db/baza.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {
// Odd counts, so the median that report() prints is a run's real time.
const int kSqliteRuns = BenchSetup::sized(5, 1);
const int kMariaDbRuns = BenchSetup::sized(3, 1);

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Lets the next run connect afresh under its own database name; without a default connection, as
// on the first run, it does nothing. The handle used to close it is a temporary, gone before
// removeDatabase(), which expects no copy still in use.
void removeDefaultConnection()
{
    const QString name = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

// A variable set to an empty text counts as not set.
QString env(const char *name, const QString &fallback = QString())
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

// Takes a copy, as it sorts the times. The list must not be empty; of five sorted times the median
// is the one at index 2.
void report(const char *what, QVector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s min %5lld ms, median %5lld ms (%d runs)\n", what, static_cast<long long>(ms.first()),
                static_cast<long long>(ms.at(ms.size() / 2)), int(ms.size()));
}

bool benchSqlite()
{
    QTemporaryDir dir;
    QVector<qint64> times;
    Baza::dbType = QStringLiteral("QSQLITE");
    for (int run = 0; run < kSqliteRuns; ++run) {
        // A new file name for each run, since only a file that does not exist yet gets the schema.
        Baza::dbName = dir.filePath(QStringLiteral("bench%1.db").arg(run));
        removeDefaultConnection();
        QElapsedTimer timer;
        timer.start();
        const bool open = Baza::instance()->threadConnection().isOpen();
        times << timer.elapsed();
        if (!open) {
            std::printf("SQLite: the database could not be created\n");
            return false;
        }
    }
    // Closes the last file before `dir` goes out of scope and deletes the folder.
    removeDefaultConnection();
    report("SQLite, fresh file", times);
    return true;
}

bool benchMariaDb()
{
    if (env("KELVORA_TEST_MYSQL_PORT").isEmpty()) {
        std::printf("MariaDB: no server (set KELVORA_TEST_MYSQL_PORT and the rest, as scripts/test.sh does)\n");
        // A missing server is no failure, so the program still exits with 0.
        return true;
    }
    QVector<qint64> times;
    Baza::dbType = QStringLiteral("QMYSQL");
    Baza::dbHost = env("KELVORA_TEST_MYSQL_HOST", QStringLiteral("127.0.0.1"));
    Baza::dbPort = env("KELVORA_TEST_MYSQL_PORT");
    for (int run = 0; run < kMariaDbRuns; ++run) {
        // The process id keeps two benchmarks on one server apart: process 4321 makes
        // kelvora_bench_4321_0, then _1 and _2.
        Baza::dbName = QStringLiteral("kelvora_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(run);
        removeDefaultConnection();
        // The connection names no database, because the one to be made does not exist yet. Logging
        // in happens before the timer starts and is not part of the figure.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
        admin.setHostName(Baza::dbHost);
        admin.setPort(Baza::dbPort.toInt());
        admin.setUserName(env("KELVORA_TEST_MYSQL_USER", QStringLiteral("root")));
        admin.setPassword(env("KELVORA_TEST_MYSQL_PASSWORD"));
        if (!admin.open()) {
            std::printf("MariaDB: cannot connect as the administrator\n");
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        const bool created = Baza::instance()->dbCreateDatabase();
        times << timer.elapsed();
        // Dropped even when the creation failed, so a half-made schema does not stay on the
        // server; the time is already taken.
        QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Baza::dbName));
        // Lets go of this copy of the connection, which removeDefaultConnection() needs before it
        // can remove it cleanly.
        admin = QSqlDatabase();
        if (!created) {
            std::printf("MariaDB: the schema could not be created\n");
            removeDefaultConnection();
            return false;
        }
    }
    removeDefaultConnection();
    report("MariaDB, new database", times);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // MariaDB is not tried once SQLite has failed.
    const bool ok = benchSqlite() && benchMariaDb();
    // Deleted by hand while the application object still exists, as `app` goes only when main
    // returns.
    delete Baza::instance();
    return ok ? 0 : 1;
}
