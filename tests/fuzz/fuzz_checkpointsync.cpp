// What a checkpoint answers the terminal's synchroniser over the WebSocket link: its list
// of options, the option it holds, and the decided access record that confirms a posted
// picture. Seeds are the site's own checkpoint's answers, recorded while a synchroniser
// asks it for the options, chooses one and posts a card event with its picture. The
// synchroniser's port connects to a loopback server that plays the checkpoint; the first
// byte picks the frame (text, packed as the checkpoint's port sends, raw).
#include "fuzzdriver.h"

#include "access/control/accesspoint.h"
#include "access/control/checkpointsync.h"
#include "accesssite.h"
#include "io/protocol/jsonsync.h"
#include "net/websocket.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "websocketlink.h"

#include <QFile>

const char *const kFuzzTargetName = "checkpointsync";

namespace {
bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// Ana's mifare card "00AB", which the terminal reads in the seeds' exchange.
void addCard()
{
    if (CardModel::instance()->findCard(QStringLiteral("00AB"), QStringLiteral("mifare")))
        return;
    auto *ana = new Card;
    ana->setId(7);
    ana->setCode(QStringLiteral("00AB"));
    ana->setType(QStringLiteral("mifare"));
    ana->setSubjectId(30);
    CardModel::instance()->add(ana, false);
}

struct Terminal
{
    Terminal()
        : device(nullptr)
    {
        AccessSite::instance();
        checkpoint.listen();
        port.setReconnectInterval(50);
        port.setAddress(checkpoint.url(QStringLiteral("/gate/json")));
        json.setAgent(&port);
        device.port()->setAgent(&port);
        QObject::connect(&device, &CheckpointSync::sent, &json, &JSONSync::writeJSON);
        QObject::connect(&json, &JSONSync::receivedJSON, &device, &CheckpointSync::read);
        port.open();
    }
    FuzzLink::ServerEnd checkpoint;
    WebSocket port;
    JSONSync json;
    CheckpointSync device;
};

} // namespace

QList<QByteArray> fuzzSeeds()
{
    AccessSite::instance();
    addCard();
    // The site's checkpoint 20 and a synchroniser back to back, as the access tests run them.
    AccessPoint point;
    point.setCheckpointId(20);
    CheckpointSync device(nullptr);
    JSONSync link;
    QList<QByteArray> answers;
    QObject::connect(&device, &CheckpointSync::sent, &link, &JSONSync::writeJSON);
    QObject::connect(&link, &Port::sent, point.jsonSync(), &JSONSync::read);
    QObject::connect(point.jsonSync(), &Port::sent, &link, [&](const QByteArray &data) {
        answers << data;
        link.read(data);
    }, Qt::QueuedConnection);
    QObject::connect(&link, &JSONSync::receivedJSON, &device, &CheckpointSync::read);
    emit device.port()->connected();
    Fuzz::pumpUntil([&] { return !answers.isEmpty(); });
    device.setOptionIndex(1);
    Fuzz::pumpUntil([&] { return answers.size() >= 2; });
    QString name;
    QObject::connect(&device, &CheckpointSync::accessRequested, [&name](const QString &requested) { name = requested; });
    device.onCardRequest(QStringLiteral("00AB"));
    const QString picture = name + QStringLiteral(".jpg");
    if (!name.isEmpty() && writeFile(picture, "JPEG"))
        device.captureEvent(picture);
    Fuzz::pumpUntil([&] { return answers.size() >= 3; });
    Fuzz::pumpUntil([] { return false; }, 100);
    QFile::remove(picture);

    QList<QByteArray> seeds;
    for (const QByteArray &answer : qAsConst(answers))
        seeds << FuzzLink::seed(FuzzLink::Compressed, answer);
    seeds << FuzzLink::seed(FuzzLink::Text, answers.value(0));
    seeds << FuzzLink::seed(FuzzLink::Raw, qCompress(answers.value(0)));
    seeds << FuzzLink::seed(FuzzLink::Compressed, R"({"access": {"id": 9, "filename": "1781600400.mifare.00AB.13.jpg",
                                                                "granted": 1}})");
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    Terminal &t = madeOnce<Terminal>();
    // A message that ended the link is followed by the port's own reconnect.
    if (!t.checkpoint.waitForClient(3000))
        return;
    t.checkpoint.feed(input);
}
