// Receipts the printer printed while the program was stopped before it could store their
// numbers (killed, or the power gone, between the printer's close answer and the document's
// save): read back from the printer's electronic journal at start.
//
// The printer prints one receipt at a time, in the order the documents were closed. That
// order is read from the document's issue date, which stops moving once the document is
// stored closed (then its id): not from its number, which the back office replaces with
// its own, in the order the documents reached it, once they are uploaded. So the receipts
// in the journal and the closed receipt documents of the fiscal day run in the same order:
// a receipt no document claims belongs to a document without a number closed after the
// document of the claimed receipt before it and before the one of the claimed receipt
// after it, the latest such with its total. A document printed with its number unknown
// takes its place in that order and is given its receipt's number the same way.
//
// Several tills may share the fiscal day, each printer numbering its receipts from 1: a
// document belongs to the printer whose serial its fiscal row names (written before the
// receipt goes out). Only this printer's documents claim a receipt of its journal or are
// offered one; a row without a serial (written before serials were kept, or by a printer
// that does not tell its own) counts as any printer's, as before, and so does every row
// while this printer's own serial is unknown (an unknown serial is a null string, bound as
// NULL, not as an empty text: the statements take both as unknown).
// Nothing is ever printed again here, and a number already stored is never given a second
// time.
#include "fiscal/framework/fiscalprinter.h"

#include "core/money.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "trade/documents/document.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {
/// How far the printer's clock may stand from the computer's.
constexpr int kJournalClockSlackSecs = 10 * 60;
/// How long the start-up waits for the journal.
constexpr int kJournalReadBoundMs = 30000;

/// The documents the journal matches now running may number, each with the count of matches
/// that hold it.
QMutex matchedMutex;
QHash<int, int> matched;

/// Holds documents as being matched for as long as it lives.
class MatchedDocuments
{
public:
    explicit MatchedDocuments(const QList<int> &ids)
        : m_ids(ids)
    {
        QMutexLocker lock(&matchedMutex);
        for (const int id : m_ids)
            ++matched[id];
    }
    ~MatchedDocuments()
    {
        QMutexLocker lock(&matchedMutex);
        for (const int id : qAsConst(m_ids)) {
            if (--matched[id] <= 0)
                matched.remove(id);
        }
    }
    MatchedDocuments(const MatchedDocuments &) = delete;
    MatchedDocuments &operator=(const MatchedDocuments &) = delete;

private:
    const QList<int> m_ids;
};

/// A closed receipt document of the fiscal day: where it stands in the order of closing.
struct JournalDocument
{
    int id = 0;
    qint64 cents = 0;
    QDateTime issued;
    /// Printed with its number unknown: it owns a receipt but takes no number.
    bool numberUnknown = false;
    bool used = false;
    bool before(const QDateTime &otherIssued, int otherId) const
    {
        return issued != otherIssued ? issued < otherIssued : id < otherId;
    }
    bool after(const QDateTime &otherIssued, int otherId) const
    {
        return issued != otherIssued ? issued > otherIssued : id > otherId;
    }
};

