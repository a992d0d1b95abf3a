/*
 * Keeps a local copy of the centre's subjects, items, routes, graph and presence documents over
 * one WebSocket. Each connection starts with a clone request whose answer fills the models; notify
 * messages then change single subjects and presence documents, and a disconnect empties models
 * until the next clone. Queued commands travel separately: a timer sends one at a time, and its
 * answer is matched by index or given up after a timeout. Pushes and clone requests are written
 * straight to the socket, past that queue.
 */
#include "access/control/accessclient.h"

#include "access/control/presence.h"
#include "access/control/presencemodel.h"
#include "fiscal/tickets/ticketprinter.h"
#include "io/command.h"
#include "net/websocket.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <memory>

AccessClient::AccessClient(QObject *parent)
    : Object(parent)
{
    m_subjects = new SubjectModel(this);
    // The models are lent as the application-wide ones only where none is set yet; the destructor
    // repeats the comparison, so it withdraws only what this client lent.
    if (!SubjectModel::one)
        SubjectModel::one = m_subjects;
    m_items = new ItemModel(this);
    if (!ItemModel::one)
        ItemModel::one = m_items;
    m_routes = new SubjectGraphModel(this);
    m_graph = new SubjectGraphModel(this);
    if (!SubjectGraphModel::one)
        SubjectGraphModel::one = m_graph;

    m_presence = new PresenceModel(this);
    is(QStringLiteral("PresenceModel"), m_presence);
    // Looked up before registering, since afterwards the name would give this client's own model.
    // Unlike the models above, the presence model takes the name even when another one holds it.
    DocumentModel *earlier = DocumentModel::registeredModel(QStringLiteral("presence"));
    if (earlier && earlier != m_presence)
        qWarning() << objectName() << "Model prisustva 'presence' zamijenjen modelom klijenta";
    DocumentModel::registerModel(QStringLiteral("presence"), m_presence);

    m_socket = new WebSocket(this);
    m_socket->setObjectName(QStringLiteral("AccessClientWebSocket"));
    is(QStringLiteral("WebSocket"), m_socket);

    // The reconnect timer repeats, so attempts go on at each interval until `onConnected` stops
    // it. The command timer is single-shot, as it is started anew for each command sent.
    m_reconnectTimer = new QTimer(this);
    m_sendTimer = new QTimer(this);
    m_commandTimer = new QTimer(this);
    m_commandTimer->setSingleShot(true);

    connect(m_socket, &Port::connected, this, &AccessClient::onConnected);
    connect(m_socket, &Port::disconnected, this, &AccessClient::onDisconnected);
    connect(m_socket, &Port::received, this, &AccessClient::read);
    connect(m_reconnectTimer, &QTimer::timeout, this, &AccessClient::connectToHost);
    connect(m_sendTimer, &QTimer::timeout, this, &AccessClient::checkSend);
    connect(m_commandTimer, &QTimer::timeout, this, &AccessClient::commandTimedOut);
    // `checkSend` runs from this tick alone, so at most about ten commands leave per second,
    // however fast the answers come.
    m_sendTimer->start(100);
}

AccessClient::AccessClient()
    : AccessClient(nullptr)
{
}

// The body runs before QObject deletes the child models, so the shared pointers are withdrawn
// while the models they point to still exist.
AccessClient::~AccessClient()
{
    // The application-wide models this client lent go with it.
    if (SubjectModel::one == m_subjects)
        SubjectModel::one = nullptr;
    if (ItemModel::one == m_items)
        ItemModel::one = nullptr;
    if (SubjectGraphModel::one == m_graph)
        SubjectGraphModel::one = nullptr;
    if (DocumentModel::registeredModel(QStringLiteral("presence")) == m_presence)
        DocumentModel::unregisterModel(QStringLiteral("presence"));
}

int AccessClient::reconnectInterval() const
{
    return m_reconnectTimer->interval();
}

bool AccessClient::isReconnecting() const
{
    return m_reconnectTimer->isActive();
}

void AccessClient::start(int timeout)
{
    // Zero ends the retries only; a connection that is already open stays open.
    if (timeout == 0) {
        m_reconnecting = false;
        m_reconnectTimer->stop();
        return;
    }
    m_reconnecting = true;
    m_reconnectTimer->setInterval(timeout);
    m_reconnectTimer->start();
    // The first attempt is made at once, because the timer would fire only after a full interval:
    // with 10000, ten seconds later.
    connectToHost();
}

void AccessClient::start()
{
    start(10000);
}

void AccessClient::connectToHost()
{
    const QString scheme = m_secure ? QStringLiteral("wss://") : QStringLiteral("ws://");
    m_socket->setAddress(scheme + m_host + QLatin1Char(':') + QString::number(m_port) + path());
    m_socket->open();
}

