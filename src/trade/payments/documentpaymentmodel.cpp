/*
 * Shows the payments of one document in three columns and answers sums and tests over them. Rows
 * come from load() for a stored document, from loadRelated() as totals over linked documents, or
 * one at a time through merge(). The sums and tests walk the row list and not the id map, since
 * payments without an id are in the list only. setDocumentId() stamps the document's id on the
 * rows, and dbDetach() takes it off again for a copy.
 */
#include "documentpaymentmodel.h"

#include "core/systemclock.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentrows.h"
#include "trade/payments/paymentsmodel.h"
#include "trade/payments/paymentterminal.h"

#include <QFont>
#include <QLocale>

namespace {
// Goes by the loaded payment type, whereas contains() goes by the fiscal number stored in the
// payment.
bool isCash(const DocumentPayment *payment)
{
    // A payment whose type is not loaded counts as no cash.
    const PaymentType *type = payment->paymentType();
    return type && type->fiscalId() == PaymentType::CASH;
}
} // namespace

DocumentPaymentModel::DocumentPaymentModel(QObject *parent)
    : SyncTableTemplate<DocumentPayment>(parent)
{
    setObjectName(QStringLiteral("DocumentPaymentModel"));
}

int DocumentPaymentModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant DocumentPaymentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("vrsta");
    case 1: return QStringLiteral("iznos");
    case 2: return QStringLiteral("kusur");
    default: return QVariant();
    }
}

QVariant DocumentPaymentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DocumentPayment *payment = at(index.row());
    if (!payment)
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
        return QFont();
    case Qt::DecorationRole: {
        if (index.column() != 0)
            return QVariant();
        const PaymentType *type = payment->paymentType();
        PaymentsModel *kinds = PaymentsModel::instance();
        // The row in PaymentsModel is the number of the fiscal type. A payment whose type is not
        // loaded asks with an invalid index.
        return kinds->data(type ? kinds->index(int(type->fiscalId()), 0) : QModelIndex(), Qt::DecorationRole);
    }
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (index.column()) {
    case 0: {
        // Builds one cell of several lines, starting with the type name and adding a line for each
        // detail present. Type "Virman" with reference "55" and nothing else gives "Virman, " and
        // below it "referenca: 55".
        const PaymentType *type = payment->paymentType();
        QString text = type ? type->name() : QString();
        if (const PaymentTerminal *terminal = payment->terminal())
            text += QStringLiteral(", \n") + terminal->name();
        if (!payment->reference().isEmpty())
            text += QStringLiteral(", \nreferenca: ") + payment->reference();
        if (const Subject *guarantor = payment->guarantor())
            text += QStringLiteral(", \ngarant: ") + guarantor->name();
        // The day by the shop's clock: a due date held in UTC may fall on the day before.
        const QDate due = payment->dueDate().toLocalTime().date();
        // Whole days are compared, so a due date of today gives 0 and adds no line, while tomorrow
        // gives 1 and does.
        if (due.isValid() && SystemClock::now().date().daysTo(due) > 0)
            text += QStringLiteral(", \nDatum valute: ") + QLocale().toString(due, QLocale::ShortFormat);
        return text;
    }
    case 1:
        return QString::number(payment->received(), 'f', 2);
    case 2:
        // The cell stays empty when there is no change: 10 received for 10 shows nothing, 20
        // received for 17.50 shows "2.50".
        return payment->change() == 0.0 ? QVariant() : QVariant(QString::number(payment->change(), 'f', 2));
    default:
        return QVariant();
    }
}

void DocumentPaymentModel::load(int documentId)
{
    qDebug() << objectName() << "Učitavanje placanja za dokument " << documentId;
    QList<DocumentPayment *> payments;
    // The inner join leaves out payments whose type row is missing. It also supplies
    // payment_type_remote_id, which is not a column of the payment table.
    if (!selectRows(QStringLiteral("SELECT p.*, pt.remote_id as payment_type_remote_id FROM payment p INNER JOIN "
                                   "payment_type pt ON p.payment_type_id = pt.id where p.document_id=")
                        + QString::number(documentId),
                    payments)) {
        qCritical() << objectName() << "Greska ucitavanja placanja (dokument) iz baze";
        // Returns before the id or the rows are touched, so a failed query leaves the model as it
        // was.
        return;
    }
    // A directly connected listener to documentIdChanged still finds the previous rows, as
    // setMap() brings in the new ones afterwards.
    setDocumentId(documentId);
    setMap(byId(payments));
}

