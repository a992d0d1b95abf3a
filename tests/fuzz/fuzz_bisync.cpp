// The DLE-framed layer of the QUORION registers on a serial line: frames with doubled DLE,
// run-length compressed answers and CRC-16/MODBUS, as the register simulator frames them.
#include "fuzzdriver.h"
#include "ptyline.h"

#include "io/protocol/bisync.h"
#include "sim/quorionregisterdevice.h"

#include <cstdlib>

const char *const kFuzzTargetName = "bisync";

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    for (const QByteArray &payload : {QByteArray("\x41\x10\x42", 3), QByteArray(), QByteArray("status OK"),
                                      QByteArray(40, '\0') + QByteArray("TOTAL 12.50") + QByteArray(300, '\xff')})
        seeds << QuorionRegisterDevice::frame(payload);
    seeds << seeds.at(0) + seeds.at(2);
    seeds << QByteArray("\x10\x15", 2);
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    Bisync bisync;
    qint64 delivered = 0;
    QObject::connect(&line.port, &Port::received, &bisync, &Bisync::read);
    QObject::connect(&bisync, &Bisync::received, [&](const QByteArray &payload) { delivered += payload.size(); });
    line.send(input);
    // A run byte stands for at most 255 bytes.
    if (delivered > qint64(input.size()) * 255)
        std::abort();
}
