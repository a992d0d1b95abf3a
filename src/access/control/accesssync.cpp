#include "access/control/accesssync.h"

#include "core/clock.h"
#include "core/peerexcerpt.h"
#include "core/systemclock.h"
#include "db/subjectgraph.h"
#include "net/sync.h"
#include "net/updater.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/access.h"
#include "trade/documents/accessmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <limits>
#include <memory>

namespace {
QString imageName(int accessId)
{
    return QStringLiteral("./image/access/%1.jpg").arg(accessId);
}

/// Loads a pulled row into the record the model holds, or into a new one that joins the
/// model at the end once saved; a row that fails to save is logged and skipped.
template <typename Model, typename RecordType>
void mergePulled(Model *model, RecordType *held, const QJsonObject &row, const char *failure)
{
    std::unique_ptr<RecordType> made(held ? nullptr : new RecordType);
    RecordType *record = held ? held : made.get();
    record->loadJsonObject(row);
    if (!record->dbSave())
        qCritical() << "AccessSync" << failure;
    else if (made)
        model->add(made.release(), false);
}

template <typename Model>
int highestVersion(const Model *model, int highest)
{
    for (const Record *record : model->map)
        highest = qMax(highest, record->version());
    return highest;
}
} // namespace

AccessSync::AccessSync(QObject *parent)
    : Object(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("AccessSync"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AccessSync::rollCall);
    m_timer->start(100);
}

void AccessSync::setUrl(QString url)
{
    if (url == m_url)
        return;
    m_url = url;
    m_offSaid = false;
    emit urlChanged(url);
}

bool AccessSync::isOn() const
{
    return Sync::isAddressSet(m_url);
}

// The scenarios offer an example address (and an installation may have none): no server
// answers there, so every request would only end in an error for the operator, every
// thirty seconds. One line says why nothing goes out.
bool AccessSync::off()
{
    if (isOn())
        return false;
    if (!m_offSaid) {
        m_offSaid = true;
        qInfo() << objectName() << "Sinhronizacija iskljucena, adresa servera nije podesena:" << m_url;
    }
    return true;
}

void AccessSync::setCenterId(int centerId)
{
    if (centerId == m_centerId)
        return;
    m_centerId = centerId;
    emit centerIdChanged(centerId);
}

void AccessSync::setRequestTimeout(int requestTimeout)
{
    requestTimeout = qMax(0, requestTimeout);
    if (requestTimeout == m_requestTimeout)
        return;
    m_requestTimeout = requestTimeout;
    emit requestTimeoutChanged(requestTimeout);
}

void AccessSync::setShortInterval(int ms)
{
    ms = qMax(10, ms);
    if (ms == m_shortInterval)
        return;
    m_shortInterval = ms;
    emit shortIntervalChanged(ms);
}

void AccessSync::setLongInterval(int ms)
{
    ms = qMax(10, ms);
    if (ms == m_longInterval)
        return;
    m_longInterval = ms;
    emit longIntervalChanged(ms);
}

// A terminal sends pictures faster than a slow or absent central server takes them; what
// waits is bounded, so the queue never holds more than a few minutes of a gate's pictures.
void AccessSync::appendPendingFile(const QJsonObject &file)
{
    m_pendingFiles.append(file);
    const auto pendingBytes = [this] {
        qint64 bytes = 0;
        for (const QJsonValue &pending : qAsConst(m_pendingFiles))
            bytes += pending.toObject().value(QStringLiteral("base64")).toString().size();
        return bytes;
    };
    int dropped = 0;
    while (!m_pendingFiles.isEmpty()
           && ((m_maxPendingFiles > 0 && m_pendingFiles.size() > m_maxPendingFiles)
               || (m_maxPendingBytes > 0 && pendingBytes() > m_maxPendingBytes))) {
        m_pendingFiles.removeFirst();
        ++dropped;
    }
    if (dropped > 0)
        qWarning() << objectName() << "Red fajlova za slanje pun, odbaceno najstarijih:" << dropped << "; granice"
                   << m_maxPendingFiles << "fajlova," << m_maxPendingBytes << "bajtova";
}

int AccessSync::interval() const
{
    return m_timer->interval();
}

bool AccessSync::isRollCallDue() const
{
    return m_timer->isActive();
}

