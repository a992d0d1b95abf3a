// Fiscalising a saved sales document through the printer: a deposit, a withdrawal or a
// receipt, by the document type's fiscal mode, waiting in a local event loop for the printer.
//
// The fiscal id a document keeps: a positive value is the device's receipt number;
// kFiscalNumberUnknown means printed with its number unknown (stored, counted as printed,
// never printed again); -1, the operator's skip, stays on the receipt only; 0 or NULL is not
// fiscalised.
#include "fiscal/framework/fiscalprinter.h"

#include "core/job.h"
#include "core/systemclock.h"
#include "core/wiring.h"
#include "db/baza.h"
#include "db/fiscal.h"
#include "db/sqlquery.h"
#include "gui/jobform.h"
#include "gui/messagelist.h"
#include "io/serialport.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {
enum FiscalMode { DepositMode = 1, WithdrawalMode = 2, ReceiptMode = 3 };
constexpr int kSkipped = -1;
} // namespace

QString FiscalPrinter::lineName() const
{
    // The configuration wires the printer's outgoing bytes to its port: that port's device.
    const Wiring::Receiver wired = Wiring::receiverOf(this, QStringLiteral("sent"));
    if (wired.name.isEmpty())
        return QString();
    const QString receiver = wired.name;
    const QObject *port = wired.object;
    // A "COM" name is a new pseudo terminal on this system, opened through the multiplexer:
    // the shop knows the line by the name it configured (the status bar shows it too).
    if (const auto *serial = qobject_cast<const SerialPort *>(port))
        if (!serial->pseudoTerminalName().isEmpty())
            return serial->pseudoTerminalName();
    const QString address = port ? port->property("address").toString() : QString();
    return address.isEmpty() ? receiver : address;
}

QString FiscalPrinter::silentPrinterError() const
{
    const QString line = lineName();
    if (line.isEmpty())
        return QCoreApplication::translate("FiscalPrinter", "Račun nije odštampan: štampač ne odgovara");
    return QCoreApplication::translate("FiscalPrinter", "Račun nije odštampan: štampač ne odgovara (port %1)").arg(line);
}

void FiscalPrinter::receiptAnswered()
{
    {
        QMutexLocker lock(&mutex);
        if (currentReceipt && currentReceipt->isPrinting())
            currentReceipt->setAnswered(true);
    }
    if (m_lineSilent) {
        m_lineSilent = false;
        emit lineAnswered();
    }
}

void FiscalPrinter::commandUnanswered()
{
    {
        QMutexLocker lock(&mutex);
        if (currentReceipt && currentReceipt->has(FPReceipt::CloseSent))
            currentReceipt->mark(FPReceipt::CloseUnanswered);
    }
    if (m_lineSilent)
        return;
    m_lineSilent = true;
    emit lineSilent();
}

void FiscalPrinter::receiptRefused(const QString &reason)
{
    noteLastError(reason);
    receiptAnswered();
    QMutexLocker lock(&mutex);
    if (currentReceipt && currentReceipt->isPrinting())
        currentReceipt->mark(FPReceipt::Refused);
}

void FiscalPrinter::commandSent(const FiscalPrinterCommand &sent)
{
    if (sent.closes)
        receiptCloseSent();
}

void FiscalPrinter::receiptCloseQueued()
{
    QMutexLocker lock(&mutex);
    if (currentReceipt && currentReceipt->isPrinting())
        currentReceipt->mark(FPReceipt::CloseMarked);
}

void FiscalPrinter::receiptCloseSent()
{
    QMutexLocker lock(&mutex);
    if (!currentReceipt || !currentReceipt->isPrinting())
        return;
    // Sent again: its first sending went unanswered.
    if (currentReceipt->has(FPReceipt::CloseSent))
        currentReceipt->mark(FPReceipt::CloseUnanswered);
    currentReceipt->mark(FPReceipt::CloseSent);
}

void FiscalPrinter::stopWaiting()
{
    m_stopWaiting = true;
}

QString FiscalPrinter::deviceIdentity()
{
    if (serialNumber().isEmpty() && journalHoldsReceipts()) {
        // Asked only where the journal match needs it; what the question leaves in the
        // error is not the receipt's.
        const QString error = lastError();
        getSerialNumber();
        setLastError(error);
    }
    return serialNumber();
}

