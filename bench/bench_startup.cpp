// Start-up cost: from an opened SQLite database with 1,000 configured objects and 2,000
// property rows to the moment the event loop would run (headless), and the peak memory.
#include "app/mainapp.h"
#include "core/job.h"
#include "db/baza.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir dir;
    Baza::dbType = QStringLiteral("QSQLITE");
    Baza::dbName = dir.filePath("bench.db");
    {
        QSqlDatabase db = Baza::instance()->threadConnection();
        QSqlQuery q(db);
        q.exec("BEGIN");
        for (int i = 1; i <= 1000; ++i) {
            q.exec(QStringLiteral("INSERT INTO object (id, path, `group`, class, name, active) VALUES "
                                  "(%1, '/timer/%1', 'bench', 'Timer', 'timer %1', 1)")
                       .arg(i));
            q.exec(QStringLiteral("INSERT INTO object_property (object_id, name, value) VALUES (%1, 'interval', "
                                  "'%2'), (%1, 'singleShot', 'true')")
                       .arg(i)
                       .arg(1000 + i));
        }
        q.exec("COMMIT");
    }
    JobCenter::createInstance();
    QElapsedTimer timer;
    timer.start();
    MainApp mainApp;
    mainApp.init();
    const qint64 ms = timer.elapsed();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("start-up with 1000 objects and 2000 property rows: %lld ms, peak memory %ld MB%s\n",
                static_cast<long long>(ms), usage.ru_maxrss / 1024,
                mainApp.property("error").isValid() ? " (FAILED)" : "");
    return 0;
}
