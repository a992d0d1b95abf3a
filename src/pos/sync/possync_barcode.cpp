// The barcodes the manager added while synchronisation was off: kept as unsent, sent to
// the back office once it takes them, and kept from the clone's replace until then.
#include "possync.h"

#include "backofficemessages.h"
#include "unsentbarcodes.h"

#include "db/baza.h"
#include "db/serverlock.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QDebug>
#include <QJsonArray>

#include <memory>

namespace {
// What became of one pushed barcode.
enum class Outcome { Saved, Unanswered, Refused };

// The server's answer to the push of one barcode: its saved row, a refusal of the barcode
// (its "error", or an answer without the row), or no answer at all (the transport failed,
// or the server refused the request as a whole), which a later push tries again.
Outcome pushOutcome(const QJsonObject &reply, const QString &transportError, QString *reason)
{
    const auto errorOf = [](const QJsonObject &object) {
        return object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString();
    };
    if (reply.isEmpty()) {
        *reason = transportError.isEmpty() ? QStringLiteral("Server nije odgovorio") : transportError;
        return Outcome::Unanswered;
    }
    if (reply.contains(QStringLiteral("error"))) {
        *reason = errorOf(reply);
        return Outcome::Unanswered;
    }
    const QJsonObject saved = reply.value(QStringLiteral("item_barcode")).toObject();
    if (saved.contains(QStringLiteral("error"))) {
        *reason = errorOf(saved);
        return Outcome::Refused;
    }
    if (!UnsentBarcodes::isSaved(saved)) {
        *reason = QStringLiteral("Server nije dao id barkoda");
        return Outcome::Refused;
    }
    return Outcome::Saved;
}
} // namespace

bool PosSync::saveUnsentBarcode(ItemBarcode *barcode)
{
    QString error;
    if (!UnsentBarcodes::saveMarked(barcode, &error)) {
        qCritical() << "Barkod nije sacuvan " << static_cast<const void *>(barcode) << error;
        return false;
    }
    itemBarcodeModel()->add(barcode);
    return true;
}

int PosSync::pushUnsentBarcodes(QString *error)
{
    QList<UnsentBarcodes::Unsent> unsent;
    std::unique_ptr<ServerLock> lock;
    onOwnThread([&] {
        QString readError;
        if (!UnsentBarcodes::read(Baza::instance()->threadConnection(), &unsent, &readError))
            qWarning() << objectName() << "Neposlati barkodovi nisu procitani:" << readError;
        // Two tills on one database find the same barcodes: the one that holds the lock
        // sends them.
        if (!unsent.isEmpty()) {
            lock = std::make_unique<ServerLock>(Baza::instance()->threadConnection(), QStringLiteral("item_barcode"));
            if (!lock->take(0))
                lock.reset();
        }
    });
    if (!lock) {
        if (!unsent.isEmpty())
            qInfo() << objectName() << "Neposlate barkodove upravo salje drugi uredjaj ove baze";
        return 0;
    }
    int kept = 0;
    for (int next = 0; next < unsent.size(); ++next) {
        const UnsentBarcodes::Unsent barcode = unsent.at(next);
        using BackOfficeMessages::Request;
        QString transportError;
        const QJsonObject reply
            = send(request(Request::PushBarcode,
                           BackOfficeMessages::body(Request::PushBarcode, { UnsentBarcodes::pushForm(barcode.row) })),
                   &transportError);
        QString reason;
        const Outcome outcome = pushOutcome(reply, transportError, &reason);
        const QString text = barcode.row.value(QStringLiteral("barcode")).toString();
        if (outcome == Outcome::Unanswered) {
            qWarning() << objectName() << "Barkod" << text << "nije poslat serveru, salje se ponovo:" << reason;
            if (error)
                *error = reason;
            ++kept;
            continue;
        }
        onOwnThread([&] {
            QString failure;
            QList<QPair<int, int>> moves;
            if (outcome == Outcome::Refused) {
                // Asked again, the server would answer the same: the barcode stays the till's
                // own, and the next clone's table stands for it.
                qCritical().noquote() << objectName()
                                      << QStringLiteral("Server je odbio barkod %1 (artikal %2): %3")
                                             .arg(text)
                                             .arg(barcode.row.value(QStringLiteral("item_id")).toInt())
                                             .arg(reason);
                if (!UnsentBarcodes::forget(barcode.id, &failure))
                    qWarning() << objectName() << "Oznaka barkoda" << barcode.id << "nije obrisana" << failure;
                ++kept;
                if (error)
                    *error = reason;
                return;
            }
            const QJsonObject saved = reply.value(QStringLiteral("item_barcode")).toObject();
            if (!UnsentBarcodes::settle(barcode.id, saved, &moves, &failure)) {
                // The server has it: sent again, it would keep it twice. The till's row stays
                // until the next clone brings the server's.
                qWarning() << objectName() << "Barkod" << text << "je na serveru, ali nije prebacen na id servera"
                           << saved.value(QStringLiteral("id")).toInt() << failure;
                if (!UnsentBarcodes::forget(barcode.id, &failure))
                    qWarning() << objectName() << "Oznaka barkoda" << barcode.id << "nije obrisana" << failure;
                return;
            }
            for (const auto &move : qAsConst(moves)) {
                // One still to push that stepped aside is pushed under its new id.
                for (int later = next + 1; later < unsent.size(); ++later) {
                    if (unsent.at(later).id == move.first)
                        unsent[later].id = move.second;
                }
                emit Baza::instance()->rowChanged(QStringLiteral("item_barcode"), move.first, Baza::RowDeleted);
                emit Baza::instance()->rowChanged(QStringLiteral("item_barcode"), move.second, Baza::RowInserted);
            }
            if (moves.isEmpty())
                emit Baza::instance()->rowChanged(QStringLiteral("item_barcode"), barcode.id, Baza::RowUpdated);
            qInfo() << objectName() << "Barkod" << text << "je na serveru pod id"
                    << saved.value(QStringLiteral("id")).toInt();
        });
    }
    onOwnThread([&] { lock.reset(); });
    // The engine is going away: the lock is not released from this thread, which does not
    // own its connection; the server frees it with the session.
    if (lock)
        static_cast<void>(lock.release());
    return kept;
}

QJsonArray PosSync::keepUnsentBarcodes(const QJsonArray &serverRows)
{
    QList<UnsentBarcodes::Unsent> unsent;
    onOwnThread([&] {
        QString error;
        if (!UnsentBarcodes::read(Baza::instance()->threadConnection(), &unsent, &error))
            qWarning() << objectName() << "Neposlati barkodovi nisu procitani:" << error;
    });
    if (unsent.isEmpty())
        return serverRows;
    qWarning() << objectName() << "Barkodovi koje server jos nema ostaju lokalno:" << unsent.size();
    // A server's row under the id of one of them waits for the clone after it was sent.
    QSet<int> local;
    QJsonArray rows;
    for (const UnsentBarcodes::Unsent &barcode : qAsConst(unsent)) {
        local.insert(barcode.id);
        rows.append(barcode.row);
    }
    for (const QJsonValue &row : serverRows) {
        if (!local.contains(row.toObject().value(QStringLiteral("id")).toInt()))
            rows.append(row);
    }
    return rows;
}
