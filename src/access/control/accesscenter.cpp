#include "access/control/accesscenter.h"

#include "access/control/accesssync.h"
#include "access/control/presence.h"
#include "access/control/presencemodel.h"
#include "core/activemask.h"
#include "core/clock.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/subjectgraph.h"
#include "io/devices/pidisplay.h"
#include "net/websocketserver.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/access.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/documentfactory.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

AccessCenter *AccessCenter::s_instance = nullptr;

namespace {
/// Every centre in being. Access rows are written on pool threads, which walk the list
/// (forgetLastGranted) while the GUI thread makes and destroys centres: the lock is held
/// for the whole walk, and a centre leaves the list first thing in its destructor, so a
/// walk never reaches a centre whose destructor has begun.
QMutex s_centresLock;
QList<AccessCenter *> s_centres;

const QString kOpen = QStringLiteral("open");

/// Debug lines of the decision are built only when they are written: a gate decides
/// many requests a second at a busy hour.
bool debugging()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

/// An id member: a JSON number, anything else counts as 0 (and is logged).
int idOf(const QJsonObject &object, const QString &key, const QString &who)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble()) {
        qWarning() << who << "Clan" << key << "nije broj, uzima se 0:" << value;
        return 0;
    }
    return value.toInt();
}

QString textOf(const QJsonObject &object, const QString &key)
{
    return object.value(key).toString();
}

/// The "checkpoint" or "card" member as an object; another type is logged and read as
/// an empty one.
QJsonObject objectOf(const QJsonObject &request, const QString &key, const QString &who)
{
    const QJsonValue value = request.value(key);
    if (!value.isObject())
        qWarning() << who << "Clan" << key << "nije objekat, zanemaren:" << value;
    return value.toObject();
}
} // namespace

struct AccessCenter::Request
{
    QDateTime now;
    bool enabled = true;
    int requestedArea = 0;
    int holder = 0;
    QDateTime time;
};

AccessCenter::AccessCenter(QObject *parent)
    : Object(parent)
{
    setObjectName(QStringLiteral("AccessCenter"));
    m_server = new WebSocketServer(this);
    is(QStringLiteral("WebSocketServer"), m_server);
    connect(m_server, &WebSocketServer::received, this, &AccessCenter::read);

    m_subjects = SubjectModel::instance();
    m_items = ItemModel::instance();
    qDebug() << objectName() << "Loading models...";
    SubjectGraphModel::instance();
    m_routes = new SubjectGraphModel(this);
    m_routes->loadTable(QStringLiteral("route"));

    m_presence = new PresenceModel(this);
    loadPresence();
    // Indexed while loading, not at the first request.
    indexGraph();

    m_status.insert(QStringLiteral("text"),
                    QStringLiteral("Početak rada \n") + SystemClock::now().toString(QStringLiteral("HH:mm:ss")));
    m_status.insert(QStringLiteral("color"), QStringLiteral("green"));

    DocumentModel *earlier = DocumentModel::registeredModel(QStringLiteral("presence"));
    if (earlier && earlier != m_presence)
        qWarning() << objectName() << "Model prisustva 'presence' zamijenjen modelom centra";
    DocumentModel::registerModel(QStringLiteral("presence"), m_presence);

    // Every roll call looks for the oldest unsent row.
    AccessModel::ensureUnsentIndex();
    m_sync = new AccessSync(this);
    is(QStringLiteral("AccessSync"), m_sync);
    s_instance = this;
    // The access rows know no centre: they tell whoever set this, and every centre sets the
    // same function, which walks all of them.
    Access::setGrantedChanged(&AccessCenter::forgetLastGranted);
    {
        QMutexLocker locker(&s_centresLock);
        s_centres.append(this);
    }
    // The configuration sets the store after the centre is made.
    QTimer::singleShot(0, this, &AccessCenter::checkStore);
}

void AccessCenter::forgetLastGranted(int holder)
{
    QMutexLocker locker(&s_centresLock);
    for (AccessCenter *centre : qAsConst(s_centres)) {
        // A row written on another thread reaches the centre through its event loop: the
        // remembered areas are the centre's thread's alone. Posted while the centre is in
        // the list, the call is dropped with the centre if it goes before running.
        if (centre->thread() == QThread::currentThread())
            centre->m_lastGranted.remove(holder);
        else
            QMetaObject::invokeMethod(centre, [centre, holder] { centre->m_lastGranted.remove(holder); },
                                      Qt::QueuedConnection);
    }
}

