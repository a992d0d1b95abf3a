// Start-up cost: from an opened SQLite database with 1,000 configured objects and 2,000
// property rows to the moment the event loop would run (headless), and the peak memory.
// The database is the one a first start makes (the schema with its own rows); the objects
// go on top of it, numbered after its own.
#include "app/mainapp.h"
#include "benchsetup.h"
#include "core/job.h"
#include "db/baza.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int objects = BenchSetup::sized(1000, 50);
    QTemporaryDir dir;
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = dir.filePath("bench.db");
    {
        QSqlDatabase db = Baza::instance()->threadConnection();
        QSqlQuery q(db);
        const int first = q.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM object")) && q.next()
            ? q.value(0).toInt()
            : 0;
        bool written = first > 0 && db.transaction();
        for (int i = first; written && i < first + objects; ++i) {
            written = q.exec(QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active) VALUES "
                                            "(%1, '/timer/%1', 'bench', 'Timer', 'timer %1', 1)")
                                 .arg(i))
                && q.exec(QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (%1, "
                                         "'interval', '%2'), (%1, 'singleShot', 'true')")
                              .arg(i)
                              .arg(1000 + i));
        }
        if (!written || !db.commit()) {
            std::fprintf(stderr, "the objects could not be written: %s\n", qPrintable(q.lastError().text()));
            return 1;
        }
    }
    JobCenter::createInstance();
    QElapsedTimer timer;
    timer.start();
    MainApp mainApp;
    mainApp.init();
    const qint64 ms = timer.elapsed();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("start-up with %d objects and %d property rows: %lld ms, peak memory %ld MB\n", objects, 2 * objects,
                static_cast<long long>(ms), usage.ru_maxrss / 1024);
    if (mainApp.property("error").isValid())
        BenchSetup::fail("the start-up failed: %s", qPrintable(mainApp.property("error").toString()));
    return BenchSetup::exitStatus();
}
