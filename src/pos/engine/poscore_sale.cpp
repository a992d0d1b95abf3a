// Closing a sale and what hangs on it: the fiscal day checks, numbering, saving, stock,
// fiscalisation through the configured fiscaliser, the ticket on the document printer and
// the type's report; the fiscal day's deposit and withdrawal documents.
#include "pos/engine/poscore.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/databasehealth.h"
#include "db/fiscal.h"
#include "db/sqlquery.h"
#include "db/synctabletemplate.h"
#include "fiscal/framework/fiscalizer.h"
#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fpreceipt.h"
#include "gui/modaldialog.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentprinter.h"
#include "trade/documents/documentsavestep.h"
#include "trade/documents/documentsnapshot.h"
#include "trade/documents/documenttype.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/itemstock.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/reports/reportmodel.h"
#include "trade/users/user.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QSqlError>
#include <QTimer>

#include <memory>

namespace {
enum CashDocument { DepositType = 9, WithdrawalType = 10 };

QString fiscalizerError()
{
    const Fiscalizer *fiscalizer = Fiscalizer::instance();
    return fiscalizer ? fiscalizer->lastError() : QStringLiteral("Fiskalizator nije podesen");
}

/// What the printer's journal holds of a sale found stored closed after its save seemed
/// to fail.
enum class JournalReceipt { NotThere, Claimed, Unread };

// The sale may have been printed meanwhile without its number reaching the database: a
// printer that keeps a journal is asked first, and a receipt of it there gives the sale its
// number (stored by the match) instead of a second receipt. A journal that could not be
// read prints nothing: it may hold the receipt.
JournalReceipt claimFromJournal(Document *document)
{
    auto *printer = qobject_cast<FiscalPrinter *>(Fiscalizer::instance());
    if (!printer)
        return JournalReceipt::NotThere;
    printer->setLastError(QString());
    const int id = document->id();
    if (printer->recoverReceipts({ id }).contains(id)) {
        document->dbSelect(id);
        return JournalReceipt::Claimed;
    }
    if (printer->lastError().isEmpty())
        return JournalReceipt::NotThere;
    printer->setLastError(
        QCoreApplication::translate("FiscalPrinter", "Zurnal stampaca nije procitan, racun %1 nije ponovo stampan").arg(id));
    return JournalReceipt::Unread;
}

// A fiscal device that leaves no mark on the document accepted it without an error.
bool fiscalizedOnDevice()
{
    const Fiscalizer *fiscalizer = Fiscalizer::instance();
    return fiscalizer && !fiscalizer->marksDocument() && fiscalizer->lastError().isEmpty();
}
} // namespace

