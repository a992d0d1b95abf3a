// The fuel dispensers' multiplexed line: every byte behind its dispenser's character, the
// control characters, the messages with their fillers and checksum, the nozzle lifted,
// prices accepted, pump on, blocked, the end-of-fuelling report. Seeds are the dispensers'
// simulator's bytes for those dialogues, recorded from the line; the feed sends an input
// through the line to a fresh link, which answers as it would (acknowledgements, the line
// granted, prices and block orders).
#include "fuzzdriver.h"
#include "ptyline.h"
#include "seedrecorder.h"

#include "petrol/neksan.h"
#include "sim/dispenserline.h"

#include <functional>

const char *const kFuzzTargetName = "neksan";

namespace {
/// The simulator as the seed recorder takes it.
struct Dispensers : DispenserLine
{
    bool create() { return opened = DispenserLine::create(); }
    bool isOpen() const { return opened; }
    bool opened = false;
};

// The report: 5.21 litres, 1.23, transaction 7, hose 2, executed; then one not executed.
const QByteArray kReport("03" "00" "12500" "321000" "7" "2" "0");
const QByteArray kNotExecuted("03" "00" "12500" "321000" "8" "2" "1");

using Dialogue = std::function<void(Dispensers &)>;

QList<Dialogue> dialogues()
{
    return {
        [](Dispensers &d) {
            d.sendMessage(1, "02F0C2");
            d.sendControl(1, DispenserLine::DC1);
            d.sendControl(1, DispenserLine::ACK, 2);
            d.sendMessage(1, "02F06");
            d.sendMessage(1, "02F0E2");
            d.sendMessage(1, kReport);
            d.sendMessage(1, kReport);
            d.sendMessage(1, kNotExecuted);
        },
        [](Dispensers &d) {
            d.sendMessage(5, "02F0C1");
            d.sendControl(5, DispenserLine::DC1, 2);
            d.sendControl(5, DispenserLine::ACK);
            d.sendMessage(5, "02F06");
            d.sendMessage(5, "02F0E1");
        },
        [](Dispensers &d) {
            d.sendControl(2, DispenserLine::ENQ, 16);
            d.sendControl(2, DispenserLine::DC1);
            d.sendControl(2, DispenserLine::ACK);
            d.sendMessage(2, "31F" "0000000000" "29004900" "00" "000000" "79000079" "12" "0400002290010");
            d.sendMessage(2, "34F00");
        },
        [](Dispensers &d) {
            d.sendMessage(3, "02F0C1");
            d.sendMessage(3, "02F0C4");
            d.sendMessage(3, "02F04");
            d.sendControl(3, DispenserLine::DC1);
            d.sendMessage(3, "");
        },
        [](Dispensers &d) {
            // Two dispensers at once, their bytes interleaved on the line.
            d.write(DispenserLine::onLine(4, DispenserLine::message("02F0C3")).left(6)
                    + DispenserLine::onLine(6, DispenserLine::message("02F0C2"))
                    + DispenserLine::onLine(4, DispenserLine::message("02F0C3")).mid(6));
            d.sendMessage(6, kReport);
        },
    };
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (const Dialogue &dialogue : dialogues()) {
        Dispensers dispensers;
        seeds << recordFrom(dispensers, dialogue);
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    Neksan link;
    link.setObjectName(QStringLiteral("neksan"));
    QObject::connect(&link, &Neksan::sent, &line.port, &SerialPort::write);
    QObject::connect(&line.port, &SerialPort::received, &link, &Neksan::read);
    line.send(input);
    line.takeWritten();
}
