// The HCP registers' answers and status bytes, recorded from the simulator for a roll call, a receipt, reports, the journal
// read, tax rates and items.
#include "fiscalexchange.h"
#include "hcprig.h"

const char *const kFuzzTargetName = "hcp";

namespace {
HCPBest *make() { return makeHcp(); }
const QList<FiscalOperation<HCPBest>> kOperations = FiscalExchange::commonOperations<HCPBest>();
} // namespace

QList<QByteArray> fuzzSeeds() { return FiscalExchange::seeds<HCPBest, HcpRegisterDevice>(&make, kOperations); }
void fuzzFeed(const QByteArray &input) { FiscalExchange::feed<HCPBest>(&make, kOperations, input); }
