// The pump controllers' line as the station's link takes it: the sync bytes, the header,
// the length byte, the CRC-8, the destination and the source that picks the logger, in
// whatever pieces and mixtures the line delivers. Seeds are the controller simulator's
// answers to the link's polls (fuellings, status, repeated and spoilt answers, answers to
// another station, the other sub-commands), one poll's answer each and whole exchanges
// in one piece; the feed polls a fresh link once, sends the input from the line and polls
// again.
#include "pumpstation.h"

const char *const kFuzzTargetName = "komkon";

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (const QList<QByteArray> &answers : PumpStation::exchanges()) {
        seeds << answers;
        if (answers.size() > 1)
            seeds << answers.join();
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    SystemClock::setFixed(EngineDatabase::now());
    auto link = PumpStation::makeLink();
    QObject::connect(link.get(), &KomKon::sent, &line.port, &SerialPort::write);
    QObject::connect(&line.port, &SerialPort::received, link.get(), &KomKon::read);
    PumpStation::poll(*link);
    line.takeWritten();
    line.send(input);
    PumpStation::poll(*link);
    line.takeWritten();
}
