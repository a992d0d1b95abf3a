// The HEX card reader as installations wire it: on a tilde multi-drop line as the client of
// bus address 05, or, with a reader address, straight on the serial line in the older
// framing. The first byte of an input picks the settings: bit 0 check byte, bit 1 Wiegand,
// bit 2 the older framing. Seeds are the reader simulator's lines.
#include "fuzzdriver.h"
#include "ptyline.h"
#include "seedrecorder.h"

#include "cardsfixture.h"
#include "io/protocol/tildeprotocol.h"
#include "sim/cardreaderhexdevice.h"
#include "trade/cards/cardreaderhex.h"

const char *const kFuzzTargetName = "cardreaderhex";

QList<QByteArray> fuzzSeeds()
{
    CardReaderHEXDevice device("05");
    const QByteArray lines = recordFrom(device, [](CardReaderHEXDevice &d) {
        d.presentCard("04A1B2C3D4");
        d.pressButton();
        d.sendLine("b");
        d.presentCard("0003FFFFFF");
        d.sendLine("04A1B2C3D5");
    });
    QList<QByteArray> seeds;
    for (const QByteArray &frame : lines.split('\r'))
        if (!frame.isEmpty())
            for (const char mode : {'\0', '\1', '\3'})
                seeds << mode + frame + '\r';
    seeds << '\1' + lines;
    CardReaderHEXDevice old("");
    seeds << '\4' + recordFrom(old, [](CardReaderHEXDevice &d) {
        d.writeOld('C', "k04A1B2C3D4");
        d.writeOld('C', "t");
        d.writeOld('D', "k0102030404");
    });
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    if (input.isEmpty())
        return;
    const char mode = input.at(0);
    CardsFixture fixture;
    CardReaderHEX reader;
    reader.setObjectName(QStringLiteral("Citac"));
    reader.setChecksum(mode & 1);
    reader.setWiegand(mode & 2);
    TildeProtocol tilde;
    if (mode & 4) {
        reader.setReaderAddress('C');
        QObject::connect(&line.port, &Port::received, &reader, &CardReaderHEX::read);
        QObject::connect(&reader, &CardReaderHEX::sent, &line.port, &SerialPort::write);
    } else {
        Object::registerObject(QStringLiteral("/fuzz/reader"), &reader);
        tilde.setSlave(QStringLiteral("/fuzz/line"));
        tilde.setMaster(QStringLiteral("/fuzz/reader~05"));
    }
    // An access point answers every card, so the feedback path runs too.
    QObject::connect(&reader, &CardReader::cardIn, &reader, [&](Card *card) {
        if (card->code().size() % 2)
            reader.onFailure();
        else
            reader.onSuccess();
    });
    line.send(input.mid(1));
    Object::objectMap.remove(QStringLiteral("/fuzz/reader"));
}