/// The closed receipt documents of the fiscal day without a number (and those printed with
/// it unknown), with the totals of their fiscal lines, in the order closed.
QList<JournalDocument> journalDocuments(int fiscalClosureId, const QList<int> &unnumbered, const QString &device)
{
    QList<JournalDocument> documents;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral(
        "SELECT document.id, document.issue_date, COALESCE(document.fiscal_id, 0), "
        "(SELECT COALESCE(SUM(ROUND(document_item.quantity * document_item.price - COALESCE(document_item.discount, "
        "0), "
        "2)), 0) FROM document_item JOIN item ON item.id = document_item.item_id WHERE document_item.document_id = "
        "document.id AND item.fiscal_id > 0) FROM document JOIN document_type ON document_type.id = document.type_id "
        "LEFT JOIN fiscal ON fiscal.id = document.id "
        "WHERE document.status = 'ok' AND document_type.fiscal = 3 AND document.fiscal_closure_id = ? AND "
        "(document.fiscal_id IS NULL OR document.fiscal_id = 0 OR document.fiscal_id = ?) AND "
        "(COALESCE(?, '') = '' OR COALESCE(fiscal.device, '') = '' OR fiscal.device = ?) AND "
        "COALESCE(fiscal.signature, '') = ''"));
    query.addBindValue(fiscalClosureId);
    query.addBindValue(kFiscalNumberUnknown);
    query.addBindValue(device);
    query.addBindValue(device);
    if (!query.exec())
        return documents;
    while (query.next()) {
        JournalDocument document;
        document.id = query.value(0).toInt();
        document.issued = query.value(1).toDateTime();
        document.numberUnknown = query.value(2).toInt() == kFiscalNumberUnknown;
        document.cents = Money::cents(query.value(3).toDouble());
        if (document.numberUnknown || unnumbered.contains(document.id))
            documents << document;
    }
    std::sort(documents.begin(), documents.end(),
              [](const JournalDocument &a, const JournalDocument &b) { return a.before(b.issued, b.id); });
    return documents;
}

/// A numbered receipt document of the fiscal day: where it stands in the order of closing.
struct NumberedDocument
{
    QDateTime issued;
    int id = 0;
    int receipt = 0;
};

/// The closed receipt documents of the fiscal day that hold a receipt's number of this
/// printer (`device`), in the order closed.
QList<NumberedDocument> numberedDocuments(int fiscalClosureId, const QString &device)
{
    QList<NumberedDocument> documents;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral(
        "SELECT document.issue_date, document.id, document.fiscal_id FROM document JOIN document_type ON "
        "document_type.id = document.type_id LEFT JOIN fiscal ON fiscal.id = document.id WHERE document.status = "
        "'ok' AND document_type.fiscal = 3 AND document.fiscal_closure_id = ? AND document.fiscal_id > 0 AND "
        "(COALESCE(?, '') = '' OR COALESCE(fiscal.device, '') = '' OR fiscal.device = ?)"));
    query.addBindValue(fiscalClosureId);
    query.addBindValue(device);
    query.addBindValue(device);
    if (!query.exec())
        return documents;
    while (query.next())
        documents << NumberedDocument { query.value(0).toDateTime(), query.value(1).toInt(), query.value(2).toInt() };
    std::sort(documents.begin(), documents.end(), [](const NumberedDocument &a, const NumberedDocument &b) {
        return a.issued != b.issued ? a.issued < b.issued : a.id < b.id;
    });
    return documents;
}

/// The part of the journal that can hold the receipts of some unnumbered documents: from
/// the moment the numbered document before them was closed (its receipt is the floor of the
/// match) up to the receipt of the numbered document after them, by that receipt's number:
/// the next sale may be closed while this one prints, so its close says nothing of when
/// this receipt ended. Without a numbered document before them, from the first of them;
/// without one after them, up to the match's start.
struct JournalSpan
{
    QDateTime from;
    /// The receipt that ends the span; 0: none, the span runs to the match's start.
    int lastReceipt = 0;
    /// When the document of that receipt was closed (none without it).
    QDateTime until;
};

/// The document of the fiscal day numbered by this printer (`device`) that holds the receipt
/// number, by its issue date and id: false when none does. A failed look-up counts as held
/// (the number is then left alone).
bool journalClaimer(int receipt, int fiscalClosureId, const QString &device, QDateTime *issued, int *id)
{
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral(
        "SELECT document.issue_date, document.id FROM document LEFT JOIN fiscal ON fiscal.id = document.id WHERE "
        "document.fiscal_id = ? AND document.fiscal_closure_id = ? AND (COALESCE(?, '') = '' OR "
        "COALESCE(fiscal.device, '') = '' OR fiscal.device = ?) ORDER BY document.id"));
    query.addBindValue(receipt);
    query.addBindValue(fiscalClosureId);
    query.addBindValue(device);
    query.addBindValue(device);
    *issued = QDateTime();
    *id = 0;
    if (!query.exec())
        return true;
    if (!query.next())
        return false;
    *issued = query.value(0).toDateTime();
    *id = query.value(1).toInt();
    return true;
}
} // namespace

