// The UHF readers' line: answer frames (0x0B, address, length, status, payload, checksum)
// for the command in flight of the reader's poll cycle (clear buffer, identify, get tag),
// in whatever pieces and order the input brings them. Seeds are the reader simulator's
// answers.
#include "fuzzdriver.h"
#include "ptyline.h"

#include "cardsfixture.h"
#include "core/systemclock.h"
#include "sim/uhfreaderdevice.h"
#include "trade/cards/uhfprotocol.h"
#include "trade/cards/uhfreader.h"

const char *const kFuzzTargetName = "uhf";

QList<QByteArray> fuzzSeeds()
{
    const QByteArray clear = UHFReaderDevice::answerFrame(1, 0, QByteArray());
    const QByteArray count = UHFReaderDevice::answerFrame(1, 0, QByteArray::fromHex("00000002"));
    const QByteArray tags = UHFReaderDevice::answerFrame(
        1, 0, QByteArray::fromHex("000002") + QByteArray(UHFReader::kRecordLength, '\x11')
                  + QByteArray(UHFReader::kRecordLength, '\x22'));
    const QByteArray empty = UHFReaderDevice::answerFrame(1, 0, QByteArray::fromHex("000000"));
    return {clear + count + tags, clear, count + tags + empty, tags + tags, clear + count + empty,
            UHFReaderDevice::answerFrame(2, 5, QByteArray::fromHex("00000001"))};
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    CardsFixture fixture;
    UHFProtocol protocol;
    protocol.setObjectName(QStringLiteral("Uhf"));
    Object::registerObject(QStringLiteral("/fuzz/protocol"), &protocol);
    protocol.setSlave(QStringLiteral("/fuzz/line"));
    UHFReader reader;
    reader.setObjectName(QStringLiteral("Citac"));
    reader.setProcessor(QStringLiteral("/fuzz/protocol"));
    // The input goes out in four pieces, each after a poll step sent the next command; the
    // clock moves on so commands left without an answer are repeated and given up.
    const int piece = input.size() / 4 + 1;
    for (int i = 0; i < 4; ++i) {
        reader.onTimer();
        protocol.onTimer();
        line.send(input.mid(i * piece, piece));
        SystemClock::advance(400);
    }
    Object::objectMap.remove(QStringLiteral("/fuzz/protocol"));
}
