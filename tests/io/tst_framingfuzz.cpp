// The two frame decoders fed with random line traffic: valid frames between garbage,
// frames with flipped, lost, doubled and inserted bytes, frames cut short, all in random
// pieces. Clean traffic must come through whole and in order; damaged traffic must never
// bring a payload the check did not pass (beyond the odds of the check itself), crash or
// stop the decoder from taking the next clean frame. Seeded, so a failure repeats.
#include "io/crccalc.h"
#include "io/port.h"
#include "io/protocol/bisync.h"
#include "io/protocol/tildeprotocol.h"

#include "logcapture.h"
#include "registryscope.h"
#include "spypayloads.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int kRounds = 12000;
constexpr int kFramesPerRound = 8;

quint32 seed()
{
    const QByteArray fromEnv = qgetenv("KELVORA_FUZZ_SEED");
    return fromEnv.isEmpty() ? 20261217u : fromEnv.toUInt();
}

QByteArray randomBytes(QRandomGenerator &random, int maxLength, const QByteArray &excluded = QByteArray())
{
    QByteArray bytes;
    const int length = random.bounded(maxLength + 1);
    while (bytes.size() < length) {
        const char byte = char(random.bounded(256));
        if (!excluded.contains(byte))
            bytes.append(byte);
    }
    return bytes;
}

/// One of the faults a line suffers; returns true when it changed the frame.
bool damage(QRandomGenerator &random, QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    const int at = random.bounded(frame.size());
    switch (random.bounded(5)) {
    case 0: frame[at] = char(frame.at(at) ^ (1 << random.bounded(8))); break;
    case 1: frame.remove(at, 1); break;
    case 2: frame.insert(at, char(random.bounded(256))); break;
    case 3: frame.insert(at, frame.at(at)); break;
    default: frame.truncate(at); break;
    }
    return true;
}

/// Feeds the stream in random pieces, as reads from a serial device come.
template<typename Decoder>
void feed(QRandomGenerator &random, Decoder &decoder, const QByteArray &stream)
{
    for (int pos = 0; pos < stream.size();) {
        const int piece = 1 + random.bounded(64);
        decoder.read(stream.mid(pos, piece));
        pos += piece;
    }
}

QList<QByteArray> takePayloads(QSignalSpy &spy)
{
    const QList<QByteArray> out = payloads(spy);
    spy.clear();
    return out;
}

/// Runs of 0x00 and 0xFF as a device compresses them: the byte and a count up to 255.
QByteArray compress(const QByteArray &payload)
{
    QByteArray out;
    for (int i = 0; i < payload.size();) {
        const char byte = payload.at(i);
        if (byte != '\0' && byte != '\xff') {
            out.append(byte);
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < payload.size() && payload.at(i + run) == byte && run < 255)
            ++run;
        out.append(byte).append(char(run));
        i += run;
    }
    return out;
}

QByteArray dleAnswer(const QByteArray &payload)
{
    QByteArray body = compress(payload);
    body.replace("\x10", QByteArray("\x10\x10"));
    const quint16 crc = CRCCalc::CRC16ModBus(payload);
    return "\x10\x02" + body + "\x10\x03" + char(crc >> 8) + char(crc & 0xFF);
}

QByteArray randomDlePayload(QRandomGenerator &random)
{
    QByteArray payload;
    const int length = random.bounded(120);
    while (payload.size() < length) {
        switch (random.bounded(6)) {
        case 0: payload.append(QByteArray(random.bounded(1, 300), '\0')); break;
        case 1: payload.append(QByteArray(random.bounded(1, 40), '\xff')); break;
        case 2: payload.append('\x10'); break;
        default: payload.append(char(random.bounded(256))); break;
        }
    }
    return payload;
}

} // namespace

class TestFramingFuzz : public QObject
{
    Q_OBJECT

private slots:
    void tildeDecoderUnderRandomTraffic();
    void dleDecoderUnderRandomTraffic();
};

