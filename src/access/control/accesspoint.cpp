#include "access/control/accesspoint.h"

#include "access/control/accesscenter.h"
#include "access/control/presence.h"
#include "core/systemclock.h"
#include "db/subjectgraph.h"
#include "io/devices/stock.h"
#include "io/protocol/jsonsync.h"
#include "trade/cards/card.h"
#include "trade/cards/cardmodel.h"
#include "trade/documents/access.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/documentmodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QJsonArray>
#include <QSortFilterProxyModel>

AccessPoint::AccessPoint(QObject *parent)
    : Object(parent)
    , m_json(new JSONSync(this))
{
    is(QStringLiteral("JSONSync"), m_json);
    connect(m_json, &JSONSync::receivedJSON, this, &AccessPoint::jsonRequest);
    connect(this, &AccessPoint::jsonResponse, m_json, &JSONSync::writeJSON);
}

AccessPoint::AccessPoint()
    : AccessPoint(nullptr)
{
}

QJsonObject AccessPoint::toJsonObject() const
{
    return QJsonObject { { QStringLiteral("id"), m_checkpointId },
                         { QStringLiteral("enter_area_id"), m_enterAreaId },
                         { QStringLiteral("leave_area_id"), m_leaveAreaId },
                         { QStringLiteral("enabled"), m_enabled },
                         { QStringLiteral("name"), objectName() } };
}

void AccessPoint::setRepeatUsage(bool arg)
{
    if (arg == m_repeatUsage)
        return;
    m_repeatUsage = arg;
    emit repeatUsageChanged(arg);
}

bool AccessPoint::takeStock(const QString &path, const char *which, QPointer<Stock> &counter, QString &counterPath)
{
    auto *stock = qobject_cast<Stock *>(Object::findObject(path, QStringLiteral("Stock")));
    if (!stock) {
        qCritical() << objectName() << QStringLiteral("Nije pronadjen objekat (%1) ").arg(QLatin1String(which)) << path;
        return false;
    }
    counter = stock;
    counterPath = path;
    return true;
}

void AccessPoint::setEnterLotId(QString id)
{
    if (takeStock(id, "enterLotId", m_enterLot, m_enterLotId))
        emit enterLotIdChanged(id);
}

void AccessPoint::setLeaveLotId(QString id)
{
    if (takeStock(id, "leaveLotId", m_leaveLot, m_leaveLotId))
        emit leaveLotIdChanged(id);
}

void AccessPoint::setMaxDuration(int arg)
{
    if (arg == m_maxDuration)
        return;
    m_maxDuration = arg;
    emit maxDurationChanged(arg);
}

void AccessPoint::setEnterAreaId(int arg)
{
    if (arg == m_enterAreaId)
        return;
    m_enterAreaId = arg;
    emit enterAreaIdChanged(arg);
}

void AccessPoint::setLeaveAreaId(int arg)
{
    if (arg == m_leaveAreaId)
        return;
    m_leaveAreaId = arg;
    emit leaveAreaIdChanged(arg);
}

void AccessPoint::setRetention(int retention)
{
    if (retention == m_retention)
        return;
    m_retention = retention;
    emit retentionChanged(retention);
}

void AccessPoint::setOptionId(int optionId)
{
    if (optionId == m_optionId)
        return;
    m_optionId = optionId;
    emit optionIdChanged(optionId);
}

void AccessPoint::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    qDebug() << objectName() + (enabled ? QStringLiteral(" aktivna") : QStringLiteral(" neaktivna"));
    emit enabledChanged(enabled);
}

void AccessPoint::setCheckpointId(int checkpointId)
{
    if (checkpointId == m_checkpointId)
        return;
    SubjectGraphModel *graph = SubjectGraphModel::instance();
    // The options of the earlier checkpoint are of no further use.
    delete m_options;
    m_options = graph->childLayerModel(checkpointId, QStringLiteral("ingress"));
    if (m_options->rowCount() > 0) {
        setOptionId(m_options->index(0, 0).data(Qt::EditRole).toInt());
        qDebug() << objectName() << "Učitana podrazumjevana opcija" << m_optionId;
    }
    QSortFilterProxyModel *options = m_options;
    connect(options, &QAbstractItemModel::modelReset, this,
            [options] { qDebug() << "Ingresses Changed " << options->rowCount(); });
    qDebug() << "AccessPoint ingresses " << m_options->rowCount() << "/" << graph->rowCount();
    if (const Record *subject = SubjectModel::instance()->map.value(checkpointId))
        setObjectName(subject->name());
    m_checkpointId = checkpointId;
    emit checkpointIdChanged(checkpointId);
}

