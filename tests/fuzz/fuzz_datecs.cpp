// The Datecs driver family's answers and status bytes: the answers of a roll call, a whole
// receipt, reports, tax rates, items and the journal read, recorded from the printer
// simulator, as they come back over the serial line.
#include "fiscalexchange.h"

#include "fiscal/drivers/datecs.h"
#include "sim/datecsprinterdevice.h"

#include <QTimer>

const char *const kFuzzTargetName = "datecs";

namespace {
Datecs *make()
{
    auto *fp = new Datecs;
    fp->setObjectName(QStringLiteral("fp"));
    fp->setPassword(QStringLiteral("4711"));
    return fp;
}

/// Cash in and the tax number wait for their answer in a loop of their own, a second when
/// it never comes; here the wait ends after 20 ms, the way an answer would end it.
template<typename Call>
void answeredSoon(Datecs &fp, Call call)
{
    QTimer::singleShot(20, &fp, [&fp] { emit fp.responseReceived(); });
    call();
}

QList<FiscalOperation<Datecs>> operations()
{
    QList<FiscalOperation<Datecs>> ops = FiscalExchange::commonOperations<Datecs>();
    for (FiscalOperation<Datecs> &op : ops) {
        if (QByteArray(op.name) == "deposit")
            op.run = [](Datecs &fp) { answeredSoon(fp, [&fp] { fp.deposit(25); }); };
    }
    ops << FiscalOperation<Datecs> {"fiscal status", [](Datecs &fp) { fp.fiscalStatus(); }};
    ops << FiscalOperation<Datecs> {"tax number", [](Datecs &fp) { answeredSoon(fp, [&fp] { fp.getPIB(); }); }};
    return ops;
}
const QList<FiscalOperation<Datecs>> kOperations = operations();

/// The printer as the driver's tests set it up: the driver's password, a journal to read.
struct Printer : DatecsPrinterDevice
{
    Printer()
    {
        setPassword("4711");
        setJournal({"FISKALNI RACUN", "Hljeb 1.00", "UKUPNO 1.00"});
    }
};
} // namespace

QList<QByteArray> fuzzSeeds() { return FiscalExchange::seeds<Datecs, Printer>(&make, kOperations); }
void fuzzFeed(const QByteArray &input) { FiscalExchange::feed<Datecs>(&make, kOperations, input); }