void AccessSync::syncNow()
{
    emit syncRequested();
    if (QObject *asker = sender())
        qDebug() << objectName() << asker->objectName() << "Pokrenuo sinhronizaciju";
    else
        qDebug() << objectName() << "Rucno pokrenuta sinhronizaciju";
    // A roll call that is running picks the request up when it ends.
    if (m_inRollCall) {
        m_followUp = true;
        return;
    }
    m_timer->start(10);
}

QJsonObject AccessSync::initRequest()
{
    QJsonObject request;
    QJsonObject center;
    if (Updater::hasInstance())
        center = Updater::instance()->jsonObjectInit();
    if (m_centerId != 0)
        center.insert(QStringLiteral("id"), m_centerId);
    if (!center.isEmpty())
        request.insert(QStringLiteral("center"), center);
    Sync::insertQueryPairs(request, m_url);
    request.insert(QStringLiteral("time"), Clock::instance()->toJsonObject());
    return request;
}

QJsonObject AccessSync::post(QJsonObject request)
{
    if (off())
        return QJsonObject();
    if (m_waiting) {
        // Requests go one at a time; whatever asked is served by the next roll call.
        qWarning() << objectName() << "Zahtjev u toku, novi zahtjev ide u sljedecu sinhronizaciju";
        m_followUp = true;
        return QJsonObject();
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Indented);
    const QUrl address(m_url, QUrl::TolerantMode);
    if (address.scheme() == QLatin1String("http") && address.host() != QLatin1String("localhost")
        && !QHostAddress(address.host()).isLoopback() && m_plainAddresses.first(address.host()))
        qWarning() << objectName() << "Veza sa serverom nije sifrovana (nije HTTPS):" << address.host();

    QNetworkAccessManager manager;
    QNetworkRequest httpRequest(address);
    httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    qDebug().noquote() << objectName() << "Request (post) " << m_url << "\n" << QString::fromUtf8(body);
    std::unique_ptr<QNetworkReply> reply(manager.post(httpRequest, body));
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // No answer within the limit ends the request like a lost connection.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    // An answer over the size limit is cut off as it comes, not read whole first.
    bool oversize = false;
    QNetworkReply *pending = reply.get();
    connect(pending, &QNetworkReply::downloadProgress, this, [this, pending, &oversize](qint64 got, qint64 total) {
        if (m_maxMessageSize > 0 && (got > m_maxMessageSize || total > m_maxMessageSize) && !oversize) {
            oversize = true;
            pending->abort();
        }
    });
    if (!reply->isFinished()) {
        m_waiting = true;
        if (m_requestTimeout > 0)
            limit.start(m_requestTimeout);
        loop.exec();
        m_waiting = false;
    }
    if (oversize || (m_maxMessageSize > 0 && reply->bytesAvailable() > m_maxMessageSize)) {
        qCritical() << objectName() << "Odgovor servera prevelik, odbacen; granica" << m_maxMessageSize << "bajtova";
        return QJsonObject();
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCritical().noquote() << tr("Server ne odgovara na zahtjev\nGreska: %1").arg(reply->errorString());
        return QJsonObject();
    }
    const QByteArray answer = reply->readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "JSON parse Error:" << error.error << "\r\n" << PeerExcerpt::of(answer);
        return QJsonObject();
    }
    qDebug().noquote() << "Response (" << stopwatch.elapsed() << "ms):\n"
                       << QString::fromUtf8(document.toJson(QJsonDocument::Indented));
    return document.object();
}