void AccessPoint::jsonRequest(QJsonObject request)
{
    QJsonObject reply;
    if (request.contains(QStringLiteral("options"))) {
        QJsonArray options;
        if (m_options) {
            qDebug() << objectName() << "Slanje opcija" << m_options->rowCount();
            for (int row = 0; row < m_options->rowCount(); ++row) {
                options.append(QJsonObject {
                    { QStringLiteral("id"), m_options->index(row, 0).data(Qt::EditRole).toInt() },
                    { QStringLiteral("name"), m_options->index(row, 1).data(Qt::EditRole).toString() },
                    { QStringLiteral("weight"), m_options->index(row, 5).data(Qt::EditRole).toInt() } });
            }
        }
        reply.insert(QStringLiteral("options"), options);
        emit jsonResponse(reply);
    }
    if (request.contains(QStringLiteral("option"))) {
        const int option = request.value(QStringLiteral("option")).toInt();
        if (option != 0)
            setOptionId(option);
        reply.insert(QStringLiteral("option"), m_optionId);
    }
    if (request.contains(QStringLiteral("access"))) {
        const QJsonObject event = request.value(QStringLiteral("access")).toObject();
        Access *record = AccessCenter::instance()->accessRequest(remoteEvent(event));
        QJsonObject decided = record->toJsonObject();
        decided.remove(QStringLiteral("remote_id"));
        if (record->id() != 0)
            decided.insert(QStringLiteral("remote_id"), record->id());
        decided.remove(QStringLiteral("id"));
        if (event.contains(QStringLiteral("id")))
            decided.insert(QStringLiteral("id"), event.value(QStringLiteral("id")));
        decided.remove(QStringLiteral("filename"));
        if (event.contains(QStringLiteral("filename")))
            decided.insert(QStringLiteral("filename"), event.value(QStringLiteral("filename")));
        decided.insert(QStringLiteral("message"), record->message());
        reply.insert(QStringLiteral("access"), decided);
        announce(record);
    }
    emit jsonResponse(reply);
}

QJsonObject AccessPoint::remoteEvent(QJsonObject event) const
{
    event.insert(QStringLiteral("checkpoint_id"), m_checkpointId);
    event.insert(QStringLiteral("leave_area_id"), m_leaveAreaId);
    const QJsonValue choice = event.value(QStringLiteral("choice_id"));
    const int relationId = event.contains(QStringLiteral("choice_id")) ? choice.toInt() : m_optionId;
    if (relationId != 0) {
        SubjectGraph relation;
        relation.dbSelect(relationId);
        if (relation.saveState() != Record::New)
            event.insert(QStringLiteral("enter_area_id"), relation.parentId());
    }
    // The holder always comes from this installation's cards, never from the device.
    if (event.contains(QStringLiteral("subject_id"))) {
        qWarning() << objectName() << "Uredjaj je poslao subject_id, zanemaren; nosilac se uzima iz kartice"
                   << event.value(QStringLiteral("subject_id"));
        event.remove(QStringLiteral("subject_id"));
    }
    CardModel *cards = CardModel::instance();
    Card *card = nullptr;
    if (event.contains(QStringLiteral("card_id")))
        card = static_cast<Card *>(cards->map.value(event.value(QStringLiteral("card_id")).toInt()));
    else
        card = cards->findCard(event.value(QStringLiteral("card_code")).toString(),
                               event.value(QStringLiteral("card_type")).toString());
    if (card) {
        event.insert(QStringLiteral("card_id"), card->id());
        event.insert(QStringLiteral("subject_id"), card->subjectId());
    }
    return event;
}

Access *AccessPoint::accessRequest(Card *card)
{
    qDebug() << objectName() << "Provjera prava pristupa za " << card->type() << card->code() << card->name();
    QJsonObject request { { QStringLiteral("card_id"), card->id() },
                          { QStringLiteral("card_code"), card->code() },
                          { QStringLiteral("card_type"), card->type() },
                          { QStringLiteral("subject_id"), card->subjectId() },
                          { QStringLiteral("checkpoint_id"), m_checkpointId },
                          { QStringLiteral("enter_area_id"), m_enterAreaId },
                          { QStringLiteral("leave_area_id"), m_leaveAreaId } };
    if (m_optionId != 0) {
        qDebug() << objectName() << "Postavljen razlog izlaska " << m_optionId << request;
        request.insert(QStringLiteral("choice_id"), m_optionId);
    }
    Access *record = AccessCenter::instance()->accessRequest(request);
    announce(record);
    return record;
}

