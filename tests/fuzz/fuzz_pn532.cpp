// The PN532 NFC reader on a serial line: the chip's acknowledgement and answer frames to
// the firmware query, the SAM configuration and the card listing, read through the reader's
// own transport by the driver library, as a read cycle does. The first byte of an input
// picks the command; the rest is what the chip sends after the command frame. Time-outs are
// cut to a few milliseconds, so a cut answer costs little.
#include "fuzzdriver.h"
#include "ptyline.h"

#include "cardsfixture.h"
#include "sim/pn532device.h"
#include "trade/cards/pn532.h"
#include "trade/cards/pn532reader.h"

const char *const kFuzzTargetName = "pn532";

QList<QByteArray> fuzzSeeds()
{
    const QByteArray ack = PN532Device::ack;
    QList<QByteArray> seeds;
    seeds << '\0' + ack + PN532Device::answerFrame(0x03, QByteArray::fromHex("32010607"));
    seeds << '\1' + ack + PN532Device::answerFrame(0x15, QByteArray());
    seeds << '\2' + ack + PN532Device::answerFrame(0x4B, QByteArray::fromHex("0101000408 04 04A1B2C3"));
    seeds << '\2' + ack + PN532Device::answerFrame(0x4B, QByteArray::fromHex("0101004400 07 04112233445566"));
    seeds << '\2' + ack;
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    static bool once = false;
    if (!once) {
        PN532Reader::ackTimeoutMs = 2;
        once = true;
    }
    if (input.isEmpty())
        return;
    CardsFixture fixture;
    PN532Reader reader;
    PN532 driver(reader);
    QObject::connect(&line.port, &Port::received, &reader, &PN532Reader::read);
    // The chip answers as soon as the command frame is on the line.
    const QByteArray answer = input.mid(1);
    QObject::connect(&reader, &PN532Reader::sent, [&](const QByteArray &frame) {
        line.device.takeReceived();
        if (frame.size() > 5)
            line.device.write(answer);
    });
    switch (quint8(input.at(0)) % 3) {
    case 0:
        driver.getFirmwareVersion();
        break;
    case 1:
        driver.SAMConfig();
        break;
    default: {
        quint8 uid[PN532::kMaxUidLength];
        quint8 uidLength = 0;
        if (driver.readPassiveTargetID(PN532::kTypeA106, uid, &uidLength, 2))
            reader.checkCode(QByteArray(reinterpret_cast<const char *>(uid), uidLength).toHex().toUpper());
        break;
    }
    }
    // Whatever the reader did not wait for is read before the next input's line.
    line.settle(0);
}
