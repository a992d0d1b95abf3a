// The Epson TM-T81F printer's answers, status and data answers, recorded from the simulator for a roll call, a receipt, reports, the journal
// read, tax rates and items.
#include "fiscalexchange.h"
#include "epsonrig.h"

const char *const kFuzzTargetName = "epson";

namespace {
EpsonTMT81F *make() { return makeEpson(); }
const QList<FiscalOperation<EpsonTMT81F>> kOperations = FiscalExchange::commonOperations<EpsonTMT81F>();
} // namespace

QList<QByteArray> fuzzSeeds() { return FiscalExchange::seeds<EpsonTMT81F, EpsonFiscalDevice>(&make, kOperations); }
void fuzzFeed(const QByteArray &input) { FiscalExchange::feed<EpsonTMT81F>(&make, kOperations, input); }