void FiscalPrinter::markDevice(Document *document)
{
    // Written before the receipt goes out: after a stop, the journal match takes a receipt
    // as this printer's document's only when the document says it went to this printer.
    const QString device = deviceIdentity();
    if (device.isEmpty() || !document->fiscal || document->fiscal->device() == device)
        return;
    document->fiscal->setDevice(device);
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("UPDATE fiscal SET device = ? WHERE id = ?"));
    query.addBindValue(device);
    query.addBindValue(document->id());
    bool written = query.exec() && query.numRowsAffected() > 0;
    if (!written) {
        SqlQuery insert(Baza::instance()->threadConnection());
        insert.prepare(QStringLiteral("INSERT INTO fiscal (id, document_id, device) VALUES (?, ?, ?)"));
        insert.addBindValue(document->id());
        insert.addBindValue(document->id());
        insert.addBindValue(device);
        written = insert.exec();
    }
    if (!written)
        qCritical() << objectName() << "Stampac nije upisan u fiskalne podatke dokumenta" << document->id();
}

bool FiscalPrinter::matchJournalFirst(Document *document)
{
    if (!m_journalFirst.contains(document->id()) || !journalHoldsReceipts())
        return true;
    setLastError(QString());
    const QList<int> recovered = recoverReceipts({ document->id() });
    if (recovered.contains(document->id())) {
        Document stored;
        stored.dbSelect(document->id());
        m_journalFirst.remove(document->id());
        document->setFiscalId(stored.fiscalId());
        qWarning() << objectName() << "Racun nadjen u zurnalu, nije ponovo stampan, dokument" << document->id();
        return false;
    }
    if (!lastError().isEmpty()) {
        // Unread, the journal may hold the receipt: printing it now could print it twice.
        setLastError(QCoreApplication::translate("FiscalPrinter", "Zurnal stampaca nije procitan, racun %1 nije ponovo "
                                                                  "stampan")
                         .arg(document->id()));
        return false;
    }
    m_journalFirst.remove(document->id());
    return true;
}

int FiscalPrinter::fiscalizeWaitMs() const
{
    return receiptTimeout() > 0 ? receiptTimeout() + confirmTimeout() + 5000 : 120000;
}

bool FiscalPrinter::isIdle()
{
    QMutexLocker lock(&mutex);
    return commands.isEmpty() && queueSize() == 0 && !currentReceipt && receiptQueue.isEmpty() && !waitingResponse();
}

bool FiscalPrinter::waitUntil(const std::function<bool()> &done, int boundMs, const WakeOn &wakeOn)
{
    if (done())
        return true;
    if (boundMs < 0)
        boundMs = fiscalizeWaitMs();
    // The bound reads the system's clock, as the printer's own deadlines do; the same span
    // of real time ends it too, should that clock stand still.
    const qint64 deadline = SystemClock::currentMSecsSinceEpoch() + boundMs;
    // Only a stop asked during this wait ends it.
    m_stopWaiting = false;
    QEventLoop loop;
    const std::function<void()> check = [&] {
        if (done() || m_stopWaiting || SystemClock::currentMSecsSinceEpoch() >= deadline)
            loop.quit();
    };
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    // Declared after the loop: its connections go before the loop and `check` do.
    QObject woken;
    if (wakeOn)
        wakeOn(&woken, check);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    bound.start(boundMs);
    loop.exec();
    if (m_stopWaiting && !done())
        qWarning() << objectName() << "Cekanje na stampac prekinuto";
    m_stopWaiting = false;
    return done();
}

void FiscalPrinter::fiscalize(Document *document)
{
    if (!document)
        return;
    if (document->fiscalId() != 0) {
        qCritical() << objectName() << "Dokument ranije fiskalizovan";
        return;
    }
    const DocumentType *type = document->documentType();
    const int mode = type ? type->fiscal() : 0;
    if (mode == ReceiptMode) {
        fiscalizeReceipt(document);
        return;
    }
    if (mode != DepositMode && mode != WithdrawalMode)
        return;
    const double amount = document->fiscal ? document->fiscal->amount() : 0.0;
    // Tills on one server each book their cash on their own printer: the mark tells, when a
    // deposit's answer was lost, which documents this printer's cash figure holds.
    markDevice(document);
    // Judged by what this call leaves: an earlier error does not count, and the call only
    // queues, so the verdict waits until the printer has sent it and had it answered.
    setLastError(QString());
    if (mode == DepositMode)
        deposit(amount);
    else
        withdraw(amount);
    if (!waitUntil([this] { return isIdle(); })) {
        setLastError(QCoreApplication::translate("FiscalPrinter", "Isteklo vrijeme za fiskalizaciju dokumenta %1")
                         .arg(document->id()));
        return;
    }
    if (!lastError().isEmpty())
        return;
    document->setFiscalId(document->id());
    document->dbSave();
}

