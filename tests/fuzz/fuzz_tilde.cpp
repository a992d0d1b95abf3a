// The tilde multi-drop layer on a serial line, as the card readers, PLC boards and
// displays share it: a reader without and a PLC with check characters, the current and the
// older framing (the first byte of an input picks it). Seeds are the line simulator's
// frames.
#include "fuzzdriver.h"
#include "ptyline.h"
#include "seedrecorder.h"

#include "core/object.h"
#include "io/port.h"
#include "io/protocol/tildeprotocol.h"
#include "sim/tildelinedevice.h"

#include <cstdlib>

const char *const kFuzzTargetName = "tilde";

QList<QByteArray> fuzzSeeds()
{
    TildeLineDevice line;
    const QByteArray current = recordFrom(line, [](TildeLineDevice &d) {
        d.sendFrame("A1", "hello");
        d.sendFrame("B2", "state 1 0 1 1", true);
        d.sendFrame("A1", "k04A1B2C3D4");
        d.sendFrame("B2", "%25%7E%0D", true);
        d.presentCard("A1", "12345678", false);
    });
    QList<QByteArray> seeds;
    for (const QByteArray &frame : current.split('\r'))
        if (!frame.isEmpty())
            seeds << '\0' + frame + '\r';
    seeds << '\0' + current;
    seeds << QByteArray("\1~A1xyz\r~B2 state\r\n");
    seeds << QByteArray("\1~A1 k0102030400\r");
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    static Port reader;
    static Port plc;
    static bool registered = false;
    if (!registered) {
        Object::registerObject(QStringLiteral("/fuzz/reader"), &reader);
        Object::registerObject(QStringLiteral("/fuzz/plc"), &plc);
        registered = true;
    }
    if (input.isEmpty())
        return;
    const bool older = input.at(0) & 1;
    qint64 delivered = 0;
    TildeProtocol tilde;
    tilde.setMaster(QStringLiteral("/fuzz/reader~A1"));
    tilde.setMaster(QStringLiteral("/fuzz/plc~B2#"));
    if (older)
        QObject::connect(&line.port, &Port::received, &tilde, &TildeProtocol::readV1);
    else
        tilde.setSlave(QStringLiteral("/fuzz/line"));
    QObject::connect(&tilde, &TildeProtocol::received, [&](const QByteArray &payload) {
        delivered += payload.size();
        if (payload.size() > tilde.receiveLimit())
            std::abort();
    });
    line.send(input.mid(1));
    // Escapes only shorten a payload: nothing delivered may exceed what came.
    if (delivered > input.size())
        std::abort();
}
