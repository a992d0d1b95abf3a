// What the central access server answers the access synchroniser's POSTs: the remote id of
// a pushed access row, the outcome of an uploaded file, the clone and pull arrays of
// holders, cards and relations, the time. The synchroniser speaks HTTP to it, not a
// WebSocket. Seeds are the central server simulator's answers to each kind of request,
// recorded through the synchroniser itself; the first byte picks the request and the HTTP
// status, the rest is the body a loopback server answers with.
#include "fuzzdriver.h"

#include "accesssite.h"
#include "httppeer.h"
#include "sim/accessserversim.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/accessmodel.h"

#include <QJsonArray>

const char *const kFuzzTargetName = "accesssync";

namespace {
enum Kind { Time, PushAccess, PushFile, Clone, Pull, PushCard, Kinds };
const int kStatuses[] = { 200, 500, 404, 200 };

AccessSync &sync()
{
    static AccessSync *made = [] {
        AccessSync *s = AccessSite::instance().center()->accessSync();
        // The roll calls of its own timer stay out of the way of the requests fed here.
        s->setShortInterval(24 * 3600 * 1000);
        s->setLongInterval(24 * 3600 * 1000);
        s->setRequestTimeout(2000);
        return s;
    }();
    return *made;
}

/// An access row of the site, stored and not yet sent, read back as the roll call reads
/// it (the centre's own record is not kept past the event loop).
Access *row()
{
    static Access *made = [] {
        AccessSite::instance().center()->accessRequest(
            AccessFixture::json(R"({"subject_id": 30, "enter_area_id": 10})"));
        Access *unsent = AccessModel::loadLastUnsent();
        if (!unsent) {
            std::fprintf(stderr, "fuzz accesssync: no unsent access row\n");
            std::exit(2);
        }
        return unsent;
    }();
    return made;
}

Card &card()
{
    static Card made;
    made.setId(5);
    made.setCode(QStringLiteral("00060403"));
    made.setType(QStringLiteral("mifare"));
    made.setSubjectId(30);
    return made;
}

const QJsonObject kFile { { "name", "1700000000_mifare_00060403_13.jpg" }, { "base64", "SlBFRw==" } };

void run(AccessSync &s, int kind)
{
    switch (kind % Kinds) {
    case Time:
        Clock::instance()->setClockSource(Clock::Factory);
        s.getTime();
        Clock::instance()->setClockSource(Clock::NTP);
        break;
    case PushAccess:
        row()->setRemoteId(0);
        s.pushAccess(row());
        break;
    case PushFile:
        s.pushFile(kFile);
        break;
    case Clone:
        s.clone();
        break;
    case Pull:
        s.pull();
        break;
    default:
        s.pushCard(&card());
        break;
    }
}

template<class Map>
QJsonArray rows(const Map &map)
{
    QJsonArray array;
    for (const Record *record : map)
        array.append(record->toJsonObject());
    return array;
}
} // namespace

QList<QByteArray> fuzzSeeds()
{
    AccessSync &s = sync();
    // Read before any event loop runs: the synchroniser's first roll call may push it.
    row();
    AccessServerSim central;
    central.listen();
    const QJsonObject arrays { { "subject", rows(SubjectModel::instance()->map) },
                               { "card", QJsonArray { card().toJsonObject() } },
                               { "subject_graph", rows(SubjectGraphModel::instance()->map) } };
    central.setClone(arrays);
    central.setPull(QJsonObject { { "subject", QJsonArray { arrays.value("subject").toArray().first() } },
                                  { "card", arrays.value("card") } });
    s.setUrl(central.url());
    // The simulator's answer to each request, as the synchroniser read it.
    QList<QByteArray> seeds;
    for (int kind = 0; kind < Kinds; ++kind) {
        // The requests the synchroniser makes for each kind, as it builds them.
        QJsonObject request = s.initRequest();
        if (kind == PushFile)
            request.insert("file", kFile);
        else if (kind == PushAccess)
            request.insert("access", row()->toJsonObject());
        else if (kind != Time)
            request.insert("version", kind == Clone ? 0 : s.version());
        if (kind == PushCard)
            request.insert("card", card().toJsonObject());
        seeds << char(kind) + QJsonDocument(s.post(request)).toJson(QJsonDocument::Indented);
    }
    seeds << char(Kinds + PushAccess) + QByteArray(R"({"error": {"text": "greska"}})");
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    AccessSync &s = sync();
    const int choice = quint8(input.at(0));
    HttpTestServer &server = answerRequests(kStatuses[(choice / Kinds) % 4], input.mid(1));
    s.setUrl(server.url(QStringLiteral("/index.php?r=access/sync")));
    run(s, choice);
}