int AccessCenter::lastGrantedArea(int holder, bool *found)
{
    const auto known = m_lastGranted.constFind(holder);
    if (known != m_lastGranted.constEnd()) {
        *found = known->found;
        return known->area;
    }
    const int area = AccessModel::lastGrantedArea(holder, found);
    m_lastGranted.insert(holder, { *found, area });
    return area;
}

void AccessCenter::rememberLastGrantedAreas()
{
    m_lastGranted.clear();
    QVector<int> holders;
    holders.reserve(m_presence->rows.size());
    for (Record *record : qAsConst(m_presence->rows)) {
        const int holder = static_cast<Document *>(record)->customerId();
        if (holder != 0)
            holders.append(holder);
    }
    // The ids are integers of the program's own; a few hundred per statement.
    constexpr int chunk = 500;
    QSqlDatabase db = Baza::instance()->threadConnection();
    for (int first = 0; first < holders.size(); first += chunk) {
        QStringList ids;
        for (int i = first; i < qMin(first + chunk, holders.size()); ++i)
            ids << QString::number(holders.at(i));
        SqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT a.subject_id, a.enter_area_id FROM access a INNER JOIN "
                                       "(SELECT subject_id, MAX(id) AS id FROM access WHERE granted <> 0 AND "
                                       "subject_id IN (%1) GROUP BY subject_id) last_granted "
                                       "ON last_granted.id = a.id")
                            .arg(ids.join(QLatin1Char(','))))) {
            qWarning() << objectName() << "Posljednje odobrene zone nisu ucitane:" << query.lastError().text();
            continue;
        }
        for (const QString &id : qAsConst(ids))
            m_lastGranted.insert(id.toInt(), {});
        while (query.next())
            m_lastGranted.insert(query.value(0).toInt(), { true, query.value(1).toInt() });
    }
}

AccessCenter::~AccessCenter()
{
    {
        QMutexLocker locker(&s_centresLock);
        s_centres.removeOne(this);
    }
    if (DocumentModel::registeredModel(QStringLiteral("presence")) == m_presence)
        DocumentModel::unregisterModel(QStringLiteral("presence"));
    if (s_instance == this)
        s_instance = nullptr;
}

AccessCenter *AccessCenter::instance()
{
    if (!s_instance) {
        s_instance = new AccessCenter;
        s_instance->load();
    }
    return s_instance;
}

void AccessCenter::loadPresence()
{
    m_presence->load(QStringLiteral("(type_id = %1)").arg(m_presenceTypeId));
    m_daySequences.clear();
    for (Record *record : qAsConst(m_presence->rows)) {
        auto *document = static_cast<Document *>(record);
        const QDateTime receipt = document->receiptDate();
        const QString day = receipt.isValid() ? receipt.toString(QStringLiteral("yyyy-MM-dd")) : QString();
        m_daySequences[day] = qMax(m_daySequences.value(day), document->number());
    }
    qDebug() << objectName() << "Ucitane sekvence " << m_daySequences;
    rememberLastGrantedAreas();
}

void AccessCenter::load()
{
}

void AccessCenter::setVersion(int version)
{
    if (version == m_version)
        return;
    m_version = version;
    emit versionChanged(version);
}

void AccessCenter::setPresenceTypeId(int presenceTypeId)
{
    if (presenceTypeId == m_presenceTypeId)
        return;
    m_presenceTypeId = presenceTypeId;
    // The open stays of the configured type are the ones present.
    loadPresence();
    emit presenceTypeIdChanged(presenceTypeId);
}

void AccessCenter::setAcceptRequests(bool acceptRequests)
{
    if (acceptRequests == m_acceptRequests)
        return;
    m_acceptRequests = acceptRequests;
    emit acceptRequestsChanged(acceptRequests);
}

void AccessCenter::setMaxImageSize(int maxImageSize)
{
    if (maxImageSize == m_maxImageSize)
        return;
    m_maxImageSize = maxImageSize;
    emit maxImageSizeChanged(maxImageSize);
}

