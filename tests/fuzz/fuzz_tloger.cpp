// A pump controller's answers as its logger takes them: the sub-commands of an answer
// frame (fuelling records in both codes, the status with the ring's size, write and read
// indexes and nozzle flags, live counters, resets and what the logger does not know), one
// answer per poll, with the station file's nozzles and the petrol database behind them, so
// a record taken becomes a fuel document. An input is the sub-commands of successive
// answers (`Fuzz::pack`); seeds are the controller simulator's answers to a fresh link's
// polls. The feed polls a fresh link and sends each answer framed as the controller frames
// it, with its CRC, so the damage reaches the sub-commands rather than the frame check.
#include "pumpstation.h"

const char *const kFuzzTargetName = "tloger";

namespace {
// The sub-commands of every whole frame in `bytes`, the frame's header and CRC taken off.
QList<QByteArray> subCommandsOf(const QByteArray &bytes)
{
    QList<QByteArray> out;
    for (int at = bytes.indexOf(QByteArray("\xD5\x00", 2)); at >= 0 && at + 6 <= bytes.size();
         at = bytes.indexOf(QByteArray("\xD5\x00", 2), at + 1)) {
        const int length = quint8(bytes.at(at + 5));
        if (length >= 1 && at + 6 + length <= bytes.size())
            out << bytes.mid(at + 6, length - 1);
    }
    return out;
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (const QList<QByteArray> &answers : PumpStation::exchanges()) {
        QList<QByteArray> records;
        for (const QByteArray &answer : answers)
            records << subCommandsOf(answer);
        seeds << Fuzz::pack(records);
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    const QDateTime start = EngineDatabase::now();
    SystemClock::setFixed(start);
    auto link = PumpStation::makeLink();
    QObject::connect(link.get(), &KomKon::sent, &line.port, &SerialPort::write);
    QObject::connect(&line.port, &SerialPort::received, link.get(), &KomKon::read);
    quint8 counter = 0;
    for (const QByteArray &subCommands : Fuzz::unpack(input)) {
        if (!PumpStation::pollOrTimeOut(*link))
            break;
        line.takeWritten();
        line.send(PumpControllerSim::frame(0, PumpStation::kAddress, counter++, subCommands));
    }
    line.takeWritten();
    SystemClock::setFixed(start);
}