void FiscalPrinter::fiscalizeReceipt(Document *document)
{
    // A receipt that went to a silent printer may have been printed with its answers lost.
    if (!matchJournalFirst(document))
        return;
    markDevice(document);
    auto *job = new Job(QStringLiteral("Fiskalizacija dokumenta ") + QString::number(document->id()));
    // Its window follows the document: a number the printer gives late closes it.
    job->setProperty(JobForm::kDocumentProperty, document->id());
    job->setTotal(1);
    auto *receipt = new FPReceipt(nullptr);
    documentToReceipt(document, receipt, true);
    bool finished = false;
    bool failed = false;
    bool loaded = false;
    QObject guard;
    QObject::connect(receipt, &FPReceipt::completed, &guard, [&finished] { finished = true; });
    QObject::connect(receipt, &FPReceipt::failed, &guard, [&finished, &failed] { finished = failed = true; });
    QObject::connect(receipt, &FPReceipt::printingChanged, &guard, [&loaded](bool printing) { loaded |= printing; });
    // The cashier's cancel in the job's window cancels the receipt on the printer.
    QObject::connect(job, &Job::terminateChanged, &guard, [this](bool cancel) {
        if (cancel)
            cancelPrinting();
    });
    printReceipt(receipt);
    // The printer's verdict ends the wait when it arrives, not on the next poll.
    const auto wakeOnVerdict = [receipt](QObject *context, const std::function<void()> &check) {
        QObject::connect(receipt, &FPReceipt::completed, context, check);
        QObject::connect(receipt, &FPReceipt::failed, context, check);
    };
    Abandoned abandoned = Abandoned::Finished;
    if (!finished && receipt->isQueued() && !waitUntil([&finished] { return finished; }, -1, wakeOnVerdict)) {
        abandoned = abandon(receipt, document->id());
        if (abandoned == Abandoned::Ended || (abandoned == Abandoned::Finished && !finished)) {
            // Let go of by the printer just now: its outcome is on its way from the printer's
            // thread. A printer that does not let go keeps it, and it counts as printed.
            abandoned = waitUntil([&finished] { return finished; }, 5000, wakeOnVerdict) ? Abandoned::Finished
                                                                                         : Abandoned::LeftToPrinter;
        }
    }
    int fiscalId = abandoned == Abandoned::LeftToPrinter ? kFiscalNumberUnknown
        : abandoned == Abandoned::Unanswered             ? 0
                                                         : receipt->fiscalId();
    if (abandoned == Abandoned::Finished && failed)
        fiscalId = failedReceiptVerdict(receipt, document, loaded);
    // The verdict is decided here, so it is said here, once, at critical level (the cashier's
    // window): what happened and what to do next. The steps that led to it log warnings.
    if (fiscalId > 0 || fiscalId == kFiscalNumberUnknown) {
        if (fiscalId == kFiscalNumberUnknown)
            qCritical().noquote() << objectName()
                                  << QCoreApplication::translate("FiscalPrinter",
                                                                 "Račun dokumenta %1 je odštampan, broj računa nije "
                                                                 "potvrđen: račun ne štampajte ponovo, provjerite "
                                                                 "fiskalni žurnal štampača")
                                         .arg(document->id());
        if (document->fiscalId() != fiscalId) {
            document->setFiscalId(fiscalId);
            document->dbSave();
        }
    } else if (fiscalId == kSkipped) {
        qWarning() << objectName() << "Stampanje preskoceno, dokument ostaje bez fiskalnog broja" << document->id();
    } else {
        if (abandoned == Abandoned::Unanswered) {
            noteLastError(silentPrinterError());
            m_journalFirst.insert(document->id());
        }
        qCritical().noquote() << objectName()
                              << QCoreApplication::translate("FiscalPrinter",
                                                             "Račun dokumenta %1 nije odštampan (%2): prodaja je "
                                                             "zaključena, ne pravite novi dokument; ispunite paragon "
                                                             "blok i fiskalizujte dokument naknadno preko Pregled "
                                                             "prodaje -> Pretraga dokumenata")
                                     .arg(document->id())
                                     .arg(MessageList::plainWords(lastError()));
        job->setErrorCount(1);
        job->noteLastError(lastError());
    }
    job->setCompleted(1);
    job->finish();
    job->release();
    // A receipt left to the printer is freed once the printer is done with it.
    if (abandoned != Abandoned::LeftToPrinter && abandoned != Abandoned::Unanswered)
        delete receipt;
}

