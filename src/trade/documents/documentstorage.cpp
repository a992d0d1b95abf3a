// Saving, loading and copying a document with everything that hangs off its row.
#include "trade/documents/document.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/databasehealth.h"
#include "db/fiscal.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentsavestep.h"
#include "trade/documents/documentsnapshot.h"
#include "trade/partners/address.h"
#include "trade/partners/contact.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"

#include <QDebug>
#include <QSqlDriver>
#include <QScopedValueRollback>
#include <QSqlError>

namespace {
// The same kind of transaction every saver opens (a receipt's too).
bool begin(QSqlDatabase &db, QString *error)
{
    return SqlWrite::begin(db, error);
}

/// Saves every row of `model` under `documentId` (re-keying new rows under their id),
/// then the model's pending lists; false at the first row that fails.
/// MariaDB's 1205: the statement waited the session's time-out for a row lock in vain.
bool isLockWaitTimeout(const QSqlError &error)
{
    return error.nativeErrorCode() == QLatin1String("1205")
        || error.text().contains(QLatin1String("Lock wait timeout"));
}

template <class Model>
bool saveRows(Model *model, int documentId)
{
    model->setDocumentId(documentId);
    for (Record *row : qAsConst(model->rows)) {
        const int before = row->id();
        if (!row->dbSave())
            return false;
        const int after = row->id();
        if (after != before) {
            if (model->map.value(before) == row)
                model->map.remove(before);
            model->map.insert(after, row);
        }
    }
    model->dbSaveErrorCount();
    return model->errorCount == 0;
}
} // namespace

bool Document::dbSave()
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    // A save after a commit without an answer must not write over what that commit may
    // have stored (a closed sale saved open again, or inserted a second time).
    if (m_unconfirmedId != 0 && readUnconfirmed() != Unconfirmed::NotClosed) {
        qCritical() << "Dokument je mozda sacuvan kao zakljucen, nije ponovo sacuvan" << m_unconfirmedId;
        m_saveOutcome = SaveOutcome::Failed;
        return false;
    }
    DocumentSnapshot snapshot;
    takeSnapshot(snapshot);
    snapshot.watch();
    // A refusal the cashier can act on (a full disk, a read-only or damaged file) is said in
    // words when the save gives up.
    DatabaseHealth::takeFault();
    const auto giveUp = [this](SaveOutcome outcome) {
        m_saveOutcome = outcome;
        DatabaseHealth::reportFault();
        return false;
    };
    for (int attempt = 0;; ++attempt) {
        QString error;
        if (!begin(db, &error)) {
            // Without a transaction a failure half-way would leave half a document behind.
            qCritical() << "greska START/BEGIN TRANSACTION " << error;
            return giveUp(SaveOutcome::Failed);
        }
        // Whatever must be stored with this save (a closed sale's stock) is written in its
        // transaction too, so a stop between the two cannot leave one without the other.
        SqlWrite::Commit committed = SqlWrite::Commit::Refused;
        if (DocumentSaveStep::lock(this) && writeAll(db) && DocumentSaveStep::run(this)) {
            const int written = id();
            committed = SqlWrite::commit(db, &error);
            if (committed == SqlWrite::Commit::Done) {
                m_numbering = Numbering();
                m_saveOutcome = SaveOutcome::Saved;
                m_unconfirmedId = 0;
                return true;
            }
            qCritical() << "greska unosa racuna u bazu (commit)" << error;
            if (committed == SqlWrite::Commit::Unknown)
                m_unconfirmedId = written;
        } else {
            SqlWrite::rollback(db);
        }
        const QSqlError failure = SqlWrite::transactionFailure();
        snapshot.restore();
        DocumentSaveStep::rolledBack(this);
        if (committed == SqlWrite::Commit::Unknown)
            return giveUp(SaveOutcome::Unknown);
        if (!SqlWrite::isLockVictim(failure))
            return giveUp(SaveOutcome::Failed);
        // A lock wait that ran out has already waited the session's whole time-out for a
        // lock somebody keeps (a back-office client's open edit): waiting again would keep
        // the cashier's screen still for as long again, so the cashier is told and presses
        // again. A deadlock's victim is retried at once.
        if (isLockWaitTimeout(failure) || attempt == kLockRetries)
            return giveUp(SaveOutcome::Busy);
        // Rolled back whole: the next attempt starts again from the snapshot and reads
        // afresh what it changes.
        qWarning() << "Dokument" << id() << "nije sacuvan zbog zakljucanih zapisa, pokusavam ponovo"
                   << failure.text();
    }
}