bool PosCore::closeAndSave(Document *document, const DocumentType *type)
{
    DocumentItemModel *lines = document->documentItemModel;
    lines->reloadStock();
    // The lines check stock by their document's direction, as the document's validation
    // writes it; a sale checked before its first validation must not pass for lack of it.
    lines->stockDirection = type->stock();
    if (lines->missingFlags() != 0) {
        qCritical() << objectName() << "Nisu izabrane ispravne zalihe za ovu prodaju...";
        return false;
    }
    const bool fiscal = type->fiscal() != 0;
    // A failed save must leave the sale open, so that the cashier's retry closes it again
    // and draws its number in a save of its own.
    DocumentSnapshot beforeClosing;
    beforeClosing.take(document);
    FiscalClosure *period = nullptr;
    if (fiscal) {
        period = FiscalClosureModel::instance()->current();
        if (!period) {
            qCritical().noquote() << QString::fromUtf8("Nije započet fiskalni period: dan se započinje depozitom "
                                                       "(Pregled prodaje → Uplata/Isplata → Početak dana)");
            return false;
        }
        if (period->closedAt().isValid()) {
            qCritical() << objectName() << "Fiskalni period je zaključen, potrebno je započeti novi";
            return false;
        }
        // A clock stepped back (by hand, by a time server) must not sell into a day that,
        // by the clock, has not begun; the period is left open for when it has.
        if (period->startedAt() > SystemClock::now()) {
            qCritical().noquote() << objectName()
                                  << QString::fromUtf8("Sat je vraćen unazad: prodaja je moguća od ")
                                         + period->startedAt().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            return false;
        }
        if (period->startedAt().date() != SystemClock::now().date()) {
            qCritical() << objectName() << "Fiskalni dan nije započet i nije unesen depozit";
            return false;
        }
        document->setFiscalClosureId(period->id());
    }

    document->setStatus(QStringLiteral("ok"));
    if (type->code() != 0) {
        if (document->number() != 0)
            qDebug() << objectName() << "Dokument ima dodijeljen broj " << document->code();
        else
            document->generateDocumentNumber();
    }
    if (!document->dueDate().isValid())
        document->setDueDate(document->documentPaymentModel->dueDate());
    // The stock and the day's cash move inside the save's transaction: a sale stored closed
    // has moved them, whenever the program is stopped, and a save that fails moves neither.
    if (!saveClosing(document, period)) {
        qCritical() << objectName() << "Greska cuvanja dokumenta " << document->id();
        if (document->lastSaveOutcome() == Document::SaveOutcome::Busy) {
            const QString busy = QString::fromUtf8("Prodaja nije sačuvana: baza je zauzeta, pokušajte ponovo");
            qCritical().noquote() << objectName() << busy;
            emit cashierNotice(busy);
        } else if (!DatabaseHealth::lastReport().isEmpty()) {
            // A full disk, a read-only or damaged file: said under the search field as well.
            emit cashierNotice(DatabaseHealth::lastReport());
        }
        beforeClosing.restore();
        document->cancelNumbering();
        return false;
    }

    return true;
}

PosCore::Stored PosCore::readBackUnconfirmed(Document *document)
{
    const int id = document->unconfirmedId();
    switch (document->readUnconfirmed()) {
    case Document::Unconfirmed::Unknown:
        return Stored::Unknown;
    case Document::Unconfirmed::NotClosed:
        // Not stored closed: saved again as it is in memory (a sale never stored, as new).
        if (id != 0)
            qWarning() << objectName() << "Dokument nije sacuvan kao zakljucen, cuvam ga ponovo" << id;
        return Stored::NotClosed;
    case Document::Unconfirmed::Closed:
        break;
    }
    qWarning() << objectName() << "Dokument je sacuvan kao zakljucen, ucitavam ga iz baze" << id;
    document->dbSelect(id);
    if (document->saveState() != Record::Saved || document->status() != QLatin1String("ok")) {
        qCritical() << objectName() << "Zakljuceni dokument nije ucitan iz baze" << id;
        return Stored::Unknown;
    }
    document->clearUnconfirmedId();
    // The stock and the period in memory were put back when the save seemed to fail.
    document->documentItemModel->reloadStock();
    if (FiscalClosure *period = FiscalClosureModel::instance()->current())
        period->dbSelect(period->id());
    return Stored::Closed;
}

PosCore::Settled PosCore::settleLostCommit(Document *document)
{
    if (document != m_readBackClosed) {
        const int id = document->unconfirmedId();
        const Stored stored = readBackUnconfirmed(document);
        if (stored == Stored::NotClosed)
            return Settled::Save;
        if (stored == Stored::Unknown) {
            m_saveRefusal = QString::fromUtf8("Nije poznato da li je prodaja %1 zaključena: baza nije dostupna, "
                                              "pokušajte ponovo")
                                .arg(id);
            qCritical().noquote() << objectName() << m_saveRefusal;
            return Settled::Refused;
        }
        // Its close went through; what was changed on the screen since is not kept.
        m_readBackClosed = document;
    }
    // Finished as its close would have finished it, through the engine's own completion (a
    // synchronising engine sends it on). Refused there, it stays marked for the next save.
    if (!completeDocument(document))
        return Settled::Refused;
    // The screen goes on to the next sale. The closed one is held until the event loop
    // turns, as whoever saved it may still reach it up the stack; under a holder of its
    // own, as the engine itself may hold it already (a synchronising one, until its push).
    void *const holder = &m_readBackClosed;
    document->registerObserver(holder);
    m_openDocumentModel->newDocument();
    m_openDocumentModel->removeId(document->id());
    QTimer::singleShot(0, this, [document, holder] { SyncTable::release(document, holder); });
    return Settled::Finished;
}

