// The first sale after a start that finds sales of the day printed with their numbers lost
// (the program killed between the printer's close answer and the save): the start-up journal
// match (`recoverReceipts`), then one receipt, on the Datecs printer simulator behind a pseudo
// terminal, unpaced or at BENCH_BAUD. Each row builds its day first, the receipts printed
// through the simulator a minute apart ('c' numbered, 'p' printed with its number lost, 'u'
// never printed), on SQLite. Debug lines are switched off. Prints the figures; not a test.
#include "benchsetup.h"
#include "datecsreceipts.h"
#include "enginedatabase.h"
#include "silentengine.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
/// The sales of one day, in the order printed.
struct Day
{
    const char *name;
    QByteArray sales;
};

QByteArray repeated(char what, int count)
{
    return QByteArray(count, what);
}

/// Every `every`-th of `count` sales printed with its number lost, the others numbered.
QByteArray spread(int count, int every)
{
    QByteArray sales = repeated('c', count);
    for (int i = every - 1; i < count; i += every)
        sales[i] = 'p';
    return sales;
}

/// Builds the day on the rig's printer and the current database; the ids to match.
bool buildDay(DatecsRig &rig, const QByteArray &sales, QList<int> *unnumbered)
{
    for (int i = 0; i < sales.size(); ++i) {
        const char what = sales.at(i);
        auto document = EngineDatabase::openSale();
        if (!document)
            return false;
        const int number = what == 'u' ? 0 : printByHand(rig, document.get());
        if (what != 'u' && number <= 0)
            return false;
        if (!BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1, "
                                                   "fiscal_id = %1, number = %2, issue_date = %3 WHERE id = %4")
                                        .arg(what == 'c' ? number : 0)
                                        .arg(i + 1)
                                        .arg(EngineDatabase::written(SystemClock::now()))
                                        .arg(document->id())))
            return false;
        if (what != 'c')
            *unnumbered << document->id();
        SystemClock::advance(60 * 1000);
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!BenchSetup::startSilentEngine())
        return 1;
    const int baud = qEnvironmentVariableIntValue("BENCH_BAUD");
    const int many = BenchSetup::sized(500, 5);
    const int few = BenchSetup::sized(50, 2);
    const QList<Day> days = {
        { "no sale unnumbered", repeated('c', many) },
        { "50 printed, numbers lost", repeated('p', few) },
        { "500 printed, numbers lost", repeated('p', many) },
        { "every 10th of 500 printed, its number lost", spread(many, many / few) },
        { "one never printed at the start, 500 numbered after it", 'u' + repeated('c', many) },
    };
    std::printf("journal match at start, Datecs simulator %s\n",
                baud > 0 ? qPrintable(QStringLiteral("paced at %1 baud").arg(baud)) : "unpaced");
    for (const Day &day : days) {
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        if (!db.isValid() || !EngineDatabase::prepare() || !EngineDatabase::openToday()) {
            BenchSetup::fail("no test database: %s", qPrintable(db.unavailableReason()));
            break;
        }
        DatecsRig rig;
        if (!rig.ready()) {
            BenchSetup::fail("the printer simulator did not start");
            break;
        }
        rig.fp->setVerifyItems(false);
        QList<int> unnumbered;
        if (!buildDay(rig, day.sales, &unnumbered)) {
            BenchSetup::fail("%s: the day was not built", day.name);
            break;
        }
        rig.printer.setBaudRate(baud);
        auto next = EngineDatabase::openSale();
        if (!next) {
            BenchSetup::fail("%s: the next sale was not saved", day.name);
            break;
        }
        QElapsedTimer timer;
        timer.start();
        const QList<int> recovered = rig.fp->recoverReceipts(unnumbered);
        const double matchSeconds = timer.nsecsElapsed() / 1e9;
        const int number = printByHand(rig, next.get());
        const double firstSale = timer.nsecsElapsed() / 1e9;
        if (number <= 0)
            BenchSetup::fail("%s: the first sale was not printed", day.name);
        const int printed = day.sales.count('p');
        if (recovered.size() != printed)
            BenchSetup::fail("%s: %d of %d receipts given back", day.name, recovered.size(), printed);
        std::printf("%-56s first sale %7.2f s (the match %7.2f s), %d of %d numbers given back\n", day.name, firstSale,
                    matchSeconds, int(recovered.size()), printed);
        std::fflush(stdout);
        rig.printer.setBaudRate(0);
    }
    return BenchSetup::exitStatus();
}
