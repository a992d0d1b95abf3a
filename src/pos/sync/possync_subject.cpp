// The partners the till entered itself: sent to the back office, and moved to the id the
// server gave them, before a clone replaces the local subject table.
#include "possync.h"

#include "backofficemessages.h"

#include "db/baza.h"
#include "db/serverlock.h"
#include "gui/activeicon.h"
#include "trade/documents/document.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/localsubjects.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QJsonArray>

#include <memory>

namespace {
// Why a push of one partner came to nothing; empty when the server gave it an id.
QString pushRefusal(const QJsonObject &reply, const QString &transportError)
{
    if (reply.isEmpty())
        return transportError.isEmpty() ? QStringLiteral("Server nije odgovorio") : transportError;
    const auto errorOf = [](const QJsonObject &object) {
        return object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString();
    };
    if (reply.contains(QStringLiteral("error")))
        return errorOf(reply);
    const QJsonObject saved = reply.value(QStringLiteral("subject")).toObject();
    if (saved.contains(QStringLiteral("error")))
        return errorOf(saved);
    if (saved.value(QStringLiteral("id")).toInt() <= 0)
        return QStringLiteral("Server nije dao id subjekta");
    return QString();
}
} // namespace

int PosSync::pushLocalSubjects(QString *error)
{
    struct Local
    {
        int id;
        QJsonObject form;
    };
    QList<Local> locals;
    std::unique_ptr<ServerLock> lock;
    onOwnThread([&] {
        for (Record *record : qAsConst(subjectModel()->map)) {
            if (LocalSubjects::isLocal(record))
                locals.append({ record->id(), LocalSubjects::pushForm(record) });
        }
        // Two tills on one database find the same partners: the one that holds the lock
        // sends them, the other leaves them to it and keeps them as they are meanwhile.
        if (!locals.isEmpty()) {
            lock = std::make_unique<ServerLock>(Baza::instance()->threadConnection(), QStringLiteral("subject"));
            if (!lock->take(0))
                lock.reset();
        }
    });
    if (!lock) {
        if (!locals.isEmpty())
            qInfo() << objectName() << "Lokalne subjekte upravo salje drugi uredjaj ove baze";
        return 0;
    }
    int kept = 0;
    for (int next = 0; next < locals.size(); ++next) {
        const Local local = locals.at(next);
        // As the table holds it now: moved by the other till of a shared database, or
        // pushed before by a clone whose move did not get through (the server's id noted).
        int serverId = 0;
        bool stillLocal = false;
        onOwnThread([&] {
            stillLocal = LocalSubjects::stillLocal(local.id, &serverId);
            if (!stillLocal)
                emit Baza::instance()->rowChanged(QStringLiteral("subject"), local.id, Baza::RowUpdated);
        });
        if (!stillLocal)
            continue;
        QJsonObject serverRow;
        if (!serverId) {
            using BackOfficeMessages::Request;
            QString transportError;
            const QJsonObject reply
                = send(request(Request::PushSubject,
                               BackOfficeMessages::body(Request::PushSubject, { QJsonArray { local.form } })),
                       &transportError);
            const QString refusal = pushRefusal(reply, transportError);
            if (!refusal.isEmpty()) {
                qWarning() << objectName() << "Lokalni subjekat" << local.id << "nije poslat serveru:" << refusal;
                if (error)
                    *error = refusal;
                ++kept;
                continue;
            }
            serverRow = reply.value(QStringLiteral("subject")).toObject();
            serverId = serverRow.value(QStringLiteral("id")).toInt();
            // Noted at once: should the move fail, the next clone moves it without a second
            // push, which would make the server keep the partner twice.
            onOwnThread([&] {
                if (Record *record = subjectModel()->map.value(local.id)) {
                    record->insert(QStringLiteral("remote_id"), serverId);
                    if (!record->dbUpdate())
                        qWarning() << objectName() << "Id servera" << serverId << "nije upisan subjektu" << local.id;
                }
            });
        }
        QString reason;
        bool moved = false;
        onOwnThread([&] {
            QList<QPair<int, int>> moves;
            moved = LocalSubjects::moveTo(local.id, serverId, serverRow, &moves, &reason);
            for (const auto &move : qAsConst(moves)) {
                // One still to push that stepped aside is pushed under its new id.
                for (int later = next + 1; later < locals.size(); ++later) {
                    if (locals.at(later).id == move.first)
                        locals[later].id = move.second;
                }
                retargetHeldDocuments(move.first, move.second);
                emit Baza::instance()->rowChanged(QStringLiteral("subject"), move.first, Baza::RowDeleted);
                emit Baza::instance()->rowChanged(QStringLiteral("subject"), move.second, Baza::RowInserted);
            }
            // Moved onto its own id, the row changed in place.
            if (moved && moves.isEmpty())
                emit Baza::instance()->rowChanged(QStringLiteral("subject"), local.id, Baza::RowUpdated);
        });
        if (!moved) {
            qWarning() << objectName() << "Lokalni subjekat" << local.id << "nije prebacen na id servera" << serverId
                       << reason;
            if (error)
                *error = reason;
            ++kept;
            continue;
        }
        qInfo() << objectName() << "Lokalni subjekat" << local.id << "je na serveru pod id" << serverId;
    }
    onOwnThread([&] { lock.reset(); });
    // The engine is going away: the lock is not released from this thread, which does not
    // own its connection; the server frees it with the session.
    if (lock)
        static_cast<void>(lock.release());
    return kept;
}

void PosSync::retargetHeldDocuments(int from, int to)
{
    QList<Document *> held = m_sentDocuments.values() + m_observed;
    for (Record *record : qAsConst(openDocumentModel()->rows))
        held.append(static_cast<Document *>(record));
    if (Document *current = openDocumentModel()->current())
        held.append(current);
    for (Document *document : qAsConst(held)) {
        if (document->customerId() == from)
            document->setCustomerId(to);
        if (document->value(QStringLiteral("guarantor_id")).toInt() == from)
            document->setGuarantorId(to);
    }
}

QJsonArray PosSync::keepLocalSubjects(const QJsonArray &serverRows)
{
    QJsonArray rows;
    QSet<int> local;
    // Ids of the server's rows that wait for the next clone: the server's partner under an
    // id the till gave its own, and the server's copy of one pushed whose move failed.
    QSet<int> waiting;
    onOwnThread([&] {
        for (Record *record : qAsConst(subjectModel()->map)) {
            if (LocalSubjects::isLocal(record)) {
                local.insert(record->id());
                waiting.insert(record->id());
                waiting.insert(record->value(QStringLiteral("remote_id")).toInt());
                rows.append(record->toJsonObject());
            }
        }
    });
    if (local.isEmpty())
        return serverRows;
    qWarning() << objectName() << "Subjekti koje server jos nema ostaju lokalno:" << local.size();
    for (const QJsonValue &row : serverRows) {
        if (!waiting.contains(row.toObject().value(QStringLiteral("id")).toInt()))
            rows.append(row);
    }
    return rows;
}
