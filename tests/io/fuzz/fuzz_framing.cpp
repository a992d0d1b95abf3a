// libFuzzer entry for the frame decoders: the first byte picks the decoder (tilde, older
// tilde, DLE), the second the size of the pieces the rest is read in. Built only with
// clang (see CMakeLists.txt); the randomized test in the normal suite covers the same
// decoders in CI. Run: fuzz_framing -max_len=70000 -rss_limit_mb=512 corpus/
#include "core/object.h"
#include "io/port.h"
#include "io/protocol/bisync.h"
#include "io/protocol/tildeprotocol.h"

#include <cstddef>
#include <cstdint>

namespace {

void silent(QtMsgType, const QMessageLogContext &, const QString &)
{
}

/// Masters registered once for every run: a reader without and a PLC with check characters.
struct Masters
{
    Masters()
    {
        qInstallMessageHandler(&silent);
        Object::registerObject(QStringLiteral("/fuzz/reader"), &reader);
        Object::registerObject(QStringLiteral("/fuzz/plc"), &plc);
    }
    Port reader;
    Port plc;
};

template<typename Read>
void readInPieces(const QByteArray &bytes, int piece, Read read)
{
    for (int pos = 0; pos < bytes.size(); pos += piece)
        read(bytes.mid(pos, piece));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Masters masters;
    if (size < 2)
        return 0;
    const int decoder = data[0] % 3;
    const int piece = 1 + data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), int(size - 2));

    if (decoder == 2) {
        Bisync bisync;
        qint64 delivered = 0;
        QObject::connect(&bisync, &Bisync::received, [&](const QByteArray &payload) { delivered += payload.size(); });
        readInPieces(bytes, piece, [&](const QByteArray &p) { bisync.read(p); });
        // A run byte stands for at most 255 bytes: the expansion is bounded by the input.
        if (delivered > qint64(bytes.size()) * 255)
            __builtin_trap();
        return 0;
    }
    TildeProtocol tilde;
    tilde.setMaster(QStringLiteral("/fuzz/reader~A1"));
    tilde.setMaster(QStringLiteral("/fuzz/plc~B2#"));
    qint64 delivered = 0;
    QObject::connect(&tilde, &TildeProtocol::received, [&](const QByteArray &payload) {
        delivered += payload.size();
        if (payload.size() > TildeProtocol::kMaxPayload)
            __builtin_trap();
    });
    if (decoder == 0)
        readInPieces(bytes, piece, [&](const QByteArray &p) { tilde.read(p); });
    else
        readInPieces(bytes, piece, [&](const QByteArray &p) { tilde.readV1(p); });
    if (delivered > bytes.size())
        __builtin_trap();
    return 0;
}
