// Receipts the printer printed while the program was stopped before it could store their
// numbers (killed, or the power gone, between the printer's close answer and the document's
// save): read back from the printer's electronic journal at start.
//
// The printer prints one receipt at a time, in the order the documents were closed, and
// nothing prints between the program's stop and this check. So when the newest receipt in
// the journal is claimed by no document, it is the receipt of the last document sent to the
// printer: among the closed documents without a number, the newest whose total is the
// receipt's; the unclaimed receipts before it go the same way to the documents closed
// before that one. A claimed newest receipt means the documents without a number were
// never printed. Only sales closed after the last one the printer numbered take part, and
// none when that one was printed with its number unknown (its receipt would look like
// theirs). Nothing is ever printed again here, and a number already stored is never
// given a second time. Documents are taken in the order they were closed: by the number
// each drew at its close, then by id.
#include "fiscal/framework/fiscalprinter.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "pos/documents/document.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {
/// How far the printer's clock may stand from the computer's.
constexpr int kJournalClockSlackSecs = 10 * 60;
/// How long the start-up waits for the journal.
constexpr int kJournalReadBoundMs = 30000;

/// Whether a stored document of the same fiscal day already holds the receipt number.
bool journalNumberClaimed(int number, int fiscalClosureId)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(fiscalClosureId > 0
                      ? QStringLiteral("SELECT COUNT(*) FROM document WHERE fiscal_id = ? AND fiscal_closure_id = ?")
                      : QStringLiteral("SELECT COUNT(*) FROM document WHERE fiscal_id = ?"));
    query.addBindValue(number);
    if (fiscalClosureId > 0)
        query.addBindValue(fiscalClosureId);
    // A failed look-up counts as claimed: the number is then left alone.
    return !query.exec() || !query.next() || query.value(0).toInt() != 0;
}

/// The receipt document of the fiscal day closed last among those holding a fiscal id
/// (a receipt number, or -2 for printed with the number unknown): false when there is none.
bool journalLastFiscalised(int fiscalClosureId, int *number, int *id, int *fiscalId)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT COALESCE(document.number, 0), document.id, document.fiscal_id FROM document JOIN "
                                 "document_type ON document_type.id = document.type_id WHERE document.status = 'ok' AND "
                                 "document_type.fiscal = 3 AND document.fiscal_id IS NOT NULL AND document.fiscal_id <> 0 "
                                 "AND document.fiscal_closure_id = ? ORDER BY COALESCE(document.number, 0) DESC, "
                                 "document.id DESC LIMIT 1"));
    query.addBindValue(fiscalClosureId);
    if (!query.exec() || !query.next())
        return false;
    *number = query.value(0).toInt();
    *id = query.value(1).toInt();
    *fiscalId = query.value(2).toInt();
    return true;
}
} // namespace

QList<FPJournalReceipt> FiscalPrinter::journalReceipts(const QStringList &) const
{
    return {};
}

bool FiscalPrinter::journalHoldsReceipts() const
{
    return false;
}

bool FiscalPrinter::readJournal(const QDateTime &from, const QDateTime &to, QStringList *lines, int boundMs)
{
    // The lines come in the printer's thread; the list outlives this call should the
    // printer still answer after the bound.
    struct Collected
    {
        QMutex mutex;
        QStringList lines;
    };
    const auto collected = std::make_shared<Collected>();
    const QMetaObject::Connection connection = connect(
        this, &FiscalPrinter::receivedKlen, this,
        [collected](const QString &text) {
            QMutexLocker lock(&collected->mutex);
            collected->lines << text;
        },
        Qt::DirectConnection);
    setLastError(QString());
    // The journal is read while the driver's request for it, or the next one it queues,
    // waits in the command list; other work of the printer (a receipt the cashier closes
    // meanwhile) is not waited for.
    int queuedBefore = 0;
    {
        QMutexLocker lock(&mutex);
        queuedBefore = commands.size();
    }
    readKlen(from, to);
    int requestCode = -1;
    {
        QMutexLocker lock(&mutex);
        if (commands.size() > queuedBefore)
            requestCode = commands.last().code;
    }
    const auto requestQueued = [this, requestCode] {
        QMutexLocker lock(&mutex);
        for (const FiscalPrinterCommand &queued : qAsConst(commands)) {
            if (queued.code == requestCode)
                return true;
        }
        return false;
    };
    const bool read = requestCode >= 0 && waitUntil([&requestQueued] { return !requestQueued(); }, boundMs);
    disconnect(connection);
    if (requestCode < 0) {
        setLastError(QCoreApplication::translate("FiscalPrinter", "Zurnal stampaca nije procitan"));
        return false;
    }
    if (!read) {
        // A printer that does not answer would be asked again without end, and no receipt
        // could start behind the request.
        const auto dropRequest = [this] { cancelAll(); };
        if (thread() == QThread::currentThread())
            dropRequest();
        else
            QMetaObject::invokeMethod(this, dropRequest, Qt::BlockingQueuedConnection);
        setLastError(QCoreApplication::translate("FiscalPrinter", "Zurnal stampaca nije procitan"));
        return false;
    }
    QMutexLocker lock(&collected->mutex);
    for (const QString &line : qAsConst(collected->lines))
        *lines << (line.endsWith(QLatin1Char('\n')) ? line.chopped(1) : line);
    return lastError().isEmpty();
}