bool PosCore::completeDocument(Document *document)
{
    if (!document) {
        qCritical() << objectName() << "Dokument za zakljucenje nije zadat";
        return false;
    }
    qDebug() << objectName() << "CompleteDocument " << document->id();
    document->setCompanyId(companyId());
    document->setSupplierId(storeId());
    // A sale the screen's save read back closed still waits for its receipt; any other
    // closed document is left as it is.
    const bool readBackClosed = m_readBackClosed && document == m_readBackClosed;
    if (document->status() == QLatin1String("ok") && !readBackClosed) {
        qWarning() << objectName() << "Dokument je vec zakljucen";
        return true;
    }
    const DocumentType *type = document->documentType();
    if (!type) {
        // Without its type nobody can tell whether the sale must be fiscalised or numbered.
        qCritical() << objectName() << "Nepoznata vrsta dokumenta, dokument nije zakljucen" << document->typeId();
        return false;
    }
    // After a commit whose answer was lost, what the database holds decides: a sale stored
    // closed is not closed again (its stock and cash would move twice), only fiscalised.
    const Stored stored = readBackClosed ? Stored::Closed : readBackUnconfirmed(document);
    if (stored == Stored::Unknown)
        return false;
    if (readBackClosed)
        m_readBackClosed = nullptr;
    if (stored == Stored::NotClosed && !closeAndSave(document, type))
        return false;
    const bool fiscal = type->fiscal() != 0;

    if (fiscal) {
        if (document->fiscalId() != 0) {
            qWarning() << objectName() << "Fiskalizacija ranije zavrsena, fiskalni id " << document->fiscalId();
        } else {
            const JournalReceipt journal
                = stored == Stored::Closed ? claimFromJournal(document) : JournalReceipt::NotThere;
            if (journal == JournalReceipt::Claimed)
                qWarning() << objectName() << "Racun nadjen u zurnalu, nije ponovo stampan, dokument" << document->id();
            else if (journal == JournalReceipt::NotThere)
                fiscalizeDocument(document);
            if (document->fiscalId() != 0 || (document->fiscal && !document->fiscal->signature().isEmpty())) {
                printTicket(document);
                if (document->fiscalId() == kFiscalNumberUnknown)
                    showFiscalNumberUnknown(document->id());
            } else if (fiscalizedOnDevice()) {
                // The device has the invoice; there is nothing of ours to print on it.
                qInfo() << objectName() << "Fiskalizovano na uredjaju, dokument bez fiskalnog broja " << document->id();
            } else {
                // A fiscal printer's verdict has told the cashier already; another fiscaliser's
                // failure is told here.
                const bool told = Fiscalizer::instance() && Fiscalizer::instance()->inherits("FiscalPrinter");
                (told ? qWarning() : qCritical()) << objectName() << "NIJE FISKALIZOVAN " << document->id();
                showFiscalFailure(document->id());
                emit fiscalReceiptFailed();
            }
        }
    }

    if (type->report() != 0 && ((type->report() == 1 && document->customerId() != 0) || type->report() > 1)) {
        qDebug() << objectName() << "Automatska stampa nakon zaključenja - dokument: " << document->id();
        printDocumentId(document->id());
    }
    return true;
}

bool PosCore::saveClosing(Document *document, FiscalClosure *period)
{
    // What the save changes beside the document (the period, the lines' stock entries, the
    // entries it makes for lines without one) is put back from here when it is rolled back,
    // not read again: the database may be the reason it failed.
    DocumentSnapshot besideDocument;
    besideDocument.take(period);
    ItemStockModel *shared = ItemStockModel::instance();
    for (Record *row : qAsConst(document->documentItemModel->rows)) {
        const int entry = static_cast<DocumentItem *>(row)->itemStockId();
        if (entry != 0)
            besideDocument.take(shared->map.value(entry));
    }
    QList<ItemStock *> created;
    DocumentSaveStep::Steps steps;
    // Every close takes its locks in one order: the period's row, then (through the
    // document's foreign key and number) the document, then stock in ascending id.
    steps.lock = [period] { return !period || period->lockRow(); };
    steps.step = [this, document, period, &created] {
        if (!updateStock(document, &created))
            return false;
        // By the amount, in the database: the period's row is shared by every till.
        if (!period || period->addToStored(QStringLiteral("total"), document->totalCash()))
            return true;
        qCritical() << objectName() << "Promet fiskalnog perioda nije sacuvan" << period->id();
        return false;
    };
    steps.rolledBack = [&besideDocument, &created, shared] {
        besideDocument.restore();
        // Never stored: no later save may insert them.
        for (ItemStock *entry : qAsConst(created))
            shared->removeRecord(entry);
        created.clear();
    };
    DocumentSaveStep moveStockAndCash(document, steps);
    return document->dbSave();
}

