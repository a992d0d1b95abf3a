// The fiscal day's deposits and withdrawals the printer did not fiscalise: found at start,
// listed in the cash dialog and sent to the printer again, each as the same document.
#include "pos/engine/poscore.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/fiscal.h"
#include "db/sqlquery.h"
#include "fiscal/framework/fiscalprinter.h"
#include "trade/documents/document.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/fiscalclosure.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QDebug>
#include <QSqlError>

#include <algorithm>

namespace {
enum CashMode { DepositMode = 1, WithdrawalMode = 2 };

QString money(qint64 cents)
{
    return QString::number(cents / 100.0, 'f', 2);
}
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

PosCore::CashResend PosCore::resendCashDocument(int id, bool unchecked, QString *figures)
{
    Document document;
    if (id > 0)
        document.dbSelect(id);
    const DocumentType *type = document.saveState() == Record::Saved ? document.documentType() : nullptr;
    const int mode = type ? type->fiscal() : 0;
    if (mode != DepositMode && mode != WithdrawalMode) {
        qCritical() << objectName() << "Nije pronadjena uplata/isplata za ponovno slanje" << id;
        return CashResend::Failed;
    }
    if (document.fiscalId() != 0) {
        qWarning() << objectName() << "Uplata/isplata ranije fiskalizovana" << id;
        return CashResend::Sent;
    }
    Fiscalizer *fiscalizer = Fiscalizer::instance();
    if (!fiscalizer) {
        qCritical() << objectName() << "Fiskalizator nije podesen";
        return CashResend::Failed;
    }
    fiscalizer->setLastError(QString());
    auto *printer = qobject_cast<FiscalPrinter *>(fiscalizer);
    if (printer && !unchecked) {
        const CashResend verdict = judgeCashResend(printer, document, mode == DepositMode, figures);
        if (verdict == CashResend::AlreadyBooked) {
            document.setFiscalId(document.id());
            if (!document.dbSave()) {
                qCritical() << objectName() << "Uplata/isplata nije oznacena kao fiskalizovana" << id;
                fiscalizer->setLastError(QString::fromUtf8("Dokument nije sačuvan"));
                return CashResend::Failed;
            }
            qInfo() << objectName() << "Uplata/isplata vec proknjizena na stampacu, nije poslata ponovo" << id;
            printTicket(&document);
        }
        if (verdict != CashResend::Sent)
            return verdict;
    }
    // The same document goes again, with the amount it was booked with: the period's
    // deposit was changed when it was booked and is not changed again.
    fiscalizer->fiscalize(&document);
    const bool done = fiscalizer->lastError().isEmpty() && (document.fiscalId() != 0 || !fiscalizer->marksDocument());
    if (!done) {
        qCritical() << objectName() << "Uplata/isplata nije fiskalizovana" << id << fiscalizer->lastError();
        return CashResend::Failed;
    }
    qInfo() << objectName() << "Uplata/isplata fiskalizovana ponovnim slanjem" << id;
    printTicket(&document);
    return CashResend::Sent;
}

// A deposit whose answer was lost may still have been booked: the printer's cash in (or
// out) since its last Z report tells, against the documents it booked since then. It
// holds this one too: booked, not sent again (the drawer's fiscal cash would be doubled).
// It holds just the others: sent. Anything else (another lost document, a day the printer
// closed at another time): the cashier decides from the printer's report.
PosCore::CashResend PosCore::judgeCashResend(FiscalPrinter *printer, const Document &document, bool deposit,
                                             QString *figures)
{
    if (!printer->readsCashInOut()) {
        qWarning() << objectName() << "Stampac ne javlja stanje gotovine, uplata/isplata nije poslata" << document.id();
        return CashResend::Unreadable;
    }
    double in = 0;
    double out = 0;
    if (!printer->readCashInOut(&in, &out)) {
        qCritical() << objectName() << "Stanje gotovine nije procitano, uplata/isplata nije poslata" << document.id();
        return CashResend::Failed;
    }
    bool read = false;
    const qint64 others = bookedCashSinceZ(deposit, document.id(), printer->serialNumber(), &read);
    if (!read) {
        printer->setLastError(QString::fromUtf8("Uplate i isplate nisu pročitane iz baze"));
        return CashResend::Failed;
    }
    const qint64 own = qRound64((document.fiscal ? document.fiscal->amount() : 0.0) * 100);
    const qint64 held = qRound64((deposit ? in : out) * 100);
    if (figures) {
        *figures = QString::fromUtf8("štampač %1 %2, proknjiženo bez ovog dokumenta %3, ovaj dokument %4")
                       .arg(deposit ? QStringLiteral("uplate") : QStringLiteral("isplate"), money(held), money(others),
                            money(own));
    }
    if (held == others + own)
        return CashResend::AlreadyBooked;
    if (held == others)
        return CashResend::Sent;
    qCritical() << objectName() << "Stanje gotovine stampaca se ne slaze sa uplatama i isplatama" << document.id()
                << held << others << own;
    return CashResend::Mismatch;
}

qint64 PosCore::bookedCashSinceZ(bool deposit, int except, const QString &device, bool *read)
{
    *read = false;
    // A Z report closes the fiscal period and the next one starts at that moment.
    const FiscalClosureModel *days = FiscalClosureModel::instance();
    const FiscalClosure *period = days && days->rowCount() > 0 ? days->at(0) : nullptr;
    const QDateTime since = period ? period->startedAt() : QDateTime(SystemClock::now().date(), QTime(0, 0));
    if (!Baza::instance())
        return 0;
    SqlQuery query(Baza::instance()->threadConnection());
    // As for the day's list: the text bound a day early takes the index on the date, and
    // the moment itself is judged on the value read back.
    query.prepare(
        QStringLiteral("SELECT document.issue_date, fiscal.amount FROM document JOIN document_type ON "
                       "document_type.id = document.type_id JOIN fiscal ON fiscal.id = document.id WHERE "
                       "document.issue_date >= ? AND document.status = 'ok' AND document_type.fiscal = ? "
                       "AND document.fiscal_id IS NOT NULL AND document.fiscal_id <> 0 AND document.id <> ? AND "
                       "(COALESCE(?, '') = '' OR COALESCE(fiscal.device, '') = '' OR fiscal.device = ?)"));
    query.addBindValue(since.date().addDays(-1).toString(Qt::ISODate));
    query.addBindValue(deposit ? int(DepositMode) : int(WithdrawalMode));
    query.addBindValue(except);
    // Another till's printer booked its own documents; those written before printers were
    // named on them count for every printer, as before.
    query.addBindValue(device);
    query.addBindValue(device);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska pretrage uplata i isplata od Z izvjestaja" << query.lastError().text();
        return 0;
    }
    qint64 cents = 0;
    while (query.next()) {
        if (query.value(0).toDateTime().toLocalTime() >= since)
            cents += qRound64(query.value(1).toDouble() * 100);
    }
    *read = true;
    return cents;
}