void AccessCenter::setDisplay(QString code, QString path)
{
    auto *display = qobject_cast<PiDisplay *>(Object::findObject(path, QStringLiteral("PiDisplay")));
    if (!display)
        return;
    m_displays.insert(code, display);
    connect(display, &PiDisplay::textChanged, this, &AccessCenter::displayUpdated);
    connect(display, &PiDisplay::connectedChanged, this, &AccessCenter::displayUpdated);
}

void AccessCenter::clearPresence()
{
    m_presence->clear();
}

void AccessCenter::read(const QByteArray &data, QWebSocket *socket)
{
    if (!m_acceptRequests) {
        qWarning() << objectName() << "Zahtjev preko WebSocket-a odbacen (acceptRequests je iskljucen), posiljalac"
                   << (socket ? socket->peerAddress().toString() : QString()) << data.left(200);
        return;
    }
    process(data);
    qWarning() << objectName() << "return to all";
}

QByteArray AccessCenter::process(const QByteArray &data)
{
    qCritical() << (sender() ? sender()->objectName() : QString()) << "Funkcija napustena..." << PeerExcerpt::of(data);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    qDebug() << objectName() << "JSON parse result:\r\n" << error.errorString();
    if (!document.isObject())
        qWarning() << objectName() << "Zahtjev nije JSON objekat, odlucuje se kao prazan zahtjev";
    Access *record = accessRequest(document.object());
    return record->toJson(QJsonDocument::Compact);
}

void AccessCenter::displayUpdated()
{
    if (auto *display = qobject_cast<PiDisplay *>(sender()))
        m_displayQueue.append(display);
    notify();
}

void AccessCenter::setActiveIcon(QString icon)
{
    m_status.insert(QStringLiteral("icon"), icon);
    m_pending.insert(QStringLiteral("status"), m_status);
    notify();
}

QJsonObject AccessCenter::jsonRequest(QJsonObject)
{
    return QJsonObject();
}

void AccessCenter::notify()
{
    m_notifyQueued = false;
    QJsonArray subjects;
    while (!m_subjectQueue.isEmpty())
        subjects.append(m_subjectQueue.takeFirst()->toJsonObject());
    if (!subjects.isEmpty())
        m_pending.insert(QStringLiteral("subject"), subjects);

    QJsonArray presence;
    while (!m_presenceQueue.isEmpty()) {
        Document *document = m_presenceQueue.takeFirst();
        if (!document)
            continue;
        presence.append(document->toJsonObject());
        // A stay that ended leaves the list of who is present.
        if (document->status() != kOpen)
            m_presence->removePresence(document->id());
    }
    if (!presence.isEmpty())
        m_pending.insert(QStringLiteral("presence"), presence);

    QJsonArray displays;
    while (!m_displayQueue.isEmpty()) {
        PiDisplay *display = m_displayQueue.takeFirst();
        if (!display)
            continue;
        const QString code = m_displays.key(display);
        if (code.isNull() && !m_displays.values().contains(display)) {
            qCritical() << objectName() << "Nije pronadjena sifra za " << display->property("path");
            continue;
        }
        displays.append(QJsonObject { { QStringLiteral("code"), code },
                                      { QStringLiteral("text"), display->text() },
                                      { QStringLiteral("connected"), display->connected() } });
    }
    if (!displays.isEmpty())
        m_pending.insert(QStringLiteral("display"), displays);

    if (m_pending.isEmpty())
        return;
    QJsonObject message { { QStringLiteral("command"), QStringLiteral("notify") },
                          { QStringLiteral("status"), m_status } };
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        message.insert(it.key(), it.value());
    m_pending.clear();
    m_server->write(QJsonDocument(message).toJson(QJsonDocument::Indented));
}

void AccessCenter::queuePresence(Document *document)
{
    if (!m_presenceQueue.contains(document))
        m_presenceQueue.append(document);
    if (m_notifyQueued)
        return;
    // On the next turn of the event loop: a closed document leaves the model only after
    // whoever asked for the decision is done with its record.
    m_notifyQueued = true;
    QMetaObject::invokeMethod(this, &AccessCenter::notify, Qt::QueuedConnection);
}