// The inner select collects the payments of all child documents linked to this one under the
// layer. The outer one adds up those that agree in type, terminal and reference: payments of 10
// and 5 alike in all three become one row of 15, with the later due date. The ids and the
// guarantor are selected as NULL, so they do not split a group, and the rows belong to no stored
// payment.
void DocumentPaymentModel::loadRelated(int document_id, QString layer)
{
    qDebug() << objectName() << "Učitavanje placanja za dokument " << document_id << layer;
    SqlQuery query(Baza::instance()->threadConnection());
    query.prepare(QStringLiteral(
        "select null as id, null as document_id, terminal_id, null as guarantor_id, payment_type_id, type, "
        "sum(received) as received, sum(price) as price, reference, max(due_date) as due_date from ( select p.type, "
        "p.received, p.price, p.reference, p.payment_type_id, p.terminal_id, p.due_date from document d INNER join "
        "document_graph dg on dg.parent_id = d.id and dg.layer = :layer INNER join payment p on dg.child_id = "
        "p.document_id where d.id =  :id ) p group by id, document_id, terminal_id, guarantor_id, payment_type_id, "
        "type, reference "));
    query.bindValue(QStringLiteral(":id"), document_id);
    query.bindValue(QStringLiteral(":layer"), layer);
    if (!query.exec()) {
        qCritical() << objectName() << "Greska ucitavanja placanja (dokument) iz baze " << document_id << layer;
        return;
    }
    QList<Record *> payments;
    while (query.next()) {
        auto *payment = new DocumentPayment;
        payment->loadRecord(query.record());
        payments.append(payment);
    }
    // Rows without ids live in the row list only.
    qDebug() << objectName() << "Model Reset, oldSize/newsize" << rows.size() << payments.size();
    // Gathered before the map is cleared and the list replaced, as afterwards nothing here would
    // lead to the old records.
    const QList<Record *> before = rows + map.values();
    beginResetModel();
    map.clear();
    rows = payments;
    // The model registers as observer of each new record, as it lets go of the old ones below.
    for (Record *payment : qAsConst(rows))
        payment->registerObserver(this);
    endResetModel();
    // Comes after endResetModel(), when the views have already been told to drop the old rows.
    for (Record *old : before) {
        if (!rows.contains(old))
            SyncTable::release(old, this);
    }
}

// Writes to the rows even if the id is the same as before, so a payment added since the last call
// gets it too. The early return only holds back the signal.
void DocumentPaymentModel::setDocumentId(int documentId)
{
    DocumentRows::writeDocumentId(rows, documentId);
    if (documentId == m_documentId)
        return;
    m_documentId = documentId;
    emit documentIdChanged(documentId);
}

// Adds the amounts that count toward the document. received() adds what was handed over, so the
// difference between the two is the total change.
double DocumentPaymentModel::price() const
{
    double sum = 0;
    for (Record *payment : rows)
        sum += static_cast<DocumentPayment *>(payment)->price();
    return sum;
}

double DocumentPaymentModel::received() const
{
    double sum = 0;
    for (Record *payment : rows)
        sum += static_cast<DocumentPayment *>(payment)->received();
    return sum;
}

// Starts from now and moves only forward. Without payments, or with a due date of yesterday, the
// result is now; with due dates in 10 and 30 days it is the one in 30.
QDateTime DocumentPaymentModel::dueDate() const
{
    QDateTime latest = SystemClock::now();
    for (Record *payment : rows) {
        const QDateTime due = static_cast<DocumentPayment *>(payment)->dueDate();
        if (due.isValid() && latest < due)
            latest = due;
    }
    return latest;
}

// Compares the stored fiscal number, so a payment counts even if its type is not loaded.
bool DocumentPaymentModel::contains(PaymentType::FiscalType fiscalType) const
{
    for (Record *payment : rows) {
        if (static_cast<DocumentPayment *>(payment)->fiscalId() == fiscalType)
            return true;
    }
    return false;
}

// The guarantor must be found in SubjectModel; a stored id that the model lacks does not count.
bool DocumentPaymentModel::hasGuarantor() const
{
    for (Record *payment : rows) {
        if (static_cast<DocumentPayment *>(payment)->guarantor())
            return true;
    }
    return false;
}

void DocumentPaymentModel::dbDetach()
{
    // Payments a line change left to delete stay with the stored document.
    DocumentRows::detach(rows);
    forgetPendingDeletes();
}

// The flag is a field of the payment type, named by `requirement`. Prices of 10 and 5 with the
// flag set and 7 without it give 15. Payments whose type is not loaded or lacks the field are left
// out.
double DocumentPaymentModel::requirementSum(QString requirement)
{
    double sum = 0;
    for (Record *row : qAsConst(rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *type = payment->paymentType();
        if (type && type->contains(requirement) && type->value(requirement).toBool())
            sum += payment->price();
    }
    return sum;
}

// Takes ownership of `dp`, so the caller must not use it after a merge into the cash row. A row
// with 20 received for 15 joined by 10 for 10 becomes 30 for 25, and the change stays 5. If there
// is no cash row yet, or `dp` is not cash, it is added as its own row. Null is ignored.
void DocumentPaymentModel::merge(DocumentPayment *dp)
{
    if (!dp)
        return;
    DocumentPayment *cash = nullptr;
    for (Record *row : qAsConst(rows)) {
        if (isCash(static_cast<DocumentPayment *>(row))) {
            cash = static_cast<DocumentPayment *>(row);
            break;
        }
    }
    if (!cash || !isCash(dp)) {
        add(dp);
        return;
    }
    // Cash is one row: the new payment's amounts join it, its other fields are dropped.
    beginResetModel();
    cash->setReceived(cash->received() + dp->received());
    cash->setPrice(cash->price() + dp->price());
    endResetModel();
    // Deleted last, because its amounts are read just above.
    delete dp;
}
