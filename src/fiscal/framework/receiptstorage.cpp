// Loading a receipt from a stored document, saving it as one, changing its stored status.
#include "fiscal/framework/receipt.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/databasehealth.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "fiscal/framework/receiptitemsmodel.h"
#include "fiscal/framework/receiptpaymentsmodel.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/documents/documentsnapshot.h"
#include "trade/partners/address.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliverytype.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymentterminal.h"
#include "trade/payments/paymenttype.h"

#include <QDebug>
#include <QSqlError>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
QVariant nullFor0(int id)
{
    // An id of 0 means "none" in memory and is stored as NULL, which the reference checks after
    // writing skip.
    return id ? QVariant(id) : QVariant(QVariant::Int);
}

QVariant nullForEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

// The id of the subject `id` when the table holds it, else 0.
int storedSubject(const QVariant &id)
{
    // A NULL column needs no lookup; the caller gets the same 0 as for a subject that is not in
    // the table.
    if (id.isNull())
        return 0;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral("SELECT id FROM subject WHERE id = ?"));
    query.addBindValue(id.toInt());
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

// Whether every row of `rows` written for `documentId` names in `column` a row of
// `referenced` (every name comes from code); logs `step` and `what` with the ids it
// lacks, or the error of a failing query. A database without foreign-key checks takes
// such rows: they are looked for once written, with one bound statement whatever their
// number.
bool referencesKnown(SqlQuery &query, const char *rows, const char *column, const char *referenced, int documentId,
                     const char *step, const char *what)
{
    // Table and column names cannot be bound as values, so they are put into the text, while the
    // document id is bound. A NULL reference is allowed and does not count as missing.
    query.prepare(QStringLiteral("SELECT DISTINCT r.%2 FROM %1 r WHERE r.document_id = ? AND r.%2 IS NOT NULL "
                                 "AND NOT EXISTS (SELECT 1 FROM %3 x WHERE x.id = r.%2)")
                      .arg(QLatin1String(rows), QLatin1String(column), QLatin1String(referenced)));
    query.addBindValue(documentId);
    if (!query.exec()) {
        qCritical() << step << query.lastError().text();
        qDebug() << query.lastQuery();
        return false;
    }
    QList<int> missing;
    while (query.next())
        missing << query.value(0).toInt();
    if (missing.isEmpty())
        return true;
    qCritical() << step << what << missing;
    return false;
}

/// Writes the rows of the receipt's record lists: a new row through one insert prepared
/// per set of columns (the lines' discount rows share it), a stored one by its update.
class RowWriter
{
public:
    // A new row is inserted and takes the shared prepared statement; a row in another state saves
    // itself.
    bool save(Record *row)
    {
        if (row->saveState() != Record::New)
            return row->dbSave();
        // Rows of one kind insert the same columns, mostly under the same shared names: the
        // names compare quickly and the statement of the last kind is met first.
        auto same = [row](const Insert &insert) { return row->insertsColumns(insert.columns); };
        auto it = std::find_if(m_inserts.rbegin(), m_inserts.rend(), same);
        if (it == m_inserts.rend()) {
            // push_back may move the vector's elements and leaves `it` unusable, so it is set
            // again, to the entry just added, which is the last one.
            m_inserts.push_back({ row->insertColumns(), std::unique_ptr<SqlQuery>(row->prepareInsert()) });
            it = m_inserts.rbegin();
        }
        return row->dbInsert(it->query.get());
    }

    /// Every row of `model`, re-keying a row whose id its save changed; false at the first
    /// row that fails. Then the model's pending lists, when it has any.
    template <class Model>
    bool saveRows(Model *model)
    {
        for (Record *row : qAsConst(model->rows)) {
            // Only an insert gives a row another id.
            const bool inserted = row->saveState() == Record::New;
            // The id has to be read before the save, because the insert replaces it and the
            // model's map still holds the row under the old one.
            const int before = inserted ? row->id() : 0;
            if (!save(row))
                return false;
            const int after = inserted ? row->id() : before;
            if (after != before) {
                // The old key goes only if it still leads to this row, as another row may be held
                // under it. A row going from id -1 to 57 loses key -1 and is then found under 57.
                if (model->map.value(before) == row)
                    model->map.remove(before);
                model->map.insert(after, row);
            }
        }
        // With no pending lists the rows saved above were all the work, and errorCount, which may
        // hold an earlier result, is not consulted.
        if (model->updateList.isEmpty() && model->insertList.isEmpty() && model->deleteList.isEmpty())
            return true;
        model->dbSaveErrorCount();
        return model->errorCount == 0;
    }

private:
    // Pairs a prepared insert with the exact columns it was prepared for; a row may use it only if
    // it inserts those same columns. The entry owns the query.
    struct Insert
    {
        QStringList columns;
        std::unique_ptr<SqlQuery> query;
    };
    std::vector<Insert> m_inserts;
};
} // namespace