Document::Unconfirmed Document::readUnconfirmed()
{
    if (m_unconfirmedId == 0)
        return Unconfirmed::NotClosed;
    SqlQuery stored(Baza::instance()->threadConnection());
    stored.prepare(QStringLiteral("SELECT status FROM document WHERE id = ?"));
    stored.addBindValue(m_unconfirmedId);
    if (!stored.exec()) {
        qCritical() << "Nije poznato da li je dokument sacuvan, baza nije dostupna" << m_unconfirmedId
                    << stored.lastError().text();
        return Unconfirmed::Unknown;
    }
    if (stored.next() && stored.value(0).toString() == QLatin1String("ok"))
        return Unconfirmed::Closed;
    m_unconfirmedId = 0;
    return Unconfirmed::NotClosed;
}

bool Document::dbDelete()
{
    if (saveState() == New)
        return Record::dbDelete();
    QSqlDatabase db = Baza::instance()->threadConnection();
    const int documentId = id();
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM fiscal WHERE document_id = ? OR id = ?"));
    query.addBindValue(documentId);
    query.addBindValue(documentId);
    if (!query.exec() || !query.next() || query.value(0).toInt() != 0) {
        lastError = QStringLiteral(" dokument sa fiskalnim podacima se ne brise ") + QString::number(documentId);
        qCritical() << table << lastError << query.lastError().text();
        return false;
    }
    QString error;
    if (!begin(db, &error)) {
        qCritical() << "greska START/BEGIN TRANSACTION " << error;
        return false;
    }
    // The children first, each as the schema's cascade would take it.
    const char *const children[] = {
        "DELETE FROM document_item_discount WHERE document_item_id IN (SELECT id FROM document_item WHERE "
        "document_id = :id)",
        "DELETE FROM document_item WHERE document_id = :id",
        "DELETE FROM payment WHERE document_id = :id",
        "DELETE FROM installment WHERE document_id = :id",
        "DELETE FROM document_graph WHERE parent_id = :id OR child_id = :id",
        "DELETE FROM item_log WHERE document_id = :id",
    };
    bool deleted = true;
    // An access row's own delete also tells the access centre its holder left.
    for (Record *row : qAsConst(accessModel->rows))
        deleted = deleted && row->dbDelete();
    for (const char *sql : children) {
        if (!deleted)
            break;
        query.prepare(QLatin1String(sql));
        query.bindValue(QStringLiteral(":id"), documentId);
        deleted = query.exec();
    }
    if (deleted) {
        query.prepare(QStringLiteral("DELETE FROM access WHERE document_id = :id"));
        query.bindValue(QStringLiteral(":id"), documentId);
        deleted = query.exec() && Record::dbDelete();
        if (deleted && SqlWrite::commit(db, &error) == SqlWrite::Commit::Done)
            return true;
    }
    if (deleted)
        return false;
    qCritical() << table << " greska brisanja dokumenta " << documentId << query.lastError().text() << lastError;
    SqlWrite::rollback(db);
    return false;
}

void Document::takeSnapshot(DocumentSnapshot &snapshot)
{
    snapshot.take(this);
    snapshot.take(fiscal);
    snapshot.take(m_contact);
    snapshot.take(deliveryAddress());
    snapshot.take(accessModel);
    snapshot.take(documentGraphModel);
    snapshot.take(documentItemModel);
    // A line's save writes its discount rows, which get ids and leave their model's lists.
    for (Record *line : qAsConst(documentItemModel->rows))
        snapshot.take(static_cast<DocumentItem *>(line)->discountModel);
    snapshot.take(documentPaymentModel);
    snapshot.take(installmentModel);
}