void PosCore::fiscalizeDocument(Document *document)
{
    if (!document)
        return;
    Fiscalizer *fiscalizer = Fiscalizer::instance();
    if (!fiscalizer) {
        qCritical() << objectName() << "Fiskalizator nije podesen";
        return;
    }
    // A number the printer gives after this call returns is saved by the printer itself;
    // it is told on as this engine's own.
    connect(fiscalizer, &Fiscalizer::numberSavedLater, this, &PosCore::fiscalNumberSaved, Qt::UniqueConnection);
    // The verdict is this call's: an error left from an earlier operation must not count.
    fiscalizer->setLastError(QString());
    fiscalizer->fiscalize(document);
    if (document->fiscalId() != 0 && document->fiscalId() != kFiscalNumberUnknown)
        emit fiscalNumberSaved(document->id());
}

void PosCore::fiscalizeDocumentId(int id)
{
    Document document;
    document.dbSelect(id);
    if (id <= 0 || document.saveState() != Record::Saved) {
        qCritical() << objectName() << "Nije pronadjen dokument za fiskalizovanje" << id;
        return;
    }
    fiscalizeDocument(&document);
}

void PosCore::verifyItems(Document *document)
{
    if (!document) {
        qDebug() << objectName() << "Tekuci dokument nije postavljen, preskocena verifikacija";
        return;
    }
    if (auto *printer = qobject_cast<FiscalPrinter *>(Fiscalizer::instance())) {
        for (Record *row : qAsConst(document->documentItemModel->rows)) {
            auto *line = static_cast<DocumentItem *>(row);
            if (Item *item = line->item())
                printer->verifyItem(item);
            else
                qWarning() << objectName() << "Artikal stavke nije u katalogu, nije verifikovan" << line->itemId();
        }
        return;
    }
    if (!document->documentItemModel->rows.isEmpty())
        qDebug() << objectName() << "Fiskalni stampac nije postavljen, artikli nisu verifikovani na fiskalnom";
}

void PosCore::printTicket(Document *document)
{
    if (!document)
        return;
    if (!m_documentPrinter) {
        qWarning() << objectName() << "Preskocen fiskalni racun (0), stampac nije podesen";
        return;
    }
    m_documentPrinter->printDocument(document, true);
}

void PosCore::autoPrintDocument(Document *document)
{
    if (!document)
        return;
    emit doPrintDocumentId(document->id(), true, false);
}

void PosCore::printDocumentId(int id)
{
    qDebug() << objectName() << "Printing document " << id;
    Document document;
    if (id > 0)
        document.dbSelect(id);
    const DocumentType *type = nullptr;
    if (document.saveState() == Record::Saved)
        type = static_cast<DocumentType *>(DocumentTypeModel::instance()->map.value(document.typeId()));
    if (type && type->report() != 0) {
        if (auto *report = static_cast<Report *>(ReportModel::instance()->map.value(type->report()))) {
            report->preview(id);
            return;
        }
    }
    qCritical() << objectName() << id << "Nema podrazumijevani izvjestaj";
}