void TestFramingFuzz::tildeDecoderUnderRandomTraffic()
{
    QRandomGenerator random(seed());
    LogCapture log;
    log.setQuiet(true);
    RegistryScope registry;
    QObject owner;
    Port *reader = registry.add(QStringLiteral("/test-fuzz/reader"), new Port(&owner));
    Port *plc = registry.add(QStringLiteral("/test-fuzz/plc"), new Port(&owner));
    // The writer frames what the devices send; the reader is the layer under test.
    TildeProtocol writer, decoder;
    for (TildeProtocol *layer : {&writer, &decoder}) {
        layer->setMaster(QStringLiteral("/test-fuzz/reader~A1"));
        layer->setMaster(QStringLiteral("/test-fuzz/plc~B2#"));
    }
    disconnect(reader, nullptr, &decoder, nullptr);
    disconnect(plc, nullptr, &decoder, nullptr);
    QSignalSpy framed(&writer, &TildeProtocol::sent);
    QSignalSpy toReader(reader, &Port::received);
    QSignalSpy toPlc(plc, &Port::received);

    int damaged = 0;
    int foreign = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool clean = round % 2 == 0;
        QList<QByteArray> sentToReader, sentToPlc;
        QByteArray stream;
        for (int i = 0; i < kFramesPerRound; ++i) {
            const bool toChecked = random.bounded(2) == 0;
            // Clean rounds carry long payloads in several chunks; damaged ones one frame each,
            // so every payload the check lets through can be matched.
            QByteArray payload = randomBytes(random, clean ? 600 : 80);
            if (payload.isEmpty())
                payload = "x";
            (toChecked ? sentToPlc : sentToReader) << payload;
            (toChecked ? plc : reader)->write(payload);
            for (QByteArray frame : takePayloads(framed)) {
                if (!clean && random.bounded(3) == 0)
                    damaged += damage(random, frame) ? 1 : 0;
                stream += frame;
            }
            stream += randomBytes(random, 12, clean ? QByteArray("~") : QByteArray());
        }
        feed(random, decoder, stream);
        // A clean frame after any damage comes through: the decoder always recovers.
        decoder.read("~A1 sync\r");
        QList<QByteArray> gotReader = takePayloads(toReader);
        QCOMPARE(gotReader.takeLast(), QByteArray("sync"));
        const QList<QByteArray> gotPlc = takePayloads(toPlc);
        if (clean) {
            QCOMPARE(gotReader.join(), sentToReader.join());
            QCOMPARE(gotPlc.join(), sentToPlc.join());
        } else {
            for (const QByteArray &payload : gotPlc)
                foreign += sentToPlc.contains(payload) ? 0 : 1;
        }
        if (round % 256 == 0)
            log.clear();
    }
    // A one-byte XOR check lets about one damaged frame in a hundred and more through;
    // a decoder that skipped the check would let most of them through.
    log.setQuiet(false);
    qInfo() << "tilde: damaged frames" << damaged << "foreign payloads delivered" << foreign;
    QVERIFY(damaged > 1000);
    QVERIFY2(foreign <= damaged / 16, qPrintable(QString::number(foreign)));
}

void TestFramingFuzz::dleDecoderUnderRandomTraffic()
{
    QRandomGenerator random(seed() + 1);
    LogCapture log;
    log.setQuiet(true);
    Bisync decoder;
    QSignalSpy answers(&decoder, &Bisync::received);

    int damaged = 0;
    int foreign = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool clean = round % 2 == 0;
        QList<QByteArray> sent;
        QByteArray stream;
        for (int i = 0; i < kFramesPerRound; ++i) {
            const QByteArray payload = randomDlePayload(random);
            sent << payload;
            QByteArray frame = dleAnswer(payload);
            if (!clean && random.bounded(3) == 0)
                damaged += damage(random, frame) ? 1 : 0;
            stream += frame + randomBytes(random, 12, clean ? QByteArray("\x10") : QByteArray());
        }
        feed(random, decoder, stream);
        // A frame cut after DLE ETX takes the next two bytes as its CRC, whatever they are,
        // so the first frame after damage may be lost; the second always comes through.
        decoder.read(dleAnswer("sync") + dleAnswer("sync"));
        QList<QByteArray> got = takePayloads(answers);
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.takeLast(), QByteArray("sync"));
        if (!got.isEmpty() && got.last() == "sync")
            got.removeLast();
        if (clean) {
            QCOMPARE(got, sent);
        } else {
            for (const QByteArray &payload : got)
                foreign += sent.contains(payload) ? 0 : 1;
        }
        if (round % 256 == 0)
            log.clear();
    }
    // CRC-16 lets one damaged frame in 65536 through.
    log.setQuiet(false);
    qInfo() << "DLE: damaged frames" << damaged << "foreign payloads delivered" << foreign;
    QVERIFY(damaged > 1000);
    QVERIFY2(foreign <= damaged / 4096 + 2, qPrintable(QString::number(foreign)));
}

QTEST_GUILESS_MAIN(TestFramingFuzz)
#include "tst_framingfuzz.moc"