int AccessCenter::nextSequence()
{
    const QString today = SystemClock::now().date().toString(QStringLiteral("yyyy-MM-dd"));
    int n = 1;
    if (m_daySequences.contains(today))
        n = m_daySequences.value(today) + 1;
    else
        m_daySequences.clear();
    auto taken = [this](int number) {
        for (Record *record : qAsConst(m_presence->rows)) {
            if (static_cast<Document *>(record)->number() == number)
                return true;
        }
        return false;
    };
    while (taken(n)) {
        qWarning() << objectName() << n << " se ne moze iskoristiti jer postoji stariji nedovrsen zapis sa istim brojem";
        ++n;
    }
    m_daySequences.insert(today, n);
    return n;
}

// ---- The decision ------------------------------------------------------------------

AccessCenter::Request AccessCenter::readRequest(const QJsonObject &json, Access *record)
{
    Request request;
    request.now = SystemClock::now();
    int checkpointId = 0;
    int enterAreaId = 0;
    int leaveAreaId = 0;
    if (json.contains(QStringLiteral("checkpoint"))) {
        const QJsonObject checkpoint = objectOf(json, QStringLiteral("checkpoint"), objectName());
        checkpointId = idOf(checkpoint, QStringLiteral("id"), objectName());
        enterAreaId = idOf(checkpoint, QStringLiteral("enter_area_id"), objectName());
        leaveAreaId = idOf(checkpoint, QStringLiteral("leave_area_id"), objectName());
        request.enabled = checkpoint.value(QStringLiteral("enabled")).toBool(false);
    }
    if (json.contains(QStringLiteral("checkpoint_id")))
        checkpointId = idOf(json, QStringLiteral("checkpoint_id"), objectName());
    if (json.contains(QStringLiteral("enter_area_id")))
        enterAreaId = idOf(json, QStringLiteral("enter_area_id"), objectName());
    if (json.contains(QStringLiteral("leave_area_id")))
        leaveAreaId = idOf(json, QStringLiteral("leave_area_id"), objectName());
    const int choice = idOf(json, QStringLiteral("choice_id"), objectName());
    record->setEnterAreaId(enterAreaId);
    record->setLeaveAreaId(leaveAreaId);
    record->setCheckpointId(checkpointId);
    request.requestedArea = enterAreaId;

    if (choice != 0) {
        record->setChoiceId(choice);
        SubjectGraph relation;
        relation.dbSelect(choice);
        if (relation.saveState() == Record::New)
            qCritical() << objectName() << "Izbor " << choice << " nije pronađen u relacijama";
        else
            record->setEnterAreaId(relation.parentId());
    }

    const QDateTime now = request.now;
    if (json.contains(QStringLiteral("access_time"))) {
        const QString text = json.value(QStringLiteral("access_time")).toString();
        request.time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!request.time.isValid())
            qWarning() << objectName() << "Neispravno vrijeme pristupa, uzima se vrijeme centra:"
                       << json.value(QStringLiteral("access_time"));
    }
    if (!request.time.isValid()) {
        // The row needs a time: an unreadable one would save NULL and lose the row.
        request.time = now;
        record->setClockSource(Clock::instance()->clockSource());
    }
    record->setAccessTime(request.time);

    QJsonObject card;
    if (json.contains(QStringLiteral("card"))) {
        card = objectOf(json, QStringLiteral("card"), objectName());
        record->setCardId(idOf(card, QStringLiteral("id"), objectName()));
        record->setCardType(textOf(card, QStringLiteral("type")));
        record->setCardCode(textOf(card, QStringLiteral("code")));
        request.holder = idOf(card, QStringLiteral("subject_id"), objectName());
    } else {
        record->setCardId(idOf(json, QStringLiteral("card_id"), objectName()));
        record->setCardType(textOf(json, QStringLiteral("card_type")));
        record->setCardCode(textOf(json, QStringLiteral("card_code")));
    }
    if (json.contains(QStringLiteral("subject_id")))
        request.holder = idOf(json, QStringLiteral("subject_id"), objectName());
    return request;
}