void PosCore::onFiscalReceiptCompleted()
{
    if (!m_receipt->fiscal) {
        qDebug() << objectName()
                 << QStringLiteral("Nefiskalni racun %1 uspjesno zavrsen, dobijen fiskalni id %2 ")
                        .arg(m_receipt->id)
                        .arg(m_receipt->fiscalId());
        return;
    }
    if (m_pendingDocument) {
        qDebug() << objectName()
                 << QStringLiteral("Fiskalni racun %1 uspjesno zavrsen, dobijen fiskalni id %2 ")
                        .arg(m_receipt->id)
                        .arg(m_receipt->fiscalId());
        m_pendingDocument->setFiscalId(m_receipt->fiscalId());
        const bool saved = m_pendingDocument->dbSave();
        const int numbered = m_pendingDocument->id();
        SyncTable::release(m_pendingDocument, m_receipt);
        m_pendingDocument = nullptr;
        if (saved)
            emit fiscalNumberSaved(numbered);
    } else {
        qCritical() << objectName() << "//TODO Dokument nije pronadjen ni u otvorenim... !!!  Ucitavam iz baze";
    }
    emit fiscalReceiptCompleted();
}

void PosCore::onFiscalReceiptFailed()
{
    showFiscalFailure(m_receipt->id);
    emit fiscalReceiptFailed();
}

void PosCore::showFiscalFailure(int documentId)
{
    QMessageBox box;
    // Over the cashier's window only: the window of critical lines stays closable.
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    box.setWindowTitle(QStringLiteral("Štampa fiskalnog računa"));
    box.setText(QStringLiteral("Greška prilikom fiskalizacije dokumenta id: ") + QString::number(documentId));
    const QString details = QStringLiteral("\n\n") + fiscalizerError()
                            + QStringLiteral("\n\nDokument je zaključen i uračunat u pregled prodaje\nNE PRAVITI NOVI "
                                             "DOKUMENT ZA OVU PRODAJU\n\nAko dokument nije fiskalizovan ispunite paragon "
                                             "blok\n\nDokument možete naknadno fiskalizovati preko\nPregled prodaje -> "
                                             "Pretraga dokumenata ")
                            + QString::number(documentId);
    box.setInformativeText(details);
    qWarning().noquote() << objectName() << details;
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    Baza::runDialog(&box);
}

void PosCore::showFiscalNumberUnknown(int documentId)
{
    const QString text = QString::fromUtf8("Fiskalni račun dokumenta id: %1 je odštampan, broj računa nije potvrđen")
                             .arg(documentId);
    // The printer's verdict has said it at critical level.
    qWarning().noquote() << objectName() << text;
    QMessageBox box;
    // Over the cashier's window only: the window of critical lines stays closable.
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    box.setWindowTitle(QStringLiteral("Štampa fiskalnog računa"));
    box.setText(text);
    box.setInformativeText(QString::fromUtf8("Štampač nije na vrijeme javio broj računa.\n\nRačun NE ŠTAMPATI PONOVO: "
                                             "provjerite fiskalni žurnal štampača."));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    Baza::runDialog(&box);
}

QList<int> PosCore::unnumberedReceipts()
{
    QList<int> ids;
    const Fiscalizer *fiscalizer = Fiscalizer::instance();
    // An e-fiscal document may wait for its registration without a number; only a printer
    // numbers every receipt it prints.
    const int period = FiscalClosureModel::instance()->currentId();
    if (!fiscalizer || !fiscalizer->inherits("FiscalPrinter") || period <= 0)
        return ids;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT document.id FROM document JOIN document_type ON document_type.id = "
                                 "document.type_id WHERE document.status = 'ok' AND document_type.fiscal = 3 AND "
                                 "(document.fiscal_id IS NULL OR document.fiscal_id = 0) AND "
                                 "document.fiscal_closure_id = ? ORDER BY document.id"));
    query.addBindValue(period);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska pretrage dokumenata bez fiskalnog broja" << query.lastError().text();
        return ids;
    }
    while (query.next())
        ids << query.value(0).toInt();
    return ids;
}

QList<int> PosCore::recoverUnnumberedReceipts(const QList<int> &ids)
{
    // Run with an empty list too: receipts printed with their number unknown are numbered.
    auto *printer = qobject_cast<FiscalPrinter *>(Fiscalizer::instance());
    if (!printer)
        return ids;
    const QList<int> recovered = printer->recoverReceipts(ids);
    for (const int id : recovered)
        emit fiscalNumberSaved(id);
    QList<int> left;
    for (const int id : ids) {
        if (!recovered.contains(id))
            left << id;
    }
    return left;
}

