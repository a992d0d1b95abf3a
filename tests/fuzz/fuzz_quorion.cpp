// The QUORION registers' answers behind the DLE framing (run-length compressed), status and error codes, recorded from the simulator for a roll call, a receipt, reports, the journal
// read, tax rates and items.
#include "fiscalexchange.h"
#include "quorionrig.h"

const char *const kFuzzTargetName = "quorion";

namespace {
QUORION *make() { return makeQuorion(QStringLiteral("QUORION")); }
const QList<FiscalOperation<QUORION>> kOperations = FiscalExchange::commonOperations<QUORION>();
} // namespace

QList<QByteArray> fuzzSeeds() { return FiscalExchange::seeds<QUORION, QuorionRegisterDevice>(&make, kOperations); }
void fuzzFeed(const QByteArray &input) { FiscalExchange::feed<QUORION>(&make, kOperations, input); }