QPair<QDateTime, QDateTime> FiscalPrinter::journalWallSpan(const QDateTime &from, const QDateTime &to)
{
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    if (start.offsetFromUtc() == end.offsetFromUtc())
        return qMakePair(start, end);
    return qMakePair(start.addSecs(-3600), end.addSecs(3600));
}

QList<FPJournalReceipt> FiscalPrinter::journalReceipts(const QStringList &) const
{
    return {};
}

bool FiscalPrinter::journalHoldsReceipts() const
{
    return false;
}

bool FiscalPrinter::readJournal(const QDateTime &from, const QDateTime &to, QStringList *lines, int boundMs,
                                int lastReceipt)
{
    // The lines come in the printer's thread; the list outlives this call should the
    // printer still answer after the bound.
    struct Collected
    {
        QMutex mutex;
        QStringList lines;
        /// Where the receipt being read begins.
        int receiptStart = 0;
        bool ended = false;
        /// The request queued after the last receipt asked for is off the list.
        bool dropped = false;
    };
    const auto collected = std::make_shared<Collected>();
    const QMetaObject::Connection connection = connect(
        this, &FiscalPrinter::receivedKlen, this,
        [this, collected, lastReceipt](const QString &text) {
            QMutexLocker lock(&collected->mutex);
            collected->lines << text;
            if (lastReceipt <= 0 || collected->ended)
                return;
            const QList<FPJournalReceipt> read = journalReceipts(collected->lines.mid(collected->receiptStart));
            if (read.isEmpty())
                return;
            collected->receiptStart = collected->lines.size();
            if (std::none_of(read.cbegin(), read.cend(),
                             [lastReceipt](const FPJournalReceipt &receipt) { return receipt.number >= lastReceipt; }))
                return;
            // The rest of the journal is not asked for. The driver queues its request for the
            // next line once this one is handed over (the command answered now is the read's)
            // and sends it at once, before anything queued from here can run: taken off the
            // list in flight, its answer would complete whatever stands at the head of the list
            // then (the next read's request, or the first command of a receipt started
            // meanwhile). So nothing is sent until it is off the list.
            collected->ended = true;
            int code = 0;
            {
                QMutexLocker printerLock(&mutex);
                code = sentCommand.code;
            }
            const bool wasPaused = paused();
            setPaused(true);
            QMetaObject::invokeMethod(
                this,
                [this, code, collected, wasPaused] {
                    {
                        QMutexLocker lock(&mutex);
                        for (int i = commands.size() - 1; i >= 0; --i) {
                            if (commands.at(i).code == code)
                                commands.removeAt(i);
                        }
                    }
                    if (!wasPaused) {
                        setPaused(false);
                        emit fastRollCall();
                    }
                    QMutexLocker lock(&collected->mutex);
                    collected->dropped = true;
                },
                Qt::QueuedConnection);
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
    QByteArray requestData;
    {
        QMutexLocker lock(&mutex);
        if (commands.size() > queuedBefore) {
            requestCode = commands.last().code;
            requestData = commands.last().data;
        }
    }
    // A driver that takes the command off the list as it sends it (QUORION) keeps it in
    // `sentCommand` until the answer, whose lines come before the wait for it ends.
    const auto requestQueued = [this, requestCode, requestData] {
        QMutexLocker lock(&mutex);
        if (waitingResponse() && sentCommand.code == requestCode && sentCommand.data == requestData)
            return true;
        for (const FiscalPrinterCommand &queued : qAsConst(commands)) {
            if (queued.code == requestCode)
                return true;
        }
        return false;
    };
    const bool read = requestCode >= 0 && waitUntil([&requestQueued] { return !requestQueued(); }, boundMs);
    disconnect(connection);
    // A read ended at its last receipt takes the requests of that code off the list a moment
    // later: the next read's own request must not be queued before that, or it goes too.
    const auto droppedOrNotEnded = [collected] {
        QMutexLocker lock(&collected->mutex);
        return !collected->ended || collected->dropped;
    };
    if (read)
        waitUntil(droppedOrNotEnded, boundMs);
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

bool FiscalPrinter::inJournalMatch(int documentId)
{
    QMutexLocker lock(&matchedMutex);
    return matched.contains(documentId);
}

QList<int> FiscalPrinter::recoverReceipts(const QList<int> &documentIds, bool *journalRead)
{
    if (journalRead)
        *journalRead = false;
    QList<int> recovered;
    const int period = FiscalClosureModel::instance()->currentId();
    if (!journalHoldsReceipts() || period <= 0)
        return recovered;
    // The documents printed with their number unknown are looked up whatever the list holds.
    const QString device = deviceIdentity();
    QList<JournalDocument> documents = journalDocuments(period, documentIds, device);
    if (documents.isEmpty())
        return recovered;
    // Until the match ends, the push holds them back: the number may still come.
    QList<int> ids;
    for (const JournalDocument &document : qAsConst(documents))
        ids << document.id;
    const MatchedDocuments held(ids);
    // Each document's receipt lies between the receipts of the numbered documents closed
    // around it: only those stretches are read, however far apart they are in the day. The
    // documents between the same two numbered ones share one stretch, read from the first of
    // them when no numbered one comes before (a stretch each would read the same receipts
    // again from each one on). A document never printed adds its own stretch, no longer
    // than the others.
    const QDateTime startedAt = SystemClock::now();
    const QList<NumberedDocument> numbered = numberedDocuments(period, device);
    QList<JournalSpan> spans;
    // `numbered[next]` is the first numbered document closed after the one at hand; `spanFloor`
    // the numbered one before the stretch added last (-1: none, -2: no stretch yet).
    int next = 0;
    int spanFloor = -2;
    for (const JournalDocument &document : qAsConst(documents)) {
        if (!document.issued.isValid())
            continue;
        while (next < numbered.size() && document.after(numbered.at(next).issued, numbered.at(next).id))
            ++next;
        if (next - 1 == spanFloor)
            continue;
        spanFloor = next - 1;
        JournalSpan span;
        span.from = next > 0 ? numbered.at(next - 1).issued : document.issued;
        if (next < numbered.size()) {
            span.lastReceipt = numbered.at(next).receipt;
            span.until = numbered.at(next).issued;
        }
        // A stretch whose read, with the clocks' slack, begins before the one before it ends
        // is read with it: the receipts between the two cost less than that slack read twice.
        if (!spans.isEmpty() && spans.last().until.isValid()
            && span.from.addSecs(-kJournalClockSlackSecs) <= spans.last().until) {
            spans.last().lastReceipt = span.lastReceipt;
            spans.last().until = span.until;
        } else {
            spans << span;
        }
    }
    if (spans.isEmpty())
        return recovered;
    // The match is fixed now, up to the last receipt before the first sale of this run closed
    // while it reads: that sale finds its own receipt, and an older sale with the same total
    // must not take it. The printer says each receipt's number as it ends one.
    struct FirstNew
    {
        QMutex mutex;
        int receipt = 0;
    };
    const auto firstNew = std::make_shared<FirstNew>();
    const QMetaObject::Connection printing = connect(
        this, &FiscalPrinter::lastReceiptIdChanged, this,
        [firstNew](int receipt) {
            QMutexLocker lock(&firstNew->mutex);
            if (firstNew->receipt == 0)
                firstNew->receipt = receipt;
        },
        Qt::DirectConnection);
    // Each stretch is parsed on its own: one cut short may end inside a receipt.
    QList<FPJournalReceipt> read;
    for (const JournalSpan &span : qAsConst(spans)) {
        QStringList lines;
        const bool done
            = readJournal(span.from.addSecs(-kJournalClockSlackSecs), startedAt.addSecs(kJournalClockSlackSecs), &lines,
                          kJournalReadBoundMs, span.lastReceipt);
        read << journalReceipts(lines);
        if (!done) {
            disconnect(printing);
            qCritical() << objectName() << "Zurnal stampaca nije procitan, dokumenti ostaju bez fiskalnog broja"
                        << lastError();
            return recovered;
        }
    }
    disconnect(printing);
    int firstNewReceipt = 0;
    {
        QMutexLocker lock(&firstNew->mutex);
        firstNewReceipt = firstNew->receipt;
    }
    if (firstNewReceipt == kFiscalNumberUnknown) {
        // Which of the receipts read is the new sale's cannot be told: the next start matches.
        qWarning() << objectName() << "Racun odstampan tokom citanja zurnala bez poznatog broja, zurnal se ne uparuje";
        return recovered;
    }
    // Read, and every document asked about can own one of its receipts: one that is not
    // found was not printed.
    if (journalRead) {
        *journalRead = std::all_of(documentIds.cbegin(), documentIds.cend(), [&documents](int id) {
            return std::any_of(documents.cbegin(), documents.cend(),
                               [id](const JournalDocument &document) { return document.id == id; });
        });
    }
    // In the order printed, each once (the stretches of the journal read may overlap), and
    // none from the first receipt of a sale closed since the match began.
    QList<FPJournalReceipt> printed;
    QSet<int> seen;
    for (const FPJournalReceipt &receipt : qAsConst(read)) {
        if ((firstNewReceipt > 0 && receipt.number >= firstNewReceipt) || seen.contains(receipt.number))
            continue;
        seen.insert(receipt.number);
        printed << receipt;
    }
    std::stable_sort(printed.begin(), printed.end(),
                     [](const FPJournalReceipt &a, const FPJournalReceipt &b) { return a.number < b.number; });
    // Where each receipt's document stands, for the claimed ones.
    QList<QPair<QDateTime, int>> claimers;
    QList<bool> claimed;
    for (const FPJournalReceipt &receipt : printed) {
        QDateTime issued;
        int id = 0;
        claimed << journalClaimer(receipt.number, period, device, &issued, &id);
        claimers << qMakePair(issued, id);
    }
    // From the newest receipt back: `upper` is the place of the document of the newer
    // receipt handled last; an unclaimed receipt goes below it and above the document of
    // the nearest older claimed receipt.
    bool bounded = false;
    QPair<QDateTime, int> upper;
    for (int r = printed.size() - 1; r >= 0; --r) {
        const FPJournalReceipt &receipt = printed.at(r);
        if (claimed.at(r)) {
            upper = claimers.at(r);
            bounded = true;
            continue;
        }
        bool floored = false;
        QPair<QDateTime, int> lower;
        for (int older = r - 1; older >= 0 && !floored; --older) {
            if (claimed.at(older)) {
                lower = claimers.at(older);
                floored = true;
            }
        }
        const qint64 cents = Money::cents(receipt.total);
        int match = -1;
        for (int d = documents.size() - 1; d >= 0 && match < 0; --d) {
            const JournalDocument &document = documents.at(d);
            if (document.used || document.cents != cents || (bounded && !document.before(upper.first, upper.second))
                || (floored && !document.after(lower.first, lower.second)))
                continue;
            match = d;
        }
        if (match < 0) {
            qInfo() << objectName() << "Racun iz zurnala" << receipt.number
                    << "ne odgovara dokumentima bez fiskalnog broja";
            continue;
        }
        JournalDocument &owner = documents[match];
        owner.used = true;
        upper = qMakePair(owner.issued, owner.id);
        bounded = true;
        Document document;
        document.dbSelect(owner.id);
        document.setFiscalId(receipt.number);
        if (!document.dbSave()) {
            qCritical() << objectName() << "Broj racuna iz zurnala nije upisan, dokument" << owner.id;
            continue;
        }
        if (owner.numberUnknown)
            qWarning() << objectName() << "Racun odstampan bez poznatog broja, broj iz zurnala" << receipt.number
                       << "upisan dokumentu" << owner.id;
        else
            qWarning() << objectName() << "Racun odstampan prije prekida programa, broj iz zurnala" << receipt.number
                       << "upisan dokumentu" << owner.id;
        recovered << owner.id;
    }
    return recovered;
}
