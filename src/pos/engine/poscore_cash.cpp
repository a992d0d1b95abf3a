// The fiscal day's deposits and withdrawals the printer did not fiscalise: found at start,
// listed in the cash dialog and sent to the printer again, each as the same document.
#include "pos/engine/poscore.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/fiscal.h"
#include "db/sqlquery.h"
#include "fiscal/framework/fiscalizer.h"
#include "trade/documents/document.h"
#include "trade/documents/documenttype.h"

#include <QDebug>
#include <QSqlError>

#include <algorithm>

namespace {
enum CashMode { DepositMode = 1, WithdrawalMode = 2 };
} // namespace

QString PosCore::unfiscalisedCashStatement()
{
    return QStringLiteral("SELECT document.id, document.issue_date FROM document JOIN document_type ON "
                          "document_type.id = document.type_id WHERE document.issue_date >= ? AND "
                          "document.issue_date < ? AND document.status = 'ok' AND document_type.fiscal IN (1, 2) AND "
                          "(document.fiscal_id IS NULL OR document.fiscal_id = 0)");
}

QList<int> PosCore::unfiscalisedCashDocuments()
{
    QList<int> ids;
    // Only a fiscaliser that marks the documents it booked leaves the others recognisable.
    const Fiscalizer *fiscalizer = Fiscalizer::instance();
    if (!Baza::instance() || !fiscalizer || !fiscalizer->marksDocument())
        return ids;
    const QDate today = SystemClock::now().date();
    SqlQuery query(Baza::instance()->threadConnection());
    // The texts bound a day wider on each side take the index on the date whatever form a
    // stored date has; the day itself is judged on the moment read back. The ids are put
    // in order here: asked of the statement, the order by id made SQLite walk the whole
    // table in its own order instead of the day's documents by the date index.
    query.prepare(unfiscalisedCashStatement());
    query.addBindValue(today.addDays(-1).toString(Qt::ISODate));
    query.addBindValue(today.addDays(2).toString(Qt::ISODate));
    if (!query.exec()) {
        qCritical() << objectName() << "Greska pretrage nefiskalizovanih uplata i isplata" << query.lastError().text();
        return ids;
    }
    while (query.next()) {
        if (query.value(1).toDateTime().toLocalTime().date() == today)
            ids << query.value(0).toInt();
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void PosCore::reportUnfiscalisedCashDocuments(const QList<int> &ids)
{
    reportDocumentIds(QStringLiteral("Uplata/Isplata gotovine"),
                      QString::fromUtf8("Uplate i isplate gotovine bez fiskalizacije: "), ids,
                      QString::fromUtf8("Štampač nije potvrdio uplatu ili isplatu gotovine.\n\nPošaljite je "
                                        "ponovo: Fiskalni stampac -> Uplata/isplata -> Pošalji ponovo"));
}

bool PosCore::resendCashDocument(int id)
{
    Document document;
    if (id > 0)
        document.dbSelect(id);
    const DocumentType *type = document.saveState() == Record::Saved ? document.documentType() : nullptr;
    const int mode = type ? type->fiscal() : 0;
    if (mode != DepositMode && mode != WithdrawalMode) {
        qCritical() << objectName() << "Nije pronadjena uplata/isplata za ponovno slanje" << id;
        return false;
    }
    if (document.fiscalId() != 0) {
        qWarning() << objectName() << "Uplata/isplata ranije fiskalizovana" << id;
        return true;
    }
    Fiscalizer *fiscalizer = Fiscalizer::instance();
    if (!fiscalizer) {
        qCritical() << objectName() << "Fiskalizator nije podesen";
        return false;
    }
    // The same document goes again, with the amount it was booked with: the period's
    // deposit was changed when it was booked and is not changed again.
    fiscalizer->setLastError(QString());
    fiscalizer->fiscalize(&document);
    const bool done = fiscalizer->lastError().isEmpty() && (document.fiscalId() != 0 || !fiscalizer->marksDocument());
    if (!done) {
        qCritical() << objectName() << "Uplata/isplata nije fiskalizovana" << id << fiscalizer->lastError();
        return false;
    }
    qInfo() << objectName() << "Uplata/isplata fiskalizovana ponovnim slanjem" << id;
    printTicket(&document);
    return true;
}