// A receipt the printer's thread failed, whichever way (its time-out, a driver that gave up,
// a port that closed, the operator's cancel), is judged by what the printer said of it:
// - never answered: nothing of it can have been printed (unprinted, the printer is silent;
//   the journal is read first should it be sent again);
// - refused (an answer that says the command was not carried out), or ended before its
//   closing command went out: unprinted, printable again; a receipt the printer opened is
//   cancelled before the next one (the driver's recovery at the start of a receipt, or
//   `cancelLeftReceipt`);
// - its close sent and not answered as carried out, or a cancel that was not: it may have
//   been printed; the journal decides where the printer keeps one, else it counts as
//   printed with its number unknown, never as unprinted (which would print it twice).
int FiscalPrinter::failedReceiptVerdict(FPReceipt *receipt, Document *document, bool loaded)
{
    if (!lastError().isEmpty() && receipt->lastError().isEmpty())
        receipt->setLastError(lastError());
    const auto unprinted = [this, receipt](const QString &fallback) {
        noteLastError(receipt->lastError().isEmpty() ? fallback : receipt->lastError());
        return 0;
    };
    if (receipt->has(FPReceipt::Cancelled))
        return unprinted(QCoreApplication::translate("FiscalPrinter", "Racun otkazan, nije odstampan"));
    // A receipt the printer's thread failed at once, before this thread saw it loaded, tells
    // by the line: its last command went unanswered.
    if (!receipt->isAnswered()) {
        if (loaded || m_lineSilent) {
            noteLastError(silentPrinterError());
            m_journalFirst.insert(document->id());
            return 0;
        }
        return unprinted(QCoreApplication::translate("FiscalPrinter", "Racun nije odstampan"));
    }
    const bool closeInDoubt = receipt->has(FPReceipt::CloseSent) && receipt->has(FPReceipt::CloseUnanswered);
    const bool closeUnsent = receipt->has(FPReceipt::CloseMarked) && !receipt->has(FPReceipt::CloseSent);
    if (!receipt->has(FPReceipt::CancelAsked) && (closeUnsent || (receipt->has(FPReceipt::Refused) && !closeInDoubt))) {
        qWarning() << objectName() << "Racun nije zatvoren na stampacu, dokument" << document->id()
                   << "nije fiskalizovan";
        // The line that went silent is what the cashier must see to, on which port.
        if (m_lineSilent && !receipt->has(FPReceipt::Refused)) {
            noteLastError(silentPrinterError());
            return 0;
        }
        return unprinted(QCoreApplication::translate("FiscalPrinter", "Racun nije odstampan"));
    }
    qWarning() << objectName() << "Zatvaranje racuna poslato bez potvrde, dokument" << document->id()
               << "- provjeravam zurnal";
    const QString cause = receipt->lastError();
    const int verdict = journalVerdict(document);
    if (verdict == 0)
        noteLastError(QCoreApplication::translate("FiscalPrinter", "Racun nije odstampan: nema ga u zurnalu stampaca")
                      + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')')));
    else if (verdict == kFiscalNumberUnknown && lastError().isEmpty())
        noteLastError(cause);
    return verdict;
}