int AccessCenter::requirements(const Subject *subject, const Request &request)
{
    // The last granted area only matters to a holder inside: nobody else is asked for it.
    const bool present = m_presence->customerPresence(request.holder) != nullptr;
    bool granted = false;
    const int lastArea = present ? lastGrantedArea(request.holder, &granted) : -1;
    if (granted && lastArea == request.requestedArea)
        return request.enabled ? 1 : 3;
    if (!present && debugging())
        qDebug() << objectName() << subject->name() + QStringLiteral(" Nema prethodni dokument, oznaceno da nije ponavljanje");
    int result = request.enabled ? 0 : 2;
    const Relations &capacity = byChild(QStringLiteral("capacity"), request.requestedArea);
    if (!capacity.isEmpty() && capacity.first()->weight() > 0) {
        const int places = capacity.first()->weight();
        const int free = places - m_presence->occupied(request.requestedArea);
        if (debugging())
            qDebug() << objectName() << "Zona ima ogranicen broj mjesta " << places << ", slobodno " << free;
        if (free < 1)
            result |= 4;
    }
    return result;
}

Access *AccessCenter::accessRequest(QJsonObject json)
{
    QElapsedTimer deciding;
    deciding.start();
    auto *record = new Access;
    const Request request = readRequest(json, record);

    const Subject *subject =
        request.holder != 0 ? static_cast<const Subject *>(m_subjects->map.value(request.holder)) : nullptr;
    if (!subject) {
        record->setGranted(false);
        record->setMessage(QStringLiteral("Nepoznat subjekat, pristup nije dozvoljen. Kartica: ")
                           + record->value(QStringLiteral("card_code")).toString());
    } else {
        record->setSubjectId(request.holder);
        if (subject->status() != QLatin1String("active")) {
            record->setGranted(false);
            record->setMessage(subject->name()
                               + QStringLiteral(" nije aktivan, pristup nije dozvoljen //TODO provjeriti na serveru ako moze"));
        } else {
            record->insert(QStringLiteral("requirements"), requirements(subject, request));
            const qint64 age = request.time.msecsTo(request.now);
            if (age > 10000) {
                record->setGranted(false);
                record->setMessage(subject->name()
                                   + QStringLiteral(" Moguca razlika u satu ili stariji dogadjaj, pristup nije dozvoljen"));
            } else {
                checkAccess(record);
            }
        }
    }

    m_decisionNsecs = deciding.nsecsElapsed();
    if (record->granted()) {
        recordGranted(record, subject);
    } else {
        recordDenied(record, json);
        // Nobody holds a denied record: it goes once the caller is done with it.
        QMetaObject::invokeMethod(this, [record] { delete record; }, Qt::QueuedConnection);
    }
    m_sync->syncNow();
    return record;
}

void AccessCenter::recordDenied(Access *record, const QJsonObject &request)
{
    record->dbSave();
    if (request.contains(QStringLiteral("image")))
        storeImage(record->id(), request.value(QStringLiteral("image")));
}

void AccessCenter::storeImage(int accessId, const QJsonValue &image)
{
    if (!image.isString()) {
        qWarning() << objectName() << "Slika pristupa nije tekst (Base64), nije sacuvana";
        return;
    }
    const QByteArray encoded = image.toString().toUtf8();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        qWarning() << objectName() << "Slika pristupa nije ispravan Base64, nije sacuvana";
        return;
    }
    if (decoded.decoded.size() > m_maxImageSize) {
        qWarning() << objectName() << "Slika pristupa je veca od" << m_maxImageSize << "bajtova, nije sacuvana:"
                   << decoded.decoded.size();
        return;
    }
    if (accessId == 0) {
        qWarning() << objectName() << "Zapis pristupa nije sacuvan, slika nema ime";
        return;
    }
    QDir dir(QStringLiteral("./image/access"));
    if (!dir.exists()) {
        const bool made = dir.mkpath(QStringLiteral("."));
        if (debugging())
            qDebug() << objectName() << "Create image access dir " << dir.absolutePath() << (made ? "true" : "false");
    }
    const QString path = dir.absolutePath() + QLatin1Char('/') + QString::number(accessId) + QStringLiteral(".jpg");
    QFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (debugging())
        qDebug() << objectName() << "Open file " << path << (opened ? "true" : "false");
    if (!opened)
        return;
    const qint64 written = file.write(decoded.decoded);
    if (debugging())
        qDebug() << objectName() << path << "write data" << written;
    file.close();
}