// ---- Loading -----------------------------------------------------------------------

void Receipt::load(unsigned documentId)
{
    // Emptied first, so that nothing of a previously loaded receipt mixes with this one.
    clear();
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM document WHERE id = ?"));
    query.addBindValue(documentId);
    // A failing query and an id with no document end the same way: the receipt is left cleared and
    // the id is logged.
    if (!query.exec() || !query.next()) {
        const QString error = query.lastError().text();
        clear();
        qCritical() << "Greska ucitavanja racuna id = " << documentId << error;
        return;
    }
    document = query.record();
    type = document.value(QStringLiteral("type")).toString();
    id = document.value(QStringLiteral("id")).toInt();
    description = document.value(QStringLiteral("description")).toString();
    issueDate = document.value(QStringLiteral("issue_date")).toDateTime();
    // The stored ids are checked against the subject table, so a document naming a subject that no
    // longer exists loads with 0 in its place.
    supplierId = storedSubject(document.value(QStringLiteral("supplier_id")));
    customerId = storedSubject(document.value(QStringLiteral("customer_id")));

    SqlQuery lines(db);
    // The rows are read once from first to last, so the driver need not keep them for going back.
    lines.setForwardOnly(true);
    // Left joins keep a line whose item or tax record is missing; it then comes with a NULL
    // percent. Ordering by id gives the lines in the order they were inserted.
    lines.prepare(QStringLiteral("select di.*, tax.percent from document_item di LEFT JOIN item i on i.id = di.item_id "
                                 "left join tax on tax.id = i.tax_id where di.document_id = ? ORDER BY di.id"));
    lines.addBindValue(id);
    if (!lines.exec())
        qCritical() << "Greska ucitavanja stavki racuna id = " << id << lines.lastError().text();
    while (lines.next()) {
        ReceiptItem line;
        line.loadStored(lines.record());
        append(line);
    }
    setStatus(document.value(QStringLiteral("status")).toString());
    // Runs last, so that it judges the receipt with its lines and status in place.
    validate();
}

// ---- Saving ------------------------------------------------------------------------

bool Receipt::savea()
{
    // An incomplete receipt is turned away before the transaction opens and before its date or id
    // is touched.
    if (!validate()) {
        qWarning() << objectName() << "Račun nije kompletan... popunite potrebna polja";
        return false;
    }
    // Taken once per save: the document and an inventory's difference document are both dated from
    // this one value.
    issueDate = SystemClock::now();
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    // The same kind of transaction a document's save opens, so the two queue for the
    // write lock instead of one failing beside the other.
    QString error;
    if (!SqlWrite::begin(db, &error)) {
        qCritical() << "greska unosa racuna u bazu (transakcija) " << error;
        // An id of 0 marks the receipt as not stored, and update() refuses to work on it.
        id = 0;
        return false;
    }
    // A failed save is undone in memory too: the ids its rolled-back inserts gave go, so
    // a retry inserts everything again.
    DocumentSnapshot snapshot;
    // These must be taken before writeAll(), which gives new records their database ids.
    snapshot.take(deliveryAddress);
    snapshot.take(contact);
    snapshot.take(installments());
    // The lines' own ids are remembered by position, as writeLines() overwrites each one. Discount
    // rows are taken only for lines that have them.
    QList<int> lineIds;
    for (ReceiptItem &line : items()->items) {
        lineIds << line.documentItemId;
        if (line.hasDiscounts())
            snapshot.take(line.discounts());
    }
    // Success needs both the writing and the commit. A commit that fails drops through to the same
    // undoing as a failed write.
    if (writeAll(db, query)) {
        if (db.commit()) {
            qDebug() << "Racun unesen u bazu id:" << id;
            return true;
        }
        qCritical() << "greska unosa racuna u bazu (commit)" << db.lastError().text();
        // Noted before the rollback, after which the connection's last error may be a different
        // one.
        DatabaseHealth::note(db.lastError());
    }
    id = 0;
    if (DatabaseHealth::rollback(db))
        qDebug() << "DB ROLLBACK";
    else
        qCritical() << "Greska poziva Rollback operacije " << db.lastError().text();
    DatabaseHealth::reportFault();
    // Follows the rollback, so memory returns to the state the database is in: records inserted by
    // this attempt count as new again.
    snapshot.restore();
    QList<ReceiptItem> &lines = items()->items;
    // Puts the remembered ids back by position. A line that had 0 before the attempt and was given
    // 812 by its insert has 0 again.
    for (int i = 0; i < lines.size() && i < lineIds.size(); ++i)
        lines[i].documentItemId = lineIds.at(i);
    return false;
}

