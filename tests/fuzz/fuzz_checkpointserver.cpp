// What an NFC terminal sends the checkpoint it is routed to on the installation's
// WebSocket server: the chosen option, card codes (raw UIDs turned into Wiegand frames, or
// typed codes used as they are) and captured pictures. Seeds are the terminal simulator's
// own messages, recorded as they leave it; the terminal end here is a loopback client on
// the checkpoint's path, and the first byte picks the frame (text, packed as the terminal
// sends, raw). Each code is decided by the site's access centre and stored. Every input
// also goes, as the first message of a connection, to a second checkpoint that asks for a
// token; denials in a row are held for no time, so held answers come out within the input.
#include "fuzzdriver.h"

#include "access/control/checkpointserver.h"
#include "accesssite.h"
#include "httppeer.h"
#include "net/websocket.h"
#include "net/websocketserver.h"
#include "sim/nfcterminalsim.h"
#include "websocketlink.h"

const char *const kFuzzTargetName = "checkpointserver";

namespace {
const QString kTerminalPath = QStringLiteral("/gate/nfc");
const QString kTokenPath = QStringLiteral("/gate/nfc-token");
const QString kToken = QStringLiteral("fuzz-token");

struct Gate
{
    Gate()
    {
        // Captures go on to the central server through the centre's synchroniser; this one
        // takes every upload.
        AccessSite::instance().center()->accessSync()->setUrl(
            answerRequests(200, R"({"access": {"remote_id": 1}, "file": {"success": true}})").url(QStringLiteral("/sync")));
        Object::registerObject(kTerminalPath, &port);
        Object::registerObject(kTokenPath, &tokenPort);
        sockets.wait(kTerminalPath);
        sockets.wait(kTokenPath);
        sockets.setPort(0);
        checkpoint.setCheckpointId(20);
        checkpoint.setMaxDenyDelay(0);
        checkpoint.setPort(kTerminalPath);
        tokenCheckpoint.setCheckpointId(20);
        tokenCheckpoint.setToken(kToken);
        tokenCheckpoint.setPort(kTokenPath);
        Object::objectMap.remove(kTerminalPath);
        Object::objectMap.remove(kTokenPath);
    }
    QString url(const QString &path = kTerminalPath) const
    {
        return QStringLiteral("ws://127.0.0.1:%1%2").arg(sockets.serverPort()).arg(path);
    }
    WebSocket port;
    WebSocket tokenPort;
    WebSocketServer sockets;
    CheckpointServer checkpoint;
    CheckpointServer tokenCheckpoint;
    FuzzLink::ClientEnd terminal;
};

} // namespace

QList<QByteArray> fuzzSeeds()
{
    // The simulator's messages as they reach a server: binary, qCompress form.
    FuzzLink::ServerEnd recorder;
    recorder.listen();
    NfcTerminalSim terminal;
    QList<QByteArray> seeds;
    if (!terminal.connectTo(recorder.url(kTerminalPath)))
        return seeds;
    recorder.waitForClient();
    terminal.sendOption(13);
    terminal.sendCode(QStringLiteral("01020304"));
    terminal.sendCode(QStringLiteral("00060403"), true);
    terminal.send(QJsonObject { { QStringLiteral("option"), 11 }, { QStringLiteral("code"), QStringLiteral("0A0B0C") } });
    terminal.sendCapture(QStringLiteral("1700000000_mifare_00060403_13.jpg"), "JPEG");
    terminal.sendRaw("{\"code\": ");
    terminal.send(QJsonObject { { QStringLiteral("token"), kToken } });
    Fuzz::pumpUntil([&] { return recorder.received.size() >= 7; });
    for (const QByteArray &message : qAsConst(recorder.received))
        seeds << FuzzLink::seed(FuzzLink::Compressed, message);
    seeds << FuzzLink::seed(FuzzLink::Text, recorder.received.value(1));
    seeds << FuzzLink::seed(FuzzLink::Raw, qCompress(recorder.received.value(0)));
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    Gate &g = madeOnce<Gate>();
    // A message that ended the link: the terminal comes back, as a real one does.
    if (!g.terminal.connectTo(g.url()))
        return;
    g.terminal.feed(input);
    // The token checkpoint sees each input as a connection's first message.
    FuzzLink::ClientEnd first;
    if (first.connectTo(g.url(kTokenPath)))
        first.feed(input);
}