namespace {
/// The POS engine's store when the installation has an engine: it is the document
/// factory, read through its property so this module needs no engine.
int posEngineStoreId()
{
    const auto *engine = dynamic_cast<const QObject *>(DocumentFactory::one);
    if (!engine || engine->metaObject()->indexOfProperty("storeId") < 0)
        return 0;
    return engine->property("storeId").toInt();
}
} // namespace

int AccessCenter::presenceStoreId()
{
    const int configured = s_instance ? s_instance->m_storeId : 0;
    const int store = configured > 0 ? configured : posEngineStoreId();
    return store > 0 && SubjectModel::instance()->map.contains(store) ? store : 0;
}

void AccessCenter::setStoreId(int storeId)
{
    if (storeId == m_storeId)
        return;
    m_storeId = storeId;
    emit storeIdChanged(storeId);
}

void AccessCenter::checkStore()
{
    if (s_instance != this)
        return;
    checkPresenceType();
    if (presenceStoreId() > 0)
        return;
    qCritical().noquote() << objectName()
            + QStringLiteral(" Nije podesen magacin dokumenata prisustva (storeId %1), dokumenti prisustva se "
                             "zatvaraju bez broja")
                  .arg(m_storeId > 0 ? m_storeId : posEngineStoreId());
}

void AccessCenter::checkPresenceType()
{
    // Stays are loaded back by their type: a type that is not a stay's (the point-of-sale
    // scenarios' 6 is their item list) would mix their documents and stays in both directions.
    const auto *type = static_cast<const DocumentType *>(DocumentTypeModel::instance()->map.value(m_presenceTypeId));
    if (type && type->type() == QLatin1String("access"))
        return;
    qCritical().noquote() << objectName()
            + QStringLiteral(" Tip dokumenta prisustva (presenceTypeId %1) nije tip \"access\"%2: dokumenti prisustva "
                             "se mijesaju sa drugim dokumentima")
                  .arg(m_presenceTypeId)
                  .arg(type ? QStringLiteral(" nego \"%1\"").arg(type->type()) : QStringLiteral(", ne postoji"));
}

void AccessCenter::closePresence(Document *document)
{
    document->setStatus(QStringLiteral("ok"));
    const int store = presenceStoreId();
    if (!store)
        return;
    // A stay opened before a store was set has none yet.
    if (document->supplierId() <= 0)
        document->setSupplierId(store);
    document->generateDocumentNumber();
}

void AccessCenter::initPresence(Document *document)
{
    // The installation's defaults first, the stay's own after.
    document->init();
    if (const int store = presenceStoreId())
        document->setSupplierId(store);
    document->insert(QStringLiteral("type_id"), s_instance ? s_instance->presenceTypeId() : 6);
    document->setStatus(kOpen);
    // The open stays are reloaded at start by type and by this installation's active mask.
    document->setActive(ActiveMask::value());
}

Document *AccessCenter::newPresence(Access *record, const Subject *subject)
{
    if (debugging())
        qDebug() << objectName() << "Kreiram novi dokument prisustva za " + subject->name();
    auto *document = new Presence(m_presence);
    initPresence(document);
    document->setIssueDate(record->accessTime());
    document->setType(QStringLiteral("access"));
    document->setCustomerId(subject->id());
    document->setLocationId(record->enterAreaId());
    return document;
}