QList<int> FiscalPrinter::recoverReceipts(const QList<int> &documentIds)
{
    QList<int> recovered;
    if (documentIds.isEmpty() || !journalHoldsReceipts())
        return recovered;
    struct Candidate
    {
        int id = 0;
        int number = 0;
        int fiscalClosureId = 0;
        qint64 cents = 0;
        QDateTime issued;
    };
    QList<Candidate> candidates;
    for (const int id : documentIds) {
        Document document;
        document.dbSelect(id);
        if (document.saveState() != Record::Saved || document.fiscalId() != 0 || document.status() != QLatin1String("ok"))
            continue;
        FPReceipt receipt(nullptr);
        QMap<int, Item *> seen;
        fillReceipt(&document, &receipt, true, &seen);
        Candidate candidate;
        candidate.id = id;
        candidate.number = document.number();
        candidate.fiscalClosureId = document.value(QStringLiteral("fiscal_closure_id")).toInt();
        candidate.cents = qRound64(receipt.salesSum() * 100);
        candidate.issued = document.issueDate();
        candidates << candidate;
    }
    if (candidates.isEmpty())
        return recovered;
    // In the order closed: by the number drawn at the close, then by id.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.number != b.number ? a.number < b.number : a.id < b.id;
    });
    // Only sales closed after the last one the printer numbered can own the receipts after
    // its receipt; when that one's number is unknown, its receipt cannot be told from theirs.
    int lastNumber = 0;
    int lastId = 0;
    int lastFiscalId = 0;
    if (journalLastFiscalised(candidates.last().fiscalClosureId, &lastNumber, &lastId, &lastFiscalId)) {
        if (lastFiscalId < 0) {
            qWarning() << objectName() << "Posljednji racun odstampan bez poznatog broja, dokument" << lastId
                       << "- brojevi iz zurnala se ne preuzimaju";
            return recovered;
        }
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [lastNumber, lastId](const Candidate &c) {
                                            return c.number != lastNumber ? c.number < lastNumber : c.id < lastId;
                                        }),
                         candidates.end());
        if (candidates.isEmpty())
            return recovered;
    }
    QDateTime newestIssue;
    for (const Candidate &candidate : qAsConst(candidates)) {
        if (candidate.issued.isValid() && (!newestIssue.isValid() || candidate.issued > newestIssue))
            newestIssue = candidate.issued;
    }
    const QDateTime now = SystemClock::now();
    const QDateTime from = (newestIssue.isValid() ? newestIssue : now.addDays(-1)).addSecs(-kJournalClockSlackSecs);
    QStringList lines;
    if (!readJournal(from, now.addSecs(kJournalClockSlackSecs), &lines, kJournalReadBoundMs)) {
        qCritical() << objectName() << "Zurnal stampaca nije procitan, dokumenti ostaju bez fiskalnog broja" << lastError();
        return recovered;
    }
    const QList<FPJournalReceipt> printed = journalReceipts(lines);
    if (printed.isEmpty()) {
        qInfo() << objectName() << "U zurnalu stampaca nema racuna za dokumente bez fiskalnog broja";
        return recovered;
    }
    // Back from the newest receipt while no document claims it; each goes to the newest
    // document with its total that was closed before the one the later receipt went to.
    int below = candidates.size();
    for (int r = printed.size() - 1; r >= 0; --r) {
        const FPJournalReceipt &receipt = printed.at(r);
        if (journalNumberClaimed(receipt.number, candidates.last().fiscalClosureId)) {
            qInfo() << objectName() << "Racun iz zurnala vec pripada dokumentu, broj" << receipt.number;
            break;
        }
        const qint64 cents = qRound64(receipt.total * 100);
        int match = below - 1;
        while (match >= 0 && candidates.at(match).cents != cents)
            --match;
        if (match < 0) {
            qInfo() << objectName() << "Racun iz zurnala" << receipt.number << "ne odgovara dokumentima bez fiskalnog broja";
            break;
        }
        const int id = candidates.at(match).id;
        Document document;
        document.dbSelect(id);
        document.setFiscalId(receipt.number);
        if (!document.dbSave()) {
            qCritical() << objectName() << "Broj racuna iz zurnala nije upisan, dokument" << id;
            break;
        }
        qWarning() << objectName() << "Racun odstampan prije prekida programa, broj iz zurnala" << receipt.number
                   << "upisan dokumentu" << id;
        recovered << id;
        below = match;
    }
    return recovered;
}