bool Document::writeAll(QSqlDatabase &db)
{
    // Each step logs what failed; the first failure ends the save, which is rolled back.
    if (Address *address = deliveryAddress()) {
        if (!address->dbSave()) {
            qCritical() << "greska unosa nacina isporuke ";
            return false;
        }
        insertId("delivery_address_id", address->id());
    }
    // The contact is written before the row, so that the row names it.
    if (m_contact) {
        if (!m_contact->dbSave()) {
            qCritical() << " greska cuvanja kontakt informacija za dokument " << id();
            return false;
        }
        insertId("contact_id", m_contact->id());
    }
    // An open document carries the moment of its last save; once stored closed or with a
    // code its issue date no longer moves.
    if (values.value(QStringLiteral("status")).toString() != QLatin1String("ok")
        && values.value(QStringLiteral("code")).toString().isEmpty())
        setIssueDate(SystemClock::now());
    // A number or code written from outside (the back office) moves the counter past it.
    const bool numberedElsewhere = !m_numbering.series
        && (changes.contains(QStringLiteral("number")) || changes.contains(QStringLiteral("code")));
    if (!saveRow(db)) {
        qCritical() << " greska cuvanja dokumenta "
                    << QString::fromUtf8(QJsonDocument(Record::toJsonObject()).toJson(QJsonDocument::Compact));
        return false;
    }
    if (numberedElsewhere)
        followCounter();
    const int documentId = id();
    if (!saveRows(accessModel, documentId)) {
        qCritical() << " greska cuvanja pristupa za dokument " << documentId;
        return false;
    }
    documentGraphModel->setDocumentId(documentId);
    if (!documentGraphModel->dbSave()) {
        qCritical() << " greska cuvanja relacija za dokument " << documentId;
        return false;
    }
    if (!saveRows(documentItemModel, documentId)) {
        qCritical() << " greska cuvanja stavki za dokument " << documentId;
        return false;
    }
    if (!saveRows(documentPaymentModel, documentId)) {
        qCritical() << " greska cuvanja placanja za dokument " << documentId;
        return false;
    }
    if (!saveRows(installmentModel, documentId)) {
        qCritical() << " greska cuvanja rata za dokument " << documentId;
        return false;
    }
    return saveFiscal(db);
}

bool Document::saveFiscal(QSqlDatabase &db)
{
    // A fiscalised document has a signature or code; a deposit or withdrawal carries only
    // its amount, which must be written too.
    if (fiscal->signature().isEmpty() && fiscal->code().isEmpty() && !fiscal->isModified())
        return true;
    const int documentId = id();
    fiscal->setDocumentId(documentId);
    bool saved = false;
    if (fiscal->id() == 0) {
        fiscal->setId(documentId);
        // A record detached from its row (the receipt number was taken back) writes that
        // row again instead of colliding with it.
        SqlQuery exists(db);
        exists.prepare(QStringLiteral("SELECT id FROM fiscal WHERE id = ?"));
        exists.addBindValue(documentId);
        if (exists.exec() && exists.next()) {
            fiscal->setSaveState(Record::Changed);
            saved = fiscal->dbUpdate();
        } else {
            saved = fiscal->dbInsert();
        }
    } else {
        saved = fiscal->dbSave();
    }
    if (!saved) {
        qCritical() << " greska cuvanja fiskalnih podataka za dokument " << documentId;
        return false;
    }
    if (const int earlier = this->documentId()) {
        // The earlier document's fiscal row learns which one refers to it; its outcome
        // does not decide this save.
        Fiscal referred;
        referred.dbSelect(earlier);
        if (referred.saveState() != Record::New) {
            referred.setReferenceId(fiscal->id());
            referred.dbSave();
        }
    }
    return true;
}

void Document::loadRecord(QSqlRecord row)
{
    Record::loadRecord(row);
    const int documentId = id();
    if (!documentGraphModel)
        documentGraphModel = new DocumentGraphModel;
    if (!documentItemModel)
        documentItemModel = new DocumentItemModel;
    if (!documentPaymentModel)
        documentPaymentModel = new DocumentPaymentModel;
    if (!installmentModel)
        installmentModel = new InstallmentModel;
    if (!accessModel)
        accessModel = new AccessModel;
    documentGraphModel->loadTable(documentId);
    {
        // The lines announce their new total while the payments read are still the
        // previous row's: that is no change of this document's lines.
        const QScopedValueRollback<bool> loading(m_loading, true);
        documentItemModel->loadTable(documentId);
    }
    documentPaymentModel->load(documentId);
    installmentModel->load(documentId);
    accessModel->loadTable(documentId);
    *fiscal = Fiscal();
    fiscal->dbSelect(documentId);
    if (const int contactId = this->contactId()) {
        auto *loaded = new Contact;
        loaded->dbSelect(contactId);
        if (loaded->isEmpty()) {
            delete loaded;
            delete m_contact;
            m_contact = nullptr;
        } else {
            delete m_contact;
            m_contact = loaded;
        }
    }
    // A delivery address read for the row held before belongs to that row.
    if (m_ownsDeliveryAddress && m_deliveryAddress && m_deliveryAddress->id() != deliveryAddressId())
        releaseDeliveryAddress();
}

void Document::dbDetach()
{
    Record::dbDetach();
    documentItemModel->dbDetach();
    documentPaymentModel->dbDetach();
    accessModel->dbDetach();
    installmentModel->dbDetach();
    if (m_contact)
        m_contact->dbDetach();
    if (Address *address = deliveryAddress())
        address->dbDetach();
    // The links and the fiscal data stay with the stored row: saved with the copy, the
    // links would be moved to it and the fiscal row written over.
    documentGraphModel->clear();
    *fiscal = Fiscal();
}