// Logs a failed step and returns false in every case, so a caller can log and leave in one
// statement. Pass the query when the error lies in it, and null when the step ran through other
// objects.
bool Receipt::fail(const char *step, const SqlQuery *query)
{
    if (query) {
        qCritical() << step << query->lastError().text();
        qDebug() << query->lastQuery();
    } else {
        qCritical() << step;
    }
    return false;
}

// Writes the whole receipt inside the transaction savea() has opened. Address and contact go first
// because the document row stores their ids; lines, payments and installments follow because they
// store the document's. The first step to return false ends the writing and leaves the rollback to
// savea().
bool Receipt::writeAll(QSqlDatabase &db, SqlQuery &query)
{
    if (deliveryAddress && !deliveryAddress->dbSave())
        return fail("greska unosa nacina isporuke ", nullptr);
    // The document names its contact, as every document does.
    if (contact && !contact->dbSave())
        return fail("greska unosa kontakt informacija ", nullptr);

    // The date is converted for the driver in use, and the same value is bound wherever this
    // document needs it.
    const QVariant now = SqlPeriod::boundValue(db.driver(), issueDate);
    query.prepare(QStringLiteral(
        "INSERT INTO document (number, code, guarantor_id, user_id, shift_id, type, customer_id, supplier_id, "
        "company_id, contact_id, description, issue_date, receipt_date, due_date, payment_date, status, "
        "delivery_type_id, delivery_address_id, delivery_date, note) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Values are bound by position, so this sequence has to match the column list above exactly; a
    // new column needs its value at the same place.
    query.addBindValue(number);
    query.addBindValue(nullForEmpty(code));
    query.addBindValue(nullFor0(guarantorId));
    query.addBindValue(nullFor0(userId));
    query.addBindValue(nullFor0(shiftId));
    query.addBindValue(type);
    query.addBindValue(nullFor0(customerId));
    query.addBindValue(nullFor0(supplierId));
    query.addBindValue(nullFor0(companyId));
    query.addBindValue(nullFor0(contact ? contact->id() : 0));
    query.addBindValue(description);
    // Fills issue_date, receipt_date, due_date and payment_date, which stand next to each other in
    // the column list.
    for (int i = 0; i < 4; ++i)
        query.addBindValue(now);
    query.addBindValue(status());
    query.addBindValue(nullFor0(deliveryType ? deliveryType->id() : 0));
    query.addBindValue(nullFor0(deliveryAddress ? deliveryAddress->id() : 0));
    // A delivery date is stored, as midnight of that day, only when a delivery type is chosen;
    // otherwise the column gets NULL.
    query.addBindValue(deliveryType ? SqlPeriod::boundValue(db.driver(), QDateTime(deliveryDate, QTime(0, 0)))
                                    : QVariant(QVariant::String));
    query.addBindValue(nullForEmpty(note));
    if (!query.exec())
        return fail("greska unosa racuna u bazu (dokument) ", &query);
    // Read at once, because the steps below prepare other statements on this same query and need
    // the id for their rows.
    id = query.lastInsertId().toInt();

    if (!writeLines(query))
        return false;
    // Comes after writeLines(), since the difference is computed from the inventory's lines as
    // stored in the database.
    if (type == QLatin1String("inventory") && !writeInventoryDifference(query))
        return false;
    if (!writePayments(query))
        return false;
    return writeInstallments();
}

bool Receipt::writeLines(SqlQuery &query)
{
    // Kept outside the loop so that the discount rows of all lines share their prepared inserts.
    RowWriter discountRows;
    // Prepared once and run for each line with nine freshly bound values.
    query.prepare(QStringLiteral("INSERT INTO document_item (document_id, item_id, description, quantity, price, "
                                 "discount, tax_id, tax_percent, tax_amount) values(?,?,?,?,?,?,?,?,?)"));
    for (ReceiptItem &line : items()->items) {
        query.addBindValue(id);
        query.addBindValue(nullFor0(line.itemId));
        query.addBindValue(line.name());
        query.addBindValue(line.quantity());
        query.addBindValue(line.price());
        query.addBindValue(line.storedDiscount());
        // The tax id is stored only when the line has its tax record, while the percent and the
        // tax amount are written either way.
        query.addBindValue(nullFor0(line.tax ? line.taxId : 0));
        query.addBindValue(line.taxPercent);
        query.addBindValue(line.taxValue());
        if (!query.exec())
            return fail("greska unosa artikla racuna u bazu ", &query);
        // The discount rows below refer to their line by this id, so the line has to be inserted
        // before them.
        line.documentItemId = query.lastInsertId().toInt();
        if (!line.hasDiscounts())
            continue;
        DocumentItemDiscountModel *rows = line.discounts();
        rows->setDocumentItemId(line.documentItemId);
        // The rows are switched to their stored form just for the save. They are switched back
        // before the result is looked at, so a failed save does not leave them in the stored form.
        line.discountRowsToStored();
        // A discount row that fails to save costs the line its other rows, not the receipt.
        const bool saved = discountRows.saveRows(rows);
        line.discountRowsFromStored();
        if (!saved)
            qWarning() << "greska unosa popusta stavke racuna" << line.documentItemId;
    }
    // Runs after the last line, when `query` is free to be prepared anew. One unknown item fails
    // the receipt as a whole; lines without an item are not affected.
    return referencesKnown(query, "document_item", "item_id", "item", id, "greska unosa artikla racuna u bazu ",
                           "artikli ne postoje");
}

bool Receipt::writeInventoryDifference(SqlQuery &query)
{
    // The difference document names the inventory it derives from in `document_id`.
    const QVariant now = SqlPeriod::boundValue(query.driver(), issueDate);
    query.prepare(QStringLiteral("INSERT INTO document (document_id, type, customer_id, supplier_id, description, "
                                 "issue_date, receipt_date, due_date, payment_date, status) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(QStringLiteral("difference"));
    // The difference document has no customer; the supplier is the inventory's own.
    query.addBindValue(QVariant(QVariant::Int));
    query.addBindValue(nullFor0(supplierId));
    query.addBindValue(QStringLiteral("Razlike sa popisa"));
    for (int i = 0; i < 4; ++i)
        query.addBindValue(now);
    query.addBindValue(status());
    if (!query.exec())
        return fail("greska unosa dokumenta razlike u bazu ", &query);
    // Heads the lines inserted next, and must be read before `query` is prepared again.
    const int differenceId = query.lastInsertId().toInt();
    // Per item, over documents with status 'ok': quantities where supplierId is the customer, less
    // those where it is the supplier, less the inventory's lines once more. If supplierId is both
    // customer and supplier of an 'ok' inventory, 10 in, 3 out and 5 counted give 10 - 3 + 5 - 5 -
    // 5 = 2. Items that supplierId never had as a customer, and items with a result of zero, get
    // no line.
    query.prepare(QStringLiteral(
        "insert into document_item (document_id, item_id, description, price, quantity) "
        "SELECT ?, i.id, i.name as naziv, i.price as cijena, "
        "sum(CASE WHEN d.customer_id = ? THEN di.quantity ELSE 0 END - CASE WHEN d.supplier_id = ? THEN di.quantity "
        "ELSE 0 END - CASE WHEN di.document_id = ? THEN di.quantity ELSE 0 END) as kolicina "
        "FROM document d INNER JOIN document_item di ON d.id = di.document_id INNER JOIN item i ON i.id = di.item_id "
        "WHERE d.status = 'ok' GROUP BY i.id, i.name, i.price "
        "HAVING sum(CASE WHEN d.customer_id = ? THEN 1 ELSE 0 END) > 0 AND kolicina <> 0"));
    // In the order of the placeholders: the new document, supplierId as customer, supplierId as
    // supplier, the inventory, then supplierId again for the HAVING clause.
    query.addBindValue(differenceId);
    query.addBindValue(supplierId);
    query.addBindValue(supplierId);
    query.addBindValue(id);
    query.addBindValue(supplierId);
    if (!query.exec())
        return fail("greska unosa stavki razlike u bazu ", &query);
    return true;
}

bool Receipt::writePayments(SqlQuery &query)
{
    // The types are checked for all payments before the first insert, because the loop below uses
    // paymentType without testing it. A terminal, by contrast, is optional and stored as NULL when
    // absent.
    for (const Payment &p : qAsConst(payments()->payments)) {
        if (!p.paymentType) {
            qCritical() << "greska unosa placanja racuna u bazu " << "placanje bez vrste placanja" << p.amount();
            return false;
        }
    }
    query.prepare(QStringLiteral("INSERT INTO payment (document_id, terminal_id, payment_type_id, type, received, "
                                 "price, reference) values(?,?,?,?,?,?,?)"));
    for (const Payment &p : qAsConst(payments()->payments)) {
        query.addBindValue(id);
        query.addBindValue(nullFor0(p.terminal ? p.terminal->id() : 0));
        query.addBindValue(p.paymentType->id());
        // The fiscal type is stored beside the type's id, so the row carries both.
        query.addBindValue(int(p.paymentType->fiscalId()));
        // Received and amount are stored, the change is not: a row with 50.00 and 42.30 implies
        // 7.70.
        query.addBindValue(p.received());
        query.addBindValue(p.amount());
        query.addBindValue(p.reference);
        if (!query.exec())
            return fail("greska unosa placanja racuna u bazu ", &query);
    }
    return referencesKnown(query, "payment", "payment_type_id", "payment_type", id,
                           "greska unosa placanja racuna u bazu ", "vrste placanja ne postoje");
}

bool Receipt::writeInstallments()
{
    InstallmentModel *plan = installments();
    // The plan needs the new document id before its rows are saved. A plan with no rows and
    // nothing pending succeeds without writing.
    plan->setDocumentId(id);
    if (!RowWriter().saveRows(plan))
        return fail("greska unosa rata ", nullptr);
    return true;
}

// ---- Status ------------------------------------------------------------------------

void Receipt::update(QString newStatus)
{
    // Only a stored receipt has a row to change; an id of 0 is what a receipt has after a failed
    // save.
    if (id == 0) {
        qWarning() << "Racun nije prethodno upisan u bazu, ne moze se promijeniti status";
        return;
    }
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    // A fiscalised sale stays as it was printed: it is never reopened or changed.
    query.prepare(QStringLiteral("SELECT fiscal_id FROM document WHERE id = ?"));
    query.addBindValue(id);
    // A NULL fiscal_id reads as 0, the same as not fiscalised, so only a nonzero number blocks the
    // change.
    if (query.exec() && query.next() && query.value(0).toInt() != 0) {
        qWarning() << "Racun" << id << "je fiskalizovan (" << query.value(0).toInt()
                   << "), status se ne mijenja u" << newStatus;
        return;
    }
    // Changes the stored row only; the status held by this object stays as it is. The caller gets
    // no result, so a failure is seen in the log alone.
    query.prepare(QStringLiteral("UPDATE document SET status = ? WHERE id = ?"));
    query.addBindValue(newStatus);
    query.addBindValue(id);
    if (!query.exec()) {
        qCritical() << "greska promjene statusa racuna " << query.lastError().text();
        qDebug() << query.lastQuery();
    }
}
