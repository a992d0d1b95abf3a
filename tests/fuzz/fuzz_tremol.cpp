// The Tremol driver family's answers and status bytes, recorded from the simulator for a roll call, a receipt, reports, the journal
// read, tax rates and items.
#include "fiscalexchange.h"
#include "tremolrig.h"

const char *const kFuzzTargetName = "tremol";

namespace {
Tremol *make() { return makeTremol(QStringLiteral("TremolFP15")); }
const QList<FiscalOperation<Tremol>> kOperations = FiscalExchange::commonOperations<Tremol>();
} // namespace

QList<QByteArray> fuzzSeeds() { return FiscalExchange::seeds<Tremol, TremolPrinterDevice>(&make, kOperations); }
void fuzzFeed(const QByteArray &input) { FiscalExchange::feed<Tremol>(&make, kOperations, input); }
