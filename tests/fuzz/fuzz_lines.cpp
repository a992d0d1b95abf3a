// The line and JSON message ports: lines cut from a serial line's stream, and JSON
// documents, one per chunk, as the access point's transport hands them over. The first
// byte of an input picks the port.
#include "fuzzdriver.h"
#include "ptyline.h"

#include "io/protocol/jsonsync.h"
#include "io/protocol/newlineprotocol.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

const char *const kFuzzTargetName = "lines";

QList<QByteArray> fuzzSeeds()
{
    QList<QByteArray> seeds;
    seeds << QByteArray("\0first line\r\nsecond\n\n\rthird\r", 28);
    seeds << QByteArray(1, '\0') + QByteArray("k04A1B2C3D4\r\n");
    // What a checkpoint sends: a request, an answer with an error, a clock stamp.
    JSONSync json;
    QByteArray written;
    QObject::connect(&json, &Port::sent, [&](const QByteArray &bytes) { written = bytes; });
    json.writeJSON(QJsonObject{{"request", "access"}, {"card", "04A1B2C3D4"}, {"point", 3}});
    seeds << '\1' + written;
    json.writeJSON(QJsonObject{{"error", QJsonObject{{"text", "Nepoznata kartica"}}}});
    seeds << '\1' + written;
    seeds << QByteArray("\1[1, 2, {\"a\": null}]");
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static PtyLine line;
    if (input.isEmpty())
        return;
    const QByteArray bytes = input.mid(1);
    if (input.at(0) & 1) {
        JSONSync json;
        int objects = 0;
        QObject::connect(&json, &JSONSync::receivedJSON, [&](const QJsonObject &) { ++objects; });
        json.read(bytes);
        // The document, if any, and the closing empty object; nothing else.
        if (objects < 1 || objects > 2)
            std::abort();
        return;
    }
    NewLineProtocol lines;
    QObject::connect(&line.port, &Port::received, &lines, &NewLineProtocol::read);
    QObject::connect(&lines, &Port::received, [&](const QByteArray &l) {
        if (l.isEmpty() || l.contains('\r') || l.contains('\n') || l.size() > lines.receiveLimit())
            std::abort();
    });
    line.send(bytes);
}