void AccessPoint::announce(const Access *record)
{
    if (record->granted()) {
        qInfo() << objectName() << QStringLiteral(" - ") + record->message();
        emit accessGranted();
    } else {
        qWarning() << objectName() << QStringLiteral(" - ") + record->message();
        emit accessDenied();
    }
}

void AccessPoint::deny(Subject *)
{
    emit accessDenied();
}

void AccessPoint::grant(Subject *s)
{
    DocumentModel *model = DocumentModel::registeredModel(QStringLiteral("presence"));
    if (!model) {
        qCritical() << objectName() << "Nije pronadjen presence model 'presence'";
        return;
    }
    const QString who = QString::number(s->id()) + QLatin1Char(' ') + s->name();
    Document *document = nullptr;
    for (Record *record : qAsConst(model->rows)) {
        auto *candidate = static_cast<Document *>(record);
        if (candidate->customerId() == s->id()) {
            document = candidate;
            break;
        }
    }
    if (document && document->status() != QLatin1String("ok")) {
        qDebug() << objectName() << "Pronadjen dokument prisustva " << document->id();
    } else {
        if (document)
            qDebug() << objectName() << "Postoji dokument prisustva ali je zavrsen, pravim novi umjesto "
                     << document->id();
        qDebug() << objectName() << "Ne postoji dokument  prisustva za " << s->name() << ", kreiram novi";
        document = new Presence(model);
        // Of the centre's presence type, so that both roads' stays are reloaded alike.
        AccessCenter::initPresence(document);
        document->setType(QStringLiteral("presence"));
        document->setCustomerId(s->id());
        document->setName(s->name());
        document->dbSave();
    }

    auto record = std::make_unique<Access>();
    AccessModel *passages = document->accessModel;
    if (!passages->rows.isEmpty()) {
        auto *previous = static_cast<Access *>(passages->rows.last());
        const QDateTime at = previous->accessTime();
        if (m_maxDuration > 0 && at.isValid() && at.msecsTo(SystemClock::now()) > m_maxDuration) {
            qWarning() << objectName() << "Prisustvo ograniceno, zapis nije uparen";
        } else {
            previous->setDuration(0);
            previous->dbSave();
        }
        if (previous->enterAreaId() == m_enterAreaId) {
            if (!m_repeatUsage) {
                emit accessDenied();
                qWarning() << objectName() << "Korisnik: " << who << " nije dozvoljeno ponavljanje ulaza/izlaza  ";
                return;
            }
            qWarning() << objectName() << "Korisnik: " << who << " ponovljen ulaz/izlaz";
        }
    }
    if (m_enterLot) {
        if (!m_enterLot->canOccupy(1)) {
            qWarning() << objectName() << " zauzet, nema slobodnih mjesta";
            emit accessDenied();
            return;
        }
        m_enterLot->occupy(1);
    }
    if (m_leaveLot) {
        if (!m_leaveLot->canVacate(1)) {
            qWarning() << objectName() << " prazan, ne moze se osloboditi mjesto";
            return;
        }
        m_leaveLot->vacate(1);
    }
    qWarning() << objectName() << "Korisnik: " << who << " dozvoljen prolaz";
    if (m_enterAreaId != 0) {
        record->setEnterAreaId(m_enterAreaId);
        if (!model->rows.contains(document))
            model->add(document);
    } else {
        AccessCenter::closePresence(document);
    }
    if (m_leaveAreaId != 0)
        record->setLeaveAreaId(m_leaveAreaId);
    record->setSubjectId(s->id());
    record->setAccessTime(SystemClock::now());
    passages->add(record.release());
    if (document->dbSave()) {
        qDebug() << objectName() << "Dokument pristupa uspjesno sacuvan" << document->id();
        emit accessGranted();
    } else {
        qCritical() << objectName() << "Dokument pristupa NIJE uspjesno sacuvan" << document->id();
    }
    if (document->status() != QLatin1String("ok"))
        return;
    // A stay that ended here without ever being listed belongs to nobody else.
    if (model->map.value(document->id()) == document)
        model->removeId(document->id());
    else if (!model->rows.contains(document))
        delete document;
}