int FiscalPrinter::journalVerdict(Document *document)
{
    if (!journalHoldsReceipts())
        return kFiscalNumberUnknown;
    setLastError(QString());
    bool read = false;
    const QList<int> recovered = recoverReceipts({ document->id() }, &read);
    if (recovered.contains(document->id())) {
        Document stored;
        stored.dbSelect(document->id());
        document->setFiscalId(stored.fiscalId());
        qWarning() << objectName() << "Racun nadjen u zurnalu, dokument" << document->id() << "broj"
                   << stored.fiscalId();
        return stored.fiscalId();
    }
    if (!read) {
        qWarning() << objectName() << "Zurnal stampaca nije procitan, dokument" << document->id()
                   << "ostaje odstampan bez poznatog broja";
        return kFiscalNumberUnknown;
    }
    return 0;
}

// The wait ran out. A receipt still queued has reached no printer: it is taken back and stays
// unprinted. One the printer holds and never answered to fails as unprinted: the printer is
// told to drop it, and should it answer before it does, a number it gives is still stored.
// One the printer answered to may have been printed: from then on only the printer's answer
// decides it: it counts as printed with its number unknown, never as unprinted (which would
// invite printing it twice), and stays with the printer until the answer comes. One the
// printer finished meanwhile keeps the outcome the printer gave it.
FiscalPrinter::Abandoned FiscalPrinter::abandon(FPReceipt *receipt, int documentId)
{
    QMutexLocker lock(&mutex);
    if (receiptQueue.removeAll(receipt) > 0) {
        receipt->setQueued(false);
        // Still queued because the commands before it went unanswered: the cashier is told
        // that the printer does not answer, as for a receipt it was given.
        noteLastError(
            m_lineSilent ? silentPrinterError()
                         : QCoreApplication::translate("FiscalPrinter", "Isteklo vrijeme za fiskalizaciju dokumenta %1")
                               .arg(documentId));
        return Abandoned::Withdrawn;
    }
    if (currentReceipt != receipt)
        return Abandoned::Finished;
    if (receipt->isAnswered() && receipt->has(FPReceipt::CloseMarked) && !receipt->has(FPReceipt::CloseSent)) {
        // Under the lock the close cannot go out meanwhile: taken off the list, it never
        // does, and the printer lets go of the receipt, which stays unprinted.
        for (int i = commands.size() - 1; i >= 0; --i) {
            if (commands.at(i).closes)
                commands.removeAt(i);
        }
        qWarning() << objectName() << "Stampac nije zavrsio racun na vrijeme, dokument" << documentId
                   << "nije zatvoren na stampacu";
        noteLastError(
            m_lineSilent ? silentPrinterError()
                         : QCoreApplication::translate("FiscalPrinter", "Isteklo vrijeme za fiskalizaciju dokumenta %1")
                               .arg(documentId));
        QMetaObject::invokeMethod(
            this,
            [this, receipt] {
                QMutexLocker lock(&mutex);
                if (currentReceipt == receipt)
                    cancelAll();
            },
            Qt::QueuedConnection);
        return Abandoned::Ended;
    }
    // Under the lock the printer cannot end the receipt before its answer is awaited here.
    awaitLateAnswer(receipt, documentId);
    if (!receipt->isAnswered()) {
        qWarning() << objectName() << "Stampac nije odgovorio ni na jednu komandu racuna, dokument" << documentId
                   << "nije odstampan";
        const QString error = silentPrinterError();
        QMetaObject::invokeMethod(this, [this, receipt, error] {
            QMutexLocker lock(&mutex);
            if (currentReceipt != receipt)
                return;
            noteLastError(error);
            cancelAll();
        }, Qt::QueuedConnection);
        return Abandoned::Unanswered;
    }
    qWarning() << objectName() << "Stampac nije potvrdio racun na vrijeme, dokument" << documentId
               << "je odstampan bez poznatog broja";
    return Abandoned::LeftToPrinter;
}