int AccessSync::pushAccess(Access *a)
{
    if (off())
        return 0;
    QJsonObject request = initRequest();
    QJsonObject row = a->toJsonObject();
    const QString image = imageName(a->id());
    // A picture that could not be read was not sent, so it stays on disk whatever the
    // server answers.
    bool imageSent = false;
    if (QFile::exists(image)) {
        QFile file(image);
        const bool opened = file.open(QIODevice::ReadOnly);
        qDebug() << "Open File " << image << opened;
        if (!opened) {
            qCritical() << objectName() << "Slika zapisa nije citljiva, ostaje na disku:" << image
                        << file.errorString();
        }
        row.insert(QStringLiteral("image"), QString::fromLatin1(opened ? file.readAll().toBase64() : QByteArray()));
        row.insert(QStringLiteral("filename"), image);
        imageSent = opened;
    }
    request.insert(QStringLiteral("access"), row);
    const QJsonObject answer = post(request);
    const QJsonObject access = answer.value(QStringLiteral("access")).toObject();
    const QJsonValue remote = access.value(QStringLiteral("remote_id"));
    if (answer.isEmpty()) {
        qCritical() << objectName() << "Greska sinhronizacije, odgovor prazan";
        return 0;
    }
    if (!answer.contains(QStringLiteral("access"))) {
        qCritical() << objectName() << "Greska sinhronizacije, u odgovoru nema 'access'";
        return 0;
    }
    if (!access.contains(QStringLiteral("remote_id"))) {
        qCritical() << objectName() << "Greska sinronizacije, objekat 'access' ne sadrzi 'remote_id'";
        return 0;
    }
    const int remoteId = remote.toInt();
    if (remoteId <= 0) {
        qCritical() << objectName() << "Greska sinronizacije, 'remote_id' <= 0, sinhronizacija nije uspjela";
        return 0;
    }
    a->setRemoteId(remoteId);
    if (!a->dbSave()) {
        qDebug() << objectName() << "Zapis 'access' id: " << a->id() << " sinhronizovan id: " << remoteId
                 << " , ali nije uspjesno saccuvan";
        return 0;
    }
    qDebug() << objectName() << "Zapis 'access' id: " << a->id() << " Uspjesno sacuvan i sinhronizovan";
    if (imageSent && access.value(QStringLiteral("filename")).toString() == image)
        qDebug() << objectName() << "Brisanje sinhronizovanog fajla " << QFile::remove(image);
    return remoteId;
}

bool AccessSync::pushFile(QJsonObject file)
{
    if (off())
        return false;
    QJsonObject request = initRequest();
    request.insert(QStringLiteral("file"), file);
    const QJsonObject answer = post(request);
    if (answer.isEmpty()) {
        qCritical() << objectName() << "Greska sinhronizacije, odgovor prazan";
        return false;
    }
    if (!answer.contains(QStringLiteral("file"))) {
        qCritical() << objectName() << "Greska sinhronizacije, u odgovoru nema 'success'";
        return false;
    }
    const QJsonObject result = answer.value(QStringLiteral("file")).toObject();
    if (!result.value(QStringLiteral("success")).toBool(false)) {
        qCritical() << objectName() << "Greska sinronizacije, upload nije uspješan "
                    << PeerExcerpt::of(QJsonDocument(answer).toJson(QJsonDocument::Compact));
        return false;
    }
    qDebug() << objectName() << "Fajl: " << result.value(QStringLiteral("name")).toString()
             << " Uspjesno sacuvan i sinhronizovan";
    return true;
}

void AccessSync::pushCard(Card *c)
{
    QJsonObject request = initRequest();
    request.insert(QStringLiteral("version"), version());
    request.insert(QStringLiteral("card"), c->toJsonObject());
    onPull(post(request));
}

int AccessSync::version()
{
    int highest = highestVersion(SubjectModel::instance(), 0);
    highest = highestVersion(SubjectGraphModel::instance(), highest);
    return highestVersion(CardModel::instance(), highest);
}

void AccessSync::clone()
{
    QJsonObject request = initRequest();
    request.insert(QStringLiteral("version"), 0);
    onClone(post(request));
}

void AccessSync::onClone(QJsonObject response)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (response.contains(QStringLiteral("subject"))) {
        SubjectModel *subjects = SubjectModel::instance();
        subjects->loadJson(response.value(QStringLiteral("subject")).toArray(), true);
        if (subjects->errorCount != 0)
            qCritical() << "Broj Gresaka prlikom sinhronizacije subjekata " << subjects->errorCount;
    }
    if (response.contains(QStringLiteral("card"))) {
        CardModel *cards = CardModel::instance();
        cards->loadJson(response.value(QStringLiteral("card")).toArray(), true);
        if (cards->errorCount != 0)
            qCritical() << "Broj Gresaka prlikom sinhronizacije kartica " << cards->errorCount;
    }
    if (response.contains(QStringLiteral("subject_graph"))) {
        SubjectGraphModel *graph = SubjectGraphModel::instance();
        graph->loadJson(response.value(QStringLiteral("subject_graph")).toArray(), true);
        if (graph->errorCount != 0)
            qCritical() << "Broj Gresaka prlikom sinhronizacije veza subjekata " << graph->errorCount;
    }
    qDebug() << objectName() << "Clone process time:" << stopwatch.elapsed() / 1000;
}