void AccessCenter::recordGranted(Access *record, const Subject *subject)
{
    Document *document = m_presence->customerPresence(subject->id());
    const bool created = document == nullptr;
    if (created) {
        document = newPresence(record, subject);
    } else {
        if (debugging())
            qDebug() << objectName() << "Postoji otvoren dokument prisustva za " + subject->name();
        m_presence->setLocation(document, record->enterAreaId());
        record->setDocumentId(document->id());
    }

    AccessModel *passages = document->accessModel;
    Access *previous = passages->rows.isEmpty() ? nullptr : static_cast<Access *>(passages->rows.last());
    if (previous) {
        if (debugging())
            qDebug() << objectName() << "Postoji prethodni zapis, izracunavam trajannje";
        const QDateTime from = previous->accessTime();
        previous->insert(QStringLiteral("duration"), from.isValid() ? from.secsTo(record->accessTime()) : 0);
    }
    passages->add(record);

    if (record->enterAreaId() == 0) {
        if (debugging())
            qDebug() << objectName() << "Izlaz... zatvaram dokument";
        // An open stay's save stamps it with the moment of saving; the closing save is the
        // stay's last, so it carries that moment too (and numbers the stay by its year).
        document->setIssueDate(SystemClock::now());
        closePresence(document);
    }
    // One transaction for the stay's row, the new passage under it and the previous
    // passage's duration: a gate's decision is one commit, and an exit one save.
    if (document->dbSave()) {
        if (created)
            m_presence->addPresence(document);
    } else {
        qCritical() << objectName() << "Greska cuvanja dokumenta prisustva";
        // The passage itself is kept, as the gate already acted on it.
        record->dbSave();
        if (previous)
            previous->dbSave();
    }
    // Stored, the passage is the holder's last granted one.
    if (record->saveState() != Record::New && record->id() > 0)
        m_lastGranted.insert(subject->id(), { true, record->enterAreaId() });
    queuePresence(document);
}

bool AccessCenter::checkAccess(Access *access)
{
    // The record's JSON is only built when debug lines are written.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        if (debugging())
            qDebug() << objectName() << QStringLiteral("checkAccess ") + QString::fromUtf8(access->toJson());
    const int area = access->enterAreaId() != 0 ? access->enterAreaId() : access->leaveAreaId();
    const int holder = access->subjectId();
    const int checkpoint = access->checkpointId();

    QSet<int> children { holder };
    for (SubjectGraph *group : byChild(QStringLiteral("group"), holder)) {
        if (!group->value(QStringLiteral("parent_id")).isNull())
            children.insert(group->parentId());
    }
    // The permissions of the area or checkpoint given to the holder or a group: found from
    // the holder's side, where there are a few, not from the area's, where there may be
    // thousands. A child id 0 also matches relations without a child, which only the
    // area's side lists.
    QMap<int, SubjectGraph *> permissions;
    if (children.contains(0)) {
        for (int parent : { area, checkpoint }) {
            for (SubjectGraph *permission : byParent(QStringLiteral("access"), parent)) {
                if (children.contains(permission->childId()))
                    permissions.insert(permission->id(), permission);
            }
        }
    } else {
        for (int child : qAsConst(children)) {
            for (SubjectGraph *permission : byChild(QStringLiteral("access"), child)) {
                if (permission->value(QStringLiteral("parent_id")).isNull())
                    continue;
                const int parent = permission->parentId();
                if (parent == area || parent == checkpoint)
                    permissions.insert(permission->id(), permission);
            }
        }
    }

    static const struct
    {
        int bit;
        const char *reason;
        const char *suffix;
    } bits[] = { { 1, " Nije dozvoljeno ponavljanje ulaza/izlaza", " (ponovljen)" },
                 { 2, " Nisu zadovoljeni uslovi ulaza/izlaza", " (bezuslovan)" },
                 { 4, " Kapacitet popunjen", " (prekobrojan)" } };
    const QString name = access->subjectName();
    const int r = access->value(QStringLiteral("requirements")).toInt();
    const QDateTime now = SystemClock::now();
    bool granted = false;
    QString reason;
    for (SubjectGraph *permission : qAsConst(permissions)) {
        const int missing = r & ~permission->weight();
        bool refused = false;
        for (const auto &bit : bits) {
            if (missing & bit.bit) {
                reason = name + QLatin1String(bit.reason);
                refused = true;
                break;
            }
        }
        if (refused)
            continue;
        granted = periodCheck(permission->value(QStringLiteral("name")).toString(), now);
        if (granted) {
            QString message = name + QStringLiteral(" (") + QString::number(holder) + QStringLiteral(") Dozvoljen pristup ");
            for (const auto &bit : bits) {
                if (r & bit.bit)
                    message += QLatin1String(bit.suffix);
            }
            access->setMessage(message);
            break;
        }
    }
    access->setGranted(granted);
    if (!granted)
        access->setMessage(name + QStringLiteral(" Zabranjen pristup"));
    // Peers read the plain refusal; the reason a permission gave goes to the log.
    if (debugging())
        qDebug() << objectName() << access->message() << reason;
    return granted;
}

