// Costs of the object framework's hot paths:
//  - logging: lines per second through the handler to the log file with 8 threads logging,
//    against the same lines written with plain buffered fwrite;
//  - Object::invoke of a call text against a direct QMetaObject::invokeMethod.
// Prints the figures; not a test.
#include "benchsetup.h"
#include "core/coremessagehandler.h"
#include "core/object.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {
class Target : public Object
{
    Q_OBJECT
public:
    using Object::Object;
    int sum = 0;
public slots:
    void add(int a, int b) { sum += a + b; }
};

constexpr int kThreads = 8;
const int kLinesPerThread = BenchSetup::sized(5000, 200);

int countLines(const QString &path)
{
    // Counting line ends leaves out a line that is still being written. A file that cannot be
    // opened counts as 0, which keeps the caller polling.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

double benchHandler(const QString &dir)
{
    // Done before the MessageHandler is created, because the log is looked for in dir/log further
    // down.
    QDir::setCurrent(dir);
    // Standard output goes nowhere: the console's cost is the terminal's, not ours.
    std::fflush(stdout);
    // Text already buffered was flushed first, so it does not end up in /dev/null; this duplicate
    // descriptor brings standard output back at the end.
    const int savedOut = dup(fileno(stdout));
    FILE *null = std::fopen("/dev/null", "w");
    dup2(fileno(null), fileno(stdout));

    QElapsedTimer timer;
    timer.start();
    {
        MessageHandler handler;
        QList<QThread *> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers << QThread::create([t] {
                for (int i = 0; i < kLinesPerThread; ++i)
                    qInfo("worker %d line %d of the benchmark", t, i);
            });
            workers.last()->start();
        }
        for (QThread *w : workers) {
            w->wait();
            delete w;
        }
        const QString log = QDir(dir + "/log").entryInfoList(QDir::Files).value(0).absoluteFilePath();
        QElapsedTimer waited;
        waited.start();
        // That the workers have finished does not prove their lines are in the file, so the wait
        // ends when it holds them all, 8 * 5,000 = 40,000 in the larger size. The naps and the
        // repeated reading count into the time; after 60 seconds the run is marked failed.
        while (countLines(log) < kThreads * kLinesPerThread) {
            if (waited.elapsed() > 60000) {
                BenchSetup::fail("the log file holds %d of %d lines", countLines(log), kThreads * kLinesPerThread);
                break;
            }
            QThread::msleep(5);
        }
    }
    // Read after the block has closed, so the handler's destruction is timed as well.
    const double secs = timer.nsecsElapsed() / 1e9;
    std::fflush(stdout);
    dup2(savedOut, fileno(stdout));
    std::fclose(null);
    return kThreads * kLinesPerThread / secs;
}

double benchFwrite(const QString &dir)
{
    const QByteArray path = (dir + "/plain.log").toLocal8Bit();
    FILE *f = std::fopen(path.constData(), "w");
    QElapsedTimer timer;
    timer.start();
    QList<QThread *> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers << QThread::create([t, f] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                const QByteArray line
                    = CoreMessageHandler::formatLine(QtInfoMsg,
                                                     QStringLiteral("worker %1 line %2 of the benchmark").arg(t).arg(i))
                          .toLatin1()
                    + '\n';
                // The threads share one stream. stdio locks it for each call, so a line written by
                // a single fwrite is not mixed with another thread's.
                std::fwrite(line.constData(), 1, size_t(line.size()), f);
            }
        });
        workers.last()->start();
    }
    for (QThread *w : workers) {
        w->wait();
        delete w;
    }
    // Closing flushes what is still buffered, and it comes before the elapsed time is read, so
    // that writing is counted.
    std::fclose(f);
    return kThreads * kLinesPerThread / (timer.nsecsElapsed() / 1e9);
}

void benchInvoke()
{
    // The target lives in the calling thread, so AutoConnection runs the slot at once and no event
    // loop is needed.
    Target target;
    const int n = BenchSetup::sized(200000, 2000);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i)
        QMetaObject::invokeMethod(&target, "add", Qt::AutoConnection, Q_ARG(int, 1), Q_ARG(int, 2));
    const double direct = timer.nsecsElapsed() / double(n);

    // Installed before the timer restarts, so messages logged during the text calls cost no
    // output; the nullptr below restores Qt's own handler.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    timer.restart();
    for (int i = 0; i < n; ++i)
        Object::invoke(&target, QStringLiteral("add(1,2)"));
    const double text = timer.nsecsElapsed() / double(n);
    qInstallMessageHandler(nullptr);
    std::printf("invoke: call text %.0f ns, invokeMethod %.0f ns, ratio %.1fx\n", text, direct, text / direct);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Holds both log files and is removed with them when main() ends.
    QTemporaryDir dir;
    const double plain = benchFwrite(dir.path());
    const double handler = benchHandler(dir.path());
    std::printf("logging, %d threads: log file %.0f lines/s, plain fwrite %.0f lines/s, ratio %.1fx\n", kThreads,
                handler, plain, plain / handler);
    benchInvoke();
    return BenchSetup::exitStatus();
}

#include "bench_core.moc"
