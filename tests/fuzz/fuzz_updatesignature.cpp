// The update service's signature header over its reply's body, checked against the
// installation's public key: the input is the header's value and the body, each after its
// length. Whatever the bytes, the check ends, and only an exact signature of the exact body
// passes.
#include "fuzzdriver.h"

#include "net/updatesignature.h"
#include "testcertificate.h"

#include <cstdlib>

const char *const kFuzzTargetName = "updatesignature";

namespace {
const QByteArray kBody = R"({"update": [{"type": "query", "sql": "SELECT 1", "version": "29990101000010"}]})";
}

QList<QByteArray> fuzzSeeds()
{
    const QByteArray signature = TestCertificate::instance().sign(kBody).toBase64();
    return { Fuzz::pack({ signature, kBody }), Fuzz::pack({ signature, kBody + ' ' }),
             Fuzz::pack({ QByteArray("  ") + signature + "\r\n", kBody }), Fuzz::pack({ "AAAA", QByteArray() }),
             Fuzz::pack({ "*not base64*", kBody }) };
}

void fuzzFeed(const QByteArray &input)
{
    static const QByteArray key = TestCertificate::instance().publicKeyPem();
    static const QByteArray good = TestCertificate::instance().sign(kBody);
    const QList<QByteArray> parts = Fuzz::unpack(input);
    const QByteArray header = parts.value(0);
    const QByteArray body = parts.value(1);
    const bool verified = UpdateSignature::verifies(key, body, header);
    const auto decoded = QByteArray::fromBase64Encoding(header.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (verified && (body != kBody || !decoded || decoded.decoded != good))
        std::abort();
    // The header taken as a key is no key at all.
    if (UpdateSignature::verifies(header, body, header))
        std::abort();
}