bool AccessCenter::periodCheck(QString range)
{
    return periodCheck(range, SystemClock::now());
}

bool AccessCenter::periodCheck(const QString &range, const QDateTime &now)
{
    // Permissions share a handful of window texts: each is read once.
    auto known = m_windows.constFind(range);
    if (known == m_windows.constEnd()) {
        static const QRegularExpression pattern(
            QStringLiteral("[0-1]{7} [0-2][0-9]:[0-5][0-9] [0-2][0-9]:[0-5][0-9]"));
        const QRegularExpressionMatch match = pattern.match(range);
        Window window;
        if (match.hasMatch()) {
            // Only the matched window counts: a leading word must not shift the mask or the times.
            const QStringList tokens = match.captured(0).split(QLatin1Char(' '));
            window.matched = true;
            window.mask = tokens.at(0);
            window.start = QTime::fromString(tokens.at(1), QStringLiteral("HH:mm"));
            window.end = QTime::fromString(tokens.at(2), QStringLiteral("HH:mm"));
        }
        if (m_windows.size() > 10000)
            m_windows.clear();
        known = m_windows.insert(range, window);
    }
    const Window &window = known.value();
    if (!window.matched)
        return true;
    if (window.mask.at(now.date().dayOfWeek() - 1) == QLatin1Char('0'))
        return false;
    const QTime time = now.time();
    if (window.start.isValid() && time < window.start)
        return false;
    if (window.end.isValid())
        return time < window.end;
    return true;
}

// ---- Relation indexes ----------------------------------------------------------------

void AccessCenter::indexGraph()
{
    SubjectGraphModel *graph = SubjectGraphModel::instance();
    if (graph == m_indexed && !m_indexDirty)
        return;
    if (graph != m_indexed) {
        if (m_indexed)
            disconnect(m_indexed, nullptr, this, nullptr);
        m_indexed = graph;
        auto dirty = [this] { m_indexDirty = true; };
        connect(graph, &QAbstractItemModel::modelReset, this, dirty);
        connect(graph, &QAbstractItemModel::rowsInserted, this, dirty);
        connect(graph, &QAbstractItemModel::rowsRemoved, this, dirty);
        connect(graph, &QAbstractItemModel::dataChanged, this, dirty);
        connect(graph, &QAbstractItemModel::layoutChanged, this, dirty);
    }
    m_byChild.clear();
    m_byParent.clear();
    // Sorted by id read once per relation: reading it in every comparison made the sort
    // most of a large site's index build.
    QVector<QPair<int, SubjectGraph *>> sorted;
    sorted.reserve(graph->rows.size());
    for (Record *record : qAsConst(graph->rows))
        sorted.append({ record->id(), static_cast<SubjectGraph *>(record) });
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QPair<int, SubjectGraph *> &a, const QPair<int, SubjectGraph *> &b) {
                         return a.first < b.first;
                     });
    for (const QPair<int, SubjectGraph *> &entry : qAsConst(sorted)) {
        SubjectGraph *relation = entry.second;
        const QString layer = relation->layer();
        // A NULL end matches no id, as in a search by value.
        if (!relation->value(QStringLiteral("child_id")).isNull())
            m_byChild[layer][relation->childId()].append(relation);
        if (!relation->value(QStringLiteral("parent_id")).isNull())
            m_byParent[layer][relation->parentId()].append(relation);
    }
    m_indexDirty = false;
}

const AccessCenter::Relations &AccessCenter::byChild(const QString &layer, int id)
{
    static const Relations none;
    indexGraph();
    const auto layerIt = m_byChild.constFind(layer);
    if (layerIt == m_byChild.constEnd())
        return none;
    const auto it = layerIt->constFind(id);
    return it == layerIt->constEnd() ? none : *it;
}

const AccessCenter::Relations &AccessCenter::byParent(const QString &layer, int id)
{
    static const Relations none;
    indexGraph();
    const auto layerIt = m_byParent.constFind(layer);
    if (layerIt == m_byParent.constEnd())
        return none;
    const auto it = layerIt->constFind(id);
    return it == layerIt->constEnd() ? none : *it;
}
