// The EM card reader straight on a serial line: frames of address, spare byte, start byte
// 0x81, four code bytes, their XOR and a CRC-8, with noise between them. Seeds are the
// reader simulator's frames.
#include "fuzzdriver.h"
#include "ptyline.h"

#include "cardsfixture.h"
#include "sim/cardreaderemidevice.h"
#include "trade/cards/cardreaderemi.h"

const char *const kFuzzTargetName = "cardreaderemi";

QList<QByteArray> fuzzSeeds()
{
    const QByteArray code = QByteArray::fromHex("01020304");
    QList<QByteArray> seeds;
    seeds << CardReaderEMIDevice::frame(code);
    seeds << CardReaderEMIDevice::frame(QByteArray::fromHex("81818181"));
    seeds << CardReaderEMIDevice::frame(code, 2);
    seeds << QByteArray::fromHex("00ff81") + CardReaderEMIDevice::frame(code) + CardReaderEMIDevice::frame(code);
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    CardsFixture fixture;
    CardReaderEMI reader;
    reader.setObjectName(QStringLiteral("Emi"));
    QObject::connect(&line.port, &SerialPort::received, &reader, &CardReaderEMI::read);
    QObject::connect(&reader, &CardReaderEMI::sent, &line.port, &SerialPort::write);
    QObject::connect(&reader, &CardReader::cardIn, &reader, [&](Card *card) {
        if (card->code().endsWith(QLatin1Char('4')))
            reader.accept();
        else
            reader.refuse();
    });
    line.send(input);
}