void AccessSync::pull()
{
    QJsonObject request = initRequest();
    request.insert(QStringLiteral("version"), version());
    onPull(post(request));
}

void AccessSync::onPull(QJsonObject response)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (const QJsonValue &element : response.value(QStringLiteral("subject")).toArray()) {
        const QJsonObject row = element.toObject();
        SubjectModel *model = SubjectModel::instance();
        mergePulled(model, static_cast<Subject *>(model->map.value(row.value(QStringLiteral("id")).toInt())), row,
                    "Subjekat nije sacuvan i nije dodat u model");
    }
    for (const QJsonValue &element : response.value(QStringLiteral("card")).toArray()) {
        const QJsonObject row = element.toObject();
        CardModel *model = CardModel::instance();
        mergePulled(model,
                    model->findCard(row.value(QStringLiteral("code")).toString(),
                                    row.value(QStringLiteral("type")).toString()),
                    row, "Kartica nije sacuvana i nije dodata u model");
    }
    for (const QJsonValue &element : response.value(QStringLiteral("subject_graph")).toArray()) {
        const QJsonObject row = element.toObject();
        SubjectGraphModel *model = SubjectGraphModel::instance();
        mergePulled(model, static_cast<SubjectGraph *>(model->map.value(row.value(QStringLiteral("id")).toInt())), row,
                    "Veza subjekata nije sacuvana i nije dodata u model");
    }
    qDebug() << objectName() << "Pull process time:" << stopwatch.elapsed() / 1000;
}

void AccessSync::getTime()
{
    onTime(post(initRequest()));
}

void AccessSync::onTime(QJsonObject response)
{
    const QJsonValue utc = response.value(QStringLiteral("time")).toObject().value(QStringLiteral("utc"));
    if (!utc.isDouble())
        return;
    const double seconds = utc.toDouble();
    if (seconds != double(qint64(seconds)) || seconds <= 0 || seconds > std::numeric_limits<qint32>::max())
        return;
    Clock::instance()->updateLocalTime(qint64(seconds));
}

void AccessSync::rollCall()
{
    if (m_inRollCall) {
        m_followUp = true;
        return;
    }
    m_inRollCall = true;
    m_followUp = false;
    m_timer->stop();
    ++m_runs;

    const QTime now = SystemClock::now().time();
    if (m_lastRollCall.isValid() && m_lastRollCall < m_cloneTime && now >= m_cloneTime)
        m_cloneDue = true;
    m_lastRollCall = now;

    // Rows and files stay queued for the server the site sets up later.
    if (off())
        return endRollCall(m_shortInterval);

    const auto untrusted = [] { return Clock::instance()->clockSource() <= Clock::File; };
    if (untrusted()) {
        qDebug() << objectName() << "rollColl getTime" << Clock::instance()->clockSource();
        getTime();
        if (untrusted())
            return endRollCall(m_shortInterval);
    }

    int failures = 0;
    for (;;) {
        if (std::unique_ptr<Access> row { AccessModel::loadLastUnsent() }) {
            qDebug() << objectName() << "rollColl pushAccess";
            if (pushAccess(row.get()) != 0) {
                failures = 0;
            } else if (++failures > 5) {
                return endRollCall(m_shortInterval);
            }
        } else if (!m_pendingFiles.isEmpty()) {
            const QJsonObject file = m_pendingFiles.takeAt(0).toObject();
            if (pushFile(file)) {
                failures = 0;
            } else if (++failures > 5) {
                return endRollCall(m_shortInterval);
            }
        } else if (failures != 0) {
            return endRollCall(m_shortInterval);
        } else {
            if (m_cloneDue) {
                qDebug() << objectName() << "rollColl clone";
                clone();
                m_cloneDue = false;
            } else {
                qDebug() << objectName() << "rollColl pull";
                pull();
            }
            return endRollCall(m_longInterval);
        }
    }
}

void AccessSync::endRollCall(int interval)
{
    m_inRollCall = false;
    // What arrived while a request waited gets its roll call right after this one.
    m_timer->start(m_followUp ? 10 : interval);
    m_followUp = false;
}