// The printer's answer, when it comes after the wait: a receipt number replaces the unknown
// one stored meanwhile, or the none of a receipt given up unanswered; without a number the
// document keeps what it had.
void FiscalPrinter::awaitLateAnswer(FPReceipt *receipt, int documentId)
{
    const QString name = objectName();
    const QPointer<FiscalPrinter> printer(this);
    const auto settle = [receipt, documentId, name, printer](bool completed) {
        const int number = receipt->fiscalId();
        Document document;
        document.dbSelect(documentId);
        const int stored = document.fiscalId();
        const bool printed = completed && (number > 0 || number == kFiscalNumberUnknown);
        if (printed && number != stored && (stored == kFiscalNumberUnknown || stored == 0)) {
            document.setFiscalId(number);
            if (!document.dbSave())
                qCritical() << name << "Broj racuna" << number << "nije upisan dokumentu" << documentId;
            else if (number > 0) {
                qWarning() << name << "Racun potvrdjen nakon isteka cekanja, broj" << number << "upisan dokumentu"
                           << documentId;
                JobForm::documentNumbered(documentId);
                if (printer)
                    emit printer->numberSavedLater(documentId);
            } else
                qCritical() << name << "Racun potvrdjen nakon isteka cekanja bez broja, dokument" << documentId;
        } else if (stored == kFiscalNumberUnknown && number <= 0) {
            qCritical() << name << "Stampac nije dao broj racuna, dokument" << documentId
                        << "ostaje odstampan bez poznatog broja";
        }
        receipt->deleteLater();
    };
    // The receipt lives in the caller's thread: the answer is settled there, after the
    // printer has let go of it.
    connect(receipt, &FPReceipt::completed, receipt, [settle] { settle(true); }, Qt::QueuedConnection);
    connect(receipt, &FPReceipt::failed, receipt, [settle] { settle(false); }, Qt::QueuedConnection);
    connect(this, &QObject::destroyed, receipt, &QObject::deleteLater);
}

void FiscalPrinter::documentToReceipt(Document *fpDocument, FPReceipt *fpReceipt, bool fiscal)
{
    fpReceipt->clear();
    if (!fpDocument) {
        qCritical() << objectName() << "Nije odabran tekuci dokument, ne moze se napraviti fiskalni dokument";
        return;
    }
    // The whole document as text is only made for a debug line that is shown.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << "Konverzija dokumenta u fiskalni racun\n" + QString::fromUtf8(fpDocument->toJson(QJsonDocument::Indented));
    fpReceipt->id = fpDocument->id();
    fpReceipt->code = fpDocument->code();
    if (fpDocument->documentId() != 0) {
        Document returned;
        returned.dbSelect(fpDocument->documentId());
        fpReceipt->returnId = returned.fiscalId();
    }
    if (fpDocument->typeId() % 256 == 3 && fpReceipt->returnId == 0) {
        qCritical() << QString::fromUtf8("Ručno povrat nije ispravljen");
        return;
    }
    if (fpDocument->userId() != 0) {
        if (const auto *user = static_cast<User *>(UserModel::instance()->map.value(fpDocument->userId()))) {
            fpReceipt->user.id = user->id();
            fpReceipt->user.username = user->username();
            // Printers print and program the operator's full name; the login is only the login.
            fpReceipt->user.name = user->name().isEmpty() ? user->username() : user->name();
        }
    } else {
        qCritical() << objectName() << QString::fromUtf8("Nije učitan korisnik/smjena za štampu fiskalnog računa");
    }
    fpReceipt->fiscal = fiscal;
    QMap<int, Item *> toVerify;
    for (Record *row : qAsConst(fpDocument->documentItemModel->rows)) {
        const auto *line = static_cast<DocumentItem *>(row);
        Item *item = line->item();
        const FPItem fp = fpItem(item);
        if (item) {
            fpReceipt->items.insert(int(fp.id), fp);
            toVerify.insert(item->id(), item);
        }
        FPSale sale;
        sale.id = line->id();
        sale.item = int(fp.id);
        sale.tax = fp.tax;
        sale.text = item ? fp.name : line->description();
        sale.price = line->price();
        sale.quantity = line->quantity();
        const double discount = line->discount();
        sale.discountPrice = std::fabs(discount) <= 1e-12 ? 0.0 : discount;
        fpReceipt->sales << sale;
    }
    for (Record *row : qAsConst(fpDocument->documentPaymentModel->rows)) {
        const auto *payment = static_cast<DocumentPayment *>(row);
        FPPayment fpp;
        fpp.type = payment->fiscalId();
        fpp.received = payment->received();
        fpp.change = payment->change();
        if (const PaymentType *type = payment->paymentType())
            fpp.name = type->name();
        fpReceipt->payments << fpp;
    }
    if (verifyItems()) {
        for (Item *item : qAsConst(toVerify))
            verifyItem(item);
    }
}
