// What the access centre sends an operator station's client over its WebSocket: the clone
// answer with the site's holders, stays, routes and displays, notify messages with status,
// holders and stays, and answers to queued commands. Seeds are the notify messages the
// site's own access centre sends a station when it decides passages and changes its
// icon, a clone answer made of the same site, and command answers. The client connects to
// a loopback server that plays the centre; the first byte picks the frame (text, packed as
// the centre sends, raw).
#include "fuzzdriver.h"

#include "access/control/accessclient.h"
#include "access/control/presencemodel.h"
#include "accesssite.h"
#include "net/websocketserver.h"
#include "websocketlink.h"

#include <QJsonArray>

const char *const kFuzzTargetName = "accessclient";

namespace {
struct Station
{
    Station()
    {
        AccessSite::instance();
        centre.listen();
        client.setObjectName(QStringLiteral("Stanica"));
        client.presenceModel()->setEditLocations(QStringLiteral("Z2"));
        client.setPort(centre.port());
        client.setUser(7);
        client.start(50);
    }
    FuzzLink::ServerEnd centre;
    AccessClient client;
};


/// What the site's access centre sends a station that follows it.
QList<QByteArray> recordedNotifies()
{
    AccessCenter *center = AccessSite::instance().center();
    WebSocketServer *server = center->webSocketServer();
    server->setCompression(true);
    server->setPort(0);
    FuzzLink::ClientEnd follower;
    if (!follower.connectTo(QStringLiteral("ws://127.0.0.1:%1/").arg(server->serverPort())))
        return {};
    Fuzz::pumpUntil([&] { return server->socketCount() == 1; });
    const auto wait = [&](int count) { Fuzz::pumpUntil([&] { return follower.received.size() >= count; }, 2000); };
    center->setActiveIcon(QStringLiteral("alarm"));
    wait(1);
    center->accessRequest(AccessFixture::json(R"({"subject_id": 30, "enter_area_id": 10})"));
    wait(2);
    center->accessRequest(AccessFixture::json(R"({"subject_id": 30, "enter_area_id": 11, "leave_area_id": 10})"));
    wait(3);
    center->accessRequest(AccessFixture::json(R"({"subject_id": 30, "leave_area_id": 11})"));
    wait(4);
    center->setActiveIcon(QStringLiteral("ok"));
    wait(5);
    follower.socket().close();
    Fuzz::pumpUntil([&] { return server->socketCount() == 0; });
    return follower.received;
}

QJsonObject cloneAnswer(const QList<QByteArray> &notifies)
{
    QJsonArray subjects;
    for (const int id : { 10, 11, 12, 30, 31 }) {
        if (const Record *subject = SubjectModel::instance()->map.value(id))
            subjects.append(subject->toJsonObject());
    }
    subjects.append(QJsonObject { { "id", 60 }, { "code", "X" } });
    QJsonArray presence;
    for (const QByteArray &notify : notifies) {
        for (const QJsonValue &stay : QJsonDocument::fromJson(notify).object().value("presence").toArray())
            presence.append(stay);
    }
    return QJsonObject {
        { "command", "clone" },
        { "subject", subjects },
        { "presence", presence },
        { "route", QJsonArray { QJsonObject { { "id", 70 }, { "layer", "route" }, { "parent_id", 10 }, { "child_id", 11 } } } },
        { "graph", QJsonArray { QJsonObject { { "id", 71 }, { "layer", "access" }, { "parent_id", 11 }, { "child_id", 30 } } } },
        { "display", QJsonArray { QJsonObject { { "code", "D1" }, { "text", "SLOBODNO" }, { "connected", true } } } },
        { "status", QJsonObject { { "text", "Rad" }, { "icon", "green" }, { "color", "green" } } },
    };
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    const QList<QByteArray> notifies = recordedNotifies();
    QList<QByteArray> messages = notifies;
    messages << QJsonDocument(cloneAnswer(notifies)).toJson(QJsonDocument::Indented);
    messages << R"({"index": 0, "answer": true})" << R"({"index": "3", "lamp": "on"})";
    QList<QByteArray> seeds;
    for (const QByteArray &message : messages)
        seeds << FuzzLink::seed(FuzzLink::Compressed, message);
    seeds << FuzzLink::seed(FuzzLink::Text, messages.last());
    seeds << FuzzLink::seed(FuzzLink::Raw, qCompress(messages.first()));
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    Station &s = madeOnce<Station>();
    // A message that ended the link is followed by the client's own reconnect.
    if (!s.centre.waitForClient(3000))
        return;
    s.centre.feed(input);
}