void PosCore::reportUnnumberedReceipts(const QList<int> &ids)
{
    reportDocumentIds(QStringLiteral("Štampa fiskalnog računa"), QStringLiteral("Zaključeni dokumenti bez fiskalnog broja: "),
                      ids,
                      QStringLiteral("Prodaja je prekinuta prije nego što je štampač potvrdio račun.\n\nProvjerite "
                                     "fiskalni žurnal štampača: račun koji je odštampan NE ŠTAMPATI PONOVO;\nračun "
                                     "koji nije odštampan fiskalizujte preko\nPregled prodaje -> Pretraga dokumenata"));
}

void PosCore::reportDocumentIds(const QString &title, const QString &lead, const QList<int> &ids, const QString &hint)
{
    if (ids.isEmpty())
        return;
    QStringList names;
    for (const int id : ids)
        names << QString::number(id);
    const QString text = lead + names.join(QStringLiteral(", "));
    qCritical().noquote() << objectName() << text;
    QMessageBox box;
    // Over the cashier's window only: the window of critical lines stays closable.
    ModalDialog::placeOver(&box, ModalDialog::mainWindow());
    box.setWindowTitle(title);
    box.setText(text);
    box.setInformativeText(hint);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    Baza::runDialog(&box);
}

void PosCore::setPrinter(QString printer)
{
    QObject *found = Object::findObject(printer, QString());
    if (!found) {
        qCritical() << objectName() << "Nije pronadjen uredjaj id = " << printer;
        return;
    }
    if (auto *documentPrinter = qobject_cast<DocumentPrinter *>(found)) {
        m_documentPrinter = documentPrinter;
        m_printer = printer;
    } else {
        qCritical() << found->objectName() << "nije DocumentPrinter stampac";
    }
    emit printerChanged(m_printer);
}

// --- the fiscal day ------------------------------------------------------------------------

void PosCore::startFiscalPeriod(double deposit)
{
    FiscalClosureModel::instance()->startPeriod(deposit, SystemClock::now());
    bookCashDocument(DepositType, deposit, true, "Dokument (DEPOZIT) nije sačuvan ", "Greska fiskalizacije depozita");
}

void PosCore::stopFiscalPeriod(double withdraw)
{
    FiscalClosureModel::instance()->stopPeriod(withdraw, SystemClock::now());
    bookCashDocument(WithdrawalType, withdraw, false, "Dokument (KRAJ DANA) nije sačuvan ",
                     "Greska fiskalizacije kraja dana");
}

void PosCore::bookCashDocument(int typeId, double amount, bool withUser, const char *notSaved,
                               const char *notFiscalised)
{
    std::unique_ptr<Document> document(new Document);
    document->init();
    document->setTypeId(typeId);
    if (document->typeId() != typeId) {
        // Without its type the document would be fiscalised as whatever the first type is.
        qCritical().noquote() << objectName() << QString::fromUtf8(notSaved) << "nepoznata vrsta dokumenta" << typeId;
        return;
    }
    document->setCompanyId(companyId());
    document->setSupplierId(storeId());
    document->setStatus(QStringLiteral("ok"));
    document->generateDocumentNumber();
    if (withUser && User::one)
        document->setUserId(User::one->id());
    document->fiscal->setAmount(amount);
    document->fiscal->setIssueDate(SystemClock::now());
    if (!document->dbSave()) {
        qCritical() << objectName() << QString::fromUtf8(notSaved);
        return;
    }
    Fiscalizer *fiscalizer = Fiscalizer::instance();
    if (!fiscalizer) {
        qCritical() << objectName() << "Fiskalizator nije podesen";
        qCritical() << objectName() << QString::fromUtf8(notFiscalised);
        return;
    }
    // Judged by what this call leaves: an error from an earlier operation must not count.
    fiscalizer->setLastError(QString());
    fiscalizer->fiscalize(document.get());
    if (fiscalizer->lastError().isEmpty())
        printTicket(document.get());
    else
        qCritical() << objectName() << QString::fromUtf8(notFiscalised);
}
