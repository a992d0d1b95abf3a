// What a gate or an operator station sends the access centre over its WebSocket server:
// access requests as text frames, and as binary frames that the server unpacks when its
// compression is on. Seeds are the requests of the access tests' exchanges and the
// centre's own access records, as a remote gate forwards them. The first byte picks the
// frame (text, packed, raw) and whether the server unpacks binary frames; the centre
// decides every request it reads and stores the record.
#include "fuzzdriver.h"

#include "accesssite.h"
#include "net/websocketserver.h"
#include "websocketlink.h"

const char *const kFuzzTargetName = "accesscenter";

namespace {
struct Link
{
    Link()
    {
        AccessCenter *center = AccessSite::instance().center();
        center->setAcceptRequests(true);
        server = center->webSocketServer();
        server->setPort(0);
    }
    WebSocketServer *server = nullptr;
    FuzzLink::ClientEnd station;
};


QByteArray compressedFlag(FuzzLink::Frame frame, bool compression)
{
    return QByteArray(1, char(frame + (compression ? FuzzLink::FrameKinds : 0)));
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    const QList<QByteArray> requests {
        R"({"subject_id": 30, "enter_area_id": 10})",
        R"({"subject_id": 30, "enter_area_id": 11, "leave_area_id": 10})",
        R"({"subject_id": 30, "leave_area_id": 10})",
        R"({"subject_id": 31, "enter_area_id": 10})",
        R"({"subject_id": 32, "enter_area_id": 11})",
        R"({"card": {"code": "C-1", "subject_id": 99}, "enter_area_id": 10})",
        R"({"card_code": "C-2"})",
        R"({"subject_id": "30", "card_code": "C-3", "enter_area_id": 10})",
        R"({"card": "C-4", "subject_id": 30, "enter_area_id": 10})",
        R"({"checkpoint": {"id": 20, "enter_area_id": 10, "enabled": false}, "subject_id": 33})",
        R"({"checkpoint_id": 20, "enter_area_id": 10, "leave_area_id": 0, "choice_id": 13, "subject_id": 30})",
        R"({"subject_id": 30, "enter_area_id": 12, "access_time": "2026-12-16T09:59:58.120"})",
        "nije json",
    };
    QList<QByteArray> seeds;
    for (const QByteArray &request : requests) {
        seeds << compressedFlag(FuzzLink::Text, false) + request;
        seeds << compressedFlag(FuzzLink::Compressed, true) + request;
    }
    // Records the centre itself made, as a gate passes them on.
    AccessCenter *center = AccessSite::instance().center();
    for (const QByteArray &request : requests.mid(0, 4)) {
        Access *record = center->accessRequest(QJsonDocument::fromJson(request).object());
        seeds << compressedFlag(FuzzLink::Compressed, true) + record->toJson(QJsonDocument::Compact);
    }
    seeds << compressedFlag(FuzzLink::Raw, true) + qCompress(requests.first()).left(9);
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    Link &l = madeOnce<Link>();
    l.server->setCompression(quint8(input.at(0)) / FuzzLink::FrameKinds % 2);
    if (!l.station.connectTo(QStringLiteral("ws://127.0.0.1:%1/").arg(l.server->serverPort())))
        return;
    l.station.feed(input);
}