void AccessClient::onConnected()
{
    setIsConnected(true);
    qInfo() << objectName() << "Connected";
    m_reconnectTimer->stop();
    // Needed on every connection, not just the first: `onDisconnected` emptied the models, and
    // notify messages bring only single records. Queued commands wait for the next timer tick, so
    // the clone request is written ahead of them.
    clone();
}

void AccessClient::onDisconnected()
{
    setIsConnected(false);
    qWarning() << objectName() << "Disconnected from " << m_host << m_port;
    clearModel();
    // Uses the interval last given to `start(int)`. After `start(0)` the flag is off and the
    // client stays disconnected.
    if (m_reconnecting)
        m_reconnectTimer->start();
}

QJsonObject AccessClient::jsonObjectInit()
{
    // The index is counted up after use: at 7 this message carries 7 and the next one 8. Clone
    // requests and pushes use up numbers too, so the indexes of successive commands may have gaps.
    return QJsonObject { { QStringLiteral("index"), m_index++ },
                         { QStringLiteral("version"), m_version },
                         { QStringLiteral("user_id"), m_user } };
}

void AccessClient::send(const QJsonObject &message)
{
    write(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void AccessClient::clone()
{
    QJsonObject message = jsonObjectInit();
    message.insert(QStringLiteral("command"), QStringLiteral("clone"));
    send(message);
}

void AccessClient::write(QByteArray data)
{
    m_socket->write(data);
}

void AccessClient::setLocation(int id, Document *d)
{
    if (!d) {
        qCritical() << objectName() << "Dokument za premjestanje nije zadat";
        return;
    }
    QJsonObject message = jsonObjectInit();
    message.insert(QStringLiteral("command"), QStringLiteral("push"));
    message.insert(QStringLiteral("user_id"), m_user);
    // The new location goes into the JSON copy only. The document itself is not changed here; it
    // takes a new location when a presence record for it arrives from the centre.
    QJsonObject presence = d->toJsonObject();
    presence.insert(QStringLiteral("location_id"), id);
    message.insert(QStringLiteral("presence"), presence);
    send(message);
}

void AccessClient::setActiveIcon(QString icon)
{
    // The icon is set inside the last known status and the whole status is sent, so the other
    // values received from the centre go back with it.
    m_status.insert(QStringLiteral("icon"), icon);
    QJsonObject message = jsonObjectInit();
    message.insert(QStringLiteral("command"), QStringLiteral("push"));
    message.insert(QStringLiteral("status"), m_status);
    send(message);
}

void AccessClient::read(QByteArray data)
{
    // Listeners get the raw bytes first, even of a message that is then dropped as too large or
    // cannot be parsed.
    emit received(data);
    if (m_maxMessageSize > 0 && data.size() > m_maxMessageSize) {
        qCritical() << objectName() << "Poruka centra prevelika, odbacena:" << data.size() << "bajtova, granica"
                    << m_maxMessageSize;
        return;
    }
    QJsonParseError error;
    // Text that is not a JSON object gives an empty object here, so it has neither command nor
    // index and ends in the last branch as an error line.
    const QJsonObject message = QJsonDocument::fromJson(data, &error).object();
    qDebug() << objectName() << "JSON parse result:\r\n" << error.errorString();
    const QString command = message.value(QStringLiteral("command")).toString();
    const qint64 version = message.value(QStringLiteral("version")).toVariant().toLongLong();
    qDebug() << objectName() << "Response " << command << version;
    if (message.contains(QStringLiteral("status"))) {
        m_status = message.value(QStringLiteral("status")).toObject();
        emit isConnectedChanged(true);
    }
    // The command is tested before the index, so a clone answer that also carries an index fills
    // the models and is not taken for the answer to a queued command.
    if (command == QLatin1String("clone"))
        applyClone(message);
    else if (command == QLatin1String("notify"))
        applyNotify(message);
    else if (message.contains(QStringLiteral("index")))
        answerCommand(message);
    else
        qCritical() << objectName() << "neobradjena situacija";
}

void AccessClient::applyClone(const QJsonObject &message)
{
    const auto array = [&message](const char *name) { return message.value(QLatin1String(name)).toArray(); };
    // A model is replaced only when its key is in the message; a missing key leaves the model as
    // it is, while an empty array still loads as an empty list.
    if (message.contains(QStringLiteral("subject")))
        m_subjects->loadJson(array("subject"), true);
    if (message.contains(QStringLiteral("presence"))) {
        // Built as presence documents, so that driver, vehicle and trailer stay with them.
        QMap<int, Record *> documents;
        for (const QJsonValue &element : array("presence")) {
            auto *document = new Presence;
            document->loadJsonObject(element.toObject());
            // When an id comes twice, the later element wins and the earlier document is freed.
            // For a new id `value` gives a null pointer, which `delete` ignores.
            delete documents.value(document->id());
            documents.insert(document->id(), document);
        }
        m_presence->setMap(documents);
    }
    if (message.contains(QStringLiteral("item")))
        m_items->loadJson(array("item"), true);
    if (message.contains(QStringLiteral("route")))
        m_routes->loadJson(array("route"), true);
    if (message.contains(QStringLiteral("graph")))
        m_graph->loadJson(array("graph"), true);
    for (const QJsonValue &display : array("display"))
        emit displayUpdated(display.toObject());
    // Set last, so that whoever reacts to `isClonedChanged` finds the models already loaded.
    setIsCloned(true);
}

void AccessClient::applyNotify(const QJsonObject &message)
{
    qDebug() << objectName() << "Update received ";
    applySubjects(message.value(QStringLiteral("subject")).toArray());
    applyPresence(message.value(QStringLiteral("presence")).toArray());
    for (const QJsonValue &display : message.value(QStringLiteral("display")).toArray())
        emit displayUpdated(display.toObject());
}

void AccessClient::applySubjects(const QJsonArray &subjects)
{
    SubjectModel *model = SubjectModel::instance();
    for (const QJsonValue &element : subjects) {
        // Read into a temporary first, because the id is needed to find the held subject. A known
        // subject is refreshed in place, so pointers to it stay valid; only an unknown one is
        // handed over to the model.
        auto incoming = std::make_unique<Subject>();
        incoming->loadJsonObject(element.toObject());
        auto *held = static_cast<Subject *>(model->map.value(incoming->id()));
        if (held) {
            qInfo() << objectName() << "Azuriran subjekat " << *held;
            held->loadJsonObject(incoming->toJsonObject());
            incoming.reset();
            model->replace(held->id(), held);
        } else {
            qInfo() << objectName() << "Kreiran subjekat " << *incoming;
            model->add(incoming.release());
        }
    }
}

void AccessClient::applyPresence(const QJsonArray &presence)
{
    // No setting is no location: a code-less location must not count as one of ours.
    const QString codes = m_presence->editLocations();
    const QStringList jurisdiction = codes.isEmpty() ? QStringList() : codes.split(QLatin1Char(','));
    for (const QJsonValue &element : presence) {
        auto incoming = std::make_unique<Presence>();
        incoming->loadJsonObject(element.toObject());
        const int id = incoming->id();
        Document *examined = m_presence->map.contains(id) ? static_cast<Document *>(m_presence->map.value(id)) : nullptr;
        if (examined) {
            // Compared before the held document is overwritten, as its old location is lost
            // afterwards. With "A,B" as our codes, a move from C to A signals an arrival, while a
            // move from A to B does not.
            if (jurisdiction.contains(incoming->locationCode()) && !jurisdiction.contains(examined->locationCode())) {
                qDebug() << objectName() << "Novi dokument u nadleznosti " << id;
                emit subjectArrived();
            }
            qInfo() << objectName() << "Azuriran dokument " << *examined;
            examined->loadJsonObject(incoming->toJsonObject());
            m_presence->replace(id, examined);
        } else {
            qInfo() << objectName() << "Kreiran dokument " << *incoming;
            examined = incoming.release();
            m_presence->addPresence(examined);
        }
        // Tested on the updated document, so a stay that has just been closed leaves the list. It
        // comes last because `examined` must not be used once the model has removed it.
        if (examined->status() != QLatin1String("open")) {
            qDebug() << objectName() << "Uklonjen dokument " << id;
            m_presence->removePresence(id);
        }
    }
}

void AccessClient::answerCommand(const QJsonObject &message)
{
    if (!currentCommand) {
        qWarning() << objectName() << "stigao odgovor bez komande";
        return;
    }
    const qint64 index = message.value(QStringLiteral("index")).toVariant().toLongLong();
    // The command's `requestHead` holds its index as text. An answer arriving after its command
    // timed out finds either no command or one with another index, and is dropped in both cases.
    if (index != currentCommand->requestHead.toLongLong()) {
        qWarning() << objectName() << "Stigao Odgovor na pogresnu komandu";
        return;
    }
    m_commandTimer->stop();
    Command *answered = currentCommand;
    // The slot is freed and the response filled in before the state changes, so code reacting to
    // `Finished` finds the answer complete and the client ready for another command.
    currentCommand = nullptr;
    answered->responseData = QJsonDocument(message).toJson(QJsonDocument::Indented);
    answered->responseTime = QDateTime::currentDateTime();
    answered->setState(Command::Finished);
}

void AccessClient::checkSend()
{
    // One command is under way at a time, and while disconnected the queue simply waits.
    // `currentCommand` is still null after `nextCommand()` when there is nothing to send.
    if (currentCommand || !m_isConnected)
        return;
    nextCommand();
    if (!currentCommand)
        return;
    currentCommand->sentTime = QDateTime::currentDateTime();
    currentCommand->setState(Command::WaitResponse);
    write(currentCommand->requestData);
    // A timeout of zero or less starts no timer, so the command then waits for its answer without
    // limit.
    if (m_commandTimeout > 0)
        m_commandTimer->start(m_commandTimeout);
}

// An answer that never comes must not hold back the commands queued behind it.
void AccessClient::commandTimedOut()
{
    if (!currentCommand)
        return;
    Command *lost = currentCommand;
    currentCommand = nullptr;
    qCritical() << objectName() << "Komanda bez odgovora, prekinuta nakon" << m_commandTimeout << "ms:" << lost->name()
                << lost->requestHead;
    lost->setState(Command::Error);
}

void AccessClient::clearModel()
{
    m_subjects->clear();
    m_presence->clear();
    m_routes->clear();
    m_items->clear();
}

void AccessClient::printDocument(int id)
{
    if (!m_ticketPrinter) {
        qCritical() << objectName() << "Stampac nije postavljen";
        return;
    }
    auto *document = static_cast<Document *>(m_presence->map.value(id));
    if (!document) {
        qCritical() << objectName() << "Nije pronadjen dokument " << id;
        return;
    }
    // The static lookups answer for any document of the model, a presence one or not.
    const Subject *driver = Presence::driver(document);
    const Subject *trailer = Presence::trailer(document);
    // Driver and trailer may be missing; their fields are then empty strings, so the ticket always
    // has the same keys. The issue date is turned into local time for the print.
    const QJsonObject ticket { { QStringLiteral("number"), document->number() },
                               { QStringLiteral("id"), id },
                               { QStringLiteral("issue_date"), document->issueDate().toLocalTime().toString(Qt::TextDate) },
                               { QStringLiteral("customer"), document->customerName() },
                               { QStringLiteral("driver"), driver ? driver->name() : QString() },
                               { QStringLiteral("vehicle"), Presence::vehicleCode(document) },
                               { QStringLiteral("trailer"), trailer ? trailer->code() : QString() } };
    m_ticketPrinter->printTicket(ticket, QStringLiteral("default"));
}

void AccessClient::setPrinter(QString path)
{
    if (path == m_printer)
        return;
    m_ticketPrinter = qobject_cast<TicketPrinter *>(Object::findObject(path, QStringLiteral("TicketPrinter")));
    // A failed lookup leaves the stored path unchanged and sends no signal, so a new path can be
    // tried again once its printer exists.
    if (!m_ticketPrinter)
        return;
    m_printer = path;
    emit printerChanged(path);
}

void AccessClient::setPort(int port)
{
    if (port == m_port)
        return;
    m_port = port;
    emit portChanged(port);
}

void AccessClient::setHost(QString host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit hostChanged(host);
}

void AccessClient::setUser(int user)
{
    if (user == m_user)
        return;
    m_user = user;
    emit userChanged(user);
}

void AccessClient::setIsConnected(bool isConnected)
{
    if (isConnected == m_isConnected)
        return;
    m_isConnected = isConnected;
    emit isConnectedChanged(isConnected);
}

void AccessClient::setIsCloned(bool isCloned)
{
    if (isCloned == m_isCloned)
        return;
    m_isCloned = isCloned;
    emit isClonedChanged(isCloned);
}

void AccessClient::setSecure(bool secure)
{
    if (secure == m_secure)
        return;
    m_secure = secure;
    emit secureChanged(secure);
}

void AccessClient::setCommandTimeout(int ms)
{
    if (ms == m_commandTimeout)
        return;
    // Applies from the next command sent; a timer already running keeps the time it was started
    // with.
    m_commandTimeout = ms;
    emit commandTimeoutChanged(ms);
}

void AccessClient::setMaxMessageSize(int bytes)
{
    if (bytes == m_maxMessageSize)
        return;
    // Kept here as well as in the port, because `read` compares each message with it; zero or less
    // turns the check in `read` off.
    m_maxMessageSize = bytes;
    // The port refuses an oversize message before unpacking it.
    m_socket->setMaxMessageSize(bytes);
    emit maxMessageSizeChanged(bytes);
}
