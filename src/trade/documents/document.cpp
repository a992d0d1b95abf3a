/*
 * Implements a document as a database record that owns models for its lines, payments,
 * installments, graph and access rows. Most setters only write a column value, but edits reported
 * by the graph, line and payment models save the whole document at once. A change of the line
 * total can also mark negative payments for removal at the next save. Customers, types and similar
 * records are looked up by id in shared models, whereas the contact, the fiscal data and a
 * delivery address loaded here belong to the document.
 */
#include "trade/documents/document.h"

#include "db/fiscal.h"
#include "trade/cards/card.h"
#include "trade/documents/accessmodel.h"
#include "trade/documents/documentfactory.h"
#include "trade/documents/documentgraphmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/partners/address.h"
#include "trade/partners/contact.h"
#include "trade/partners/deliverytype.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"

#include <QDebug>

namespace {
QString column(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

Document::Document(QObject *parent)
    : QObject(parent)
{
    table = QStringLiteral("document");
    documentGraphModel = new DocumentGraphModel(this);
    connect(documentGraphModel, &QAbstractItemModel::dataChanged, this, &Document::onChildModelChanged);
    documentItemModel = new DocumentItemModel(this);
    connect(documentItemModel, &QAbstractItemModel::dataChanged, this, &Document::onChildModelChanged);
    connect(documentItemModel, &DocumentItemModel::totalChanged, this, &Document::onDocumentItemModelTotalChanged);
    documentPaymentModel = new DocumentPaymentModel(this);
    documentPaymentModel->owner = this;
    connect(documentPaymentModel, &QAbstractItemModel::dataChanged, this, &Document::onChildModelChanged);
    // The installment and access models get no dataChanged connection here, so their edits do not
    // start the automatic save.
    installmentModel = new InstallmentModel(this);
    accessModel = new AccessModel(this);
    fiscal = new Fiscal;
    // Must come last: clear() empties all five models, so each has to exist by now.
    clear();
}

Document::~Document()
{
    // The models go before the record part: they ask their owner record while they empty.
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *>{
             documentGraphModel, documentItemModel, documentPaymentModel, installmentModel, accessModel }) {
        // Disconnecting first keeps signals sent while a model empties from reaching
        // onChildModelChanged(), which would save a half-destroyed document.
        disconnect(model, nullptr, this, nullptr);
        delete model;
    }
    // total() tests documentItemModel and answers 0 once it is null, so a late call does not touch
    // a deleted model.
    documentGraphModel = nullptr;
    documentItemModel = nullptr;
    documentPaymentModel = nullptr;
    installmentModel = nullptr;
    accessModel = nullptr;
    delete m_contact;
    delete fiscal;
    // Deletes the address only if deliveryAddress() loaded it; one handed in through
    // setDeliveryAddress() stays with its giver. The contact has no such distinction and is always
    // deleted.
    releaseDeliveryAddress();
}

int Document::intValue(const char *name) const
{
    return value(column(name)).toInt();
}

QDateTime Document::dateTimeValue(const char *name) const
{
    return value(column(name)).toDateTime();
}

// An id of 0 means "none" and is stored as NULL. intValue() reads NULL back as 0, so getters and
// setters agree.
void Document::insertId(const char *name, int id)
{
    insert(column(name), id ? QVariant(id) : QVariant());
}

// Null and empty texts both become NULL, so the column does not tell them apart.
void Document::insertText(const char *name, const QString &text)
{
    insert(column(name), text.isEmpty() ? QVariant() : QVariant(text));
}

bool Document::readOnly() const
{
    return status() == QLatin1String("ok");
}

// A changed line, payment or installment makes the document modified even when its own columns are
// not. The graph and access models are not asked.
bool Document::isModified()
{
    for (Record *line : qAsConst(documentItemModel->rows)) {
        if (line->isModified())
            return true;
    }
    for (Record *payment : qAsConst(documentPaymentModel->rows)) {
        if (payment->isModified())
            return true;
    }
    for (Record *installment : qAsConst(installmentModel->rows)) {
        if (installment->isModified())
            return true;
    }
    return Record::isModified();
}

bool Document::hasRecords()
{
    return !documentItemModel->rows.isEmpty() || !documentPaymentModel->rows.isEmpty()
           || !installmentModel->rows.isEmpty();
}

int Document::documentId() const { return intValue("document_id"); }
QString Document::type() const { return value(column("type")).toString(); }
int Document::typeId() const { return intValue("type_id"); }
int Document::number() const { return intValue("number"); }
QString Document::code() const { return value(column("code")).toString(); }
int Document::userId() const { return intValue("user_id"); }
int Document::companyId() const { return intValue("company_id"); }
int Document::customerId() const { return intValue("customer_id"); }
int Document::supplierId() const { return intValue("supplier_id"); }
int Document::locationId() const { return intValue("location_id"); }
int Document::contactId() const { return intValue("contact_id"); }
int Document::deliveryAddressId() const { return intValue("delivery_address_id"); }
QString Document::description() const { return value(column("description")).toString(); }
QString Document::note() const { return value(column("note")).toString(); }
QString Document::status() const { return value(column("status")).toString(); }
int Document::fiscalId() const { return intValue("fiscal_id"); }
int Document::remoteId() const { return intValue("remote_id"); }
int Document::taxExemptId() const { return intValue("tax_exempt_id"); }
int Document::documentOptionId() const { return intValue("document_option_id"); }
QDateTime Document::locationDate() const { return dateTimeValue("location_date"); }
QDateTime Document::issueDate() const { return dateTimeValue("issue_date"); }
QDateTime Document::receiptDate() const { return dateTimeValue("receipt_date"); }
QDateTime Document::dueDate() const { return dateTimeValue("due_date"); }
QDateTime Document::paymentDate() const { return dateTimeValue("payment_date"); }

QDate Document::deliveryDate() const
{
    // The column holds a date-time; a date read back as text may carry a time and offset.
    const QVariant v = value(column("delivery_date"));
    if (v.userType() == QMetaType::QDate)
        return v.toDate();
    return v.toDateTime().date();
}

double Document::total() const
{
    return documentItemModel ? documentItemModel->total() : 0;
}

void Document::setRemoteId(int remoteId) { insertId("remote_id", remoteId); }
void Document::setFiscalClosureId(int fiscalClosureId) { insertId("fiscal_closure_id", fiscalClosureId); }
void Document::setCompanyId(int companyId) { insertId("company_id", companyId); }
void Document::setGuarantorId(int guarantorId) { insertId("guarantor_id", guarantorId); }
void Document::setSupplierId(int supplierId) { insertId("supplier_id", supplierId); }
void Document::setUserId(int userId) { insertId("user_id", userId); }
void Document::setShiftId(int shiftId) { insertId("shift_id", shiftId); }
void Document::setDocumentOptionId(int documentOptionId) { insertId("document_option_id", documentOptionId); }
void Document::setDeliveryTypeId(int deliveryTypeId) { insertId("delivery_type_id", deliveryTypeId); }
void Document::setDocumentId(int documentId) { insertId("document_id", documentId); }
void Document::setLocationId(int locationId) { insertId("location_id", locationId); }
void Document::setNote(QString note) { insertText("note", note); }
void Document::setCode(QString code) { insertText("code", code); }
void Document::setType(QString type) { insert(column("type"), type); }
void Document::setReceiptDate(QDateTime receiptDate) { insert(column("receipt_date"), receiptDate); }
void Document::setPaymentDate(QDateTime paymentDate) { insert(column("payment_date"), paymentDate); }

void Document::setDescription(QString description)
{
    // Unlike the note, an empty description stays an empty text.
    insert(column("description"), description.isNull() ? QString(QLatin1String("")) : description);
}

void Document::setCustomerId(int customerId)
{
    if (customerId)
        qDebug() << "postavljen klijent " << customerId;
    else
        qDebug() << "ponisten klijent";
    insertId("customer_id", customerId);
}

void Document::setDueDate(QDateTime dueDate)
{
    qDebug() << id() << "due date changed to " << dueDate;
    insert(column("due_date"), dueDate);
}

void Document::setIssueDate(QDateTime issueDate)
{
    // Cuts the time to whole seconds: 10:15:30.750 becomes 10:15:30.000. An invalid date-time is
    // stored without the arithmetic.
    if (issueDate.isValid())
        issueDate = issueDate.addMSecs(-issueDate.time().msec());
    insert(column("issue_date"), issueDate);
}

void Document::setDeliveryDate(QDate deliveryDate)
{
    // The column is a date-time: the date is stored as its local midnight.
    insert(column("delivery_date"), deliveryDate.isValid() ? QVariant(deliveryDate.startOfDay()) : QVariant());
}

void Document::setTypeId(int typeId)
{
    // Setting the same type again must stop here, because going on would overwrite a note the user
    // changed with the type's own note.
    if (typeId == this->typeId())
        return;
    const auto *type = static_cast<DocumentType *>(DocumentTypeModel::instance()->map.value(typeId));
    // An unknown id leaves type_id, type and note as they were, so the three stay consistent with
    // each other.
    if (!type) {
        qCritical() << "Vrsta dokumenta nije promijenjena u " << typeId;
        return;
    }
    insert(column("type_id"), typeId);
    setType(type->type());
    setNote(type->note());
}

QString Document::documentOption() const
{
    const int id = documentOptionId();
    if (id == 0)
        return QString();
    if (const Record *option = DocumentOptionModel::instance()->map.value(id))
        return option->name();
    // An id the model does not know still gives a visible text, ending in the number, such as 9,
    // while a document without an option gives a null string.
    return QStringLiteral("NIJE PRONAĐEN RAZLOG POVRATA ") + QString::number(id);
}

void Document::init()
{
    // Uses the factory only if one already exists; otherwise the document stays as it is.
    if (DocumentFactory::one)
        DocumentFactory::one->initDocument(this);
}

void Document::setFiscalId(int fiscalId)
{
    // The current closure is written on each call, also when the receipt number is being cleared
    // with 0.
    setFiscalClosureId(FiscalClosureModel::instance()->currentId());
    insertId("fiscal_id", fiscalId);
    // Without a receipt number the fiscal data are no longer this row's: a new
    // fiscalisation inserts its own.
    if (fiscalId == 0)
        fiscal->dbDetach();
}

void Document::setTaxExemptId(int taxExemptId)
{
    // The exemption is copied into each line present now. A line added later does not get it from
    // this call.
    for (Record *line : qAsConst(documentItemModel->rows))
        static_cast<DocumentItem *>(line)->setTaxExemptId(taxExemptId);
    insertId("tax_exempt_id", taxExemptId);
}

namespace {
/// Record `id` of the shared model `Model`; the model is not touched for 0.
template <class T, class Model>
T *lookUp(int id)
{
    // An unknown id gives null just as 0 does, so callers of the getters below must check the
    // result. The records belong to the shared model and must not be deleted.
    return id ? static_cast<T *>(Model::instance()->map.value(id)) : nullptr;
}
} // namespace

Subject *Document::customer() const { return lookUp<Subject, SubjectModel>(customerId()); }
Subject *Document::company() const { return lookUp<Subject, SubjectModel>(companyId()); }
Subject *Document::supplier() const { return lookUp<Subject, SubjectModel>(supplierId()); }
Subject *Document::guarantor() const { return lookUp<Subject, SubjectModel>(intValue("guarantor_id")); }
Subject *Document::location() const { return lookUp<Subject, SubjectModel>(locationId()); }

DeliveryType *Document::deliveryType() const
{
    return lookUp<DeliveryType, DeliveryTypeModel>(intValue("delivery_type_id"));
}

DocumentType *Document::documentType() const
{
    return lookUp<DocumentType, DocumentTypeModel>(typeId());
}

// Takes ownership of the contact and deletes the previous one. Passing the contact already held is
// allowed and only refreshes contact_id, which loadFromCard() relies on after saving a new
// contact.
void Document::setContact(Contact *contact)
{
    if (contact != m_contact)
        delete m_contact;
    m_contact = contact;
    insertId("contact_id", contact ? contact->id() : 0);
}

void Document::releaseDeliveryAddress()
{
    // The flag separates an address read by deliveryAddress() from one lent by a caller; deleting
    // a lent one would leave the caller with a dangling pointer.
    if (m_ownsDeliveryAddress)
        delete m_deliveryAddress;
    m_deliveryAddress = nullptr;
    m_ownsDeliveryAddress = false;
}

void Document::setDeliveryAddress(Address *address)
{
    // Passing the address already held keeps its ownership flag. Any other address is held as
    // lent, so the caller must keep it alive while the document uses it.
    if (address != m_deliveryAddress)
        releaseDeliveryAddress();
    m_deliveryAddress = address;
    insertId("delivery_address_id", address ? address->id() : 0);
}

Address *Document::deliveryAddress()
{
    // The address is read on first use and kept for later calls. Once setDeliveryAddress(nullptr)
    // has cleared the id, this returns null and does not read the old row again.
    if (!m_deliveryAddress && deliveryAddressId() != 0) {
        m_deliveryAddress = new Address;
        m_ownsDeliveryAddress = true;
        m_deliveryAddress->dbSelect(deliveryAddressId());
    }
    return m_deliveryAddress;
}

// Resets the document for reuse, deleting the contact and address rows as well as the child rows.
// Status, number, supplier, company, user, location and the issue, receipt, due and payment dates
// are not reset here.
void Document::clear()
{
    // A document made before the types were read keeps no type; it does not read them.
    if (DocumentTypeModel *types = DocumentTypeModel::one) {
        if (const Record *first = types->rows.value(0))
            setTypeId(first->id());
    }
    setCustomerId(0);
    setGuarantorId(0);
    documentGraphModel->deleteAll();
    documentPaymentModel->deleteAll();
    documentItemModel->deleteAll();
    installmentModel->deleteAll();
    accessModel->deleteAll();
    if (m_contact) {
        // The stored row is deleted first, since setContact(nullptr) destroys the object needed to
        // do it.
        m_contact->dbDelete();
        setContact(nullptr);
    }
    // This may load the address only to delete its row. It needs delivery_address_id, so it has to
    // run before setDeliveryAddress(nullptr) clears that id.
    if (Address *address = deliveryAddress())
        address->dbDelete();
    setDeliveryAddress(nullptr);
    setDeliveryTypeId(0);
    setTaxExemptId(0);
    setDocumentId(0);
    setDocumentOptionId(0);
    setDeliveryDate(QDate());
    setNote(QString());
    setDescription(QString());
    setCode(QString());
}

// Builds the copy from the stored row, so unsaved changes in this object are not carried over. The
// copy has no parent, and the caller must delete it.
Document *Document::duplicate()
{
    auto *copy = new Document;
    copy->dbSelect(id());
    // Detaching comes after the read and separates the copy from the row it was read from, so that
    // saving it does not write over the original.
    copy->dbDetach();
    copy->setStatus(QStringLiteral("open"));
    // These values belong to the original alone: its code and number, its fiscal receipt and its
    // remote id.
    for (const char *key : { "code", "number", "fiscal_id", "remote_id" })
        copy->remove(column(key));
    return copy;
}

// Turns the signs in memory and calls no save itself. A second call turns them back, so it must
// run once per reversal: a payment of 20 becomes -20, then 20 again.
void Document::reverse()
{
    for (Record *row : qAsConst(documentPaymentModel->rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        payment->setPrice(-payment->price());
        payment->setReceived(-payment->received());
    }
    for (Record *row : qAsConst(documentItemModel->rows)) {
        auto *line = static_cast<DocumentItem *>(row);
        // Only the quantity changes sign. Negating the price too would cancel out: 3 pieces at 5
        // must give -15, while -3 at -5 would give 15 again.
        line->setQuantity(-line->quantity());
    }
    for (Record *row : qAsConst(installmentModel->rows))
        row->insert(QStringLiteral("amount"), -row->value(QStringLiteral("amount")).toDouble());
}

void Document::loadFromCard(Card *card)
{
    if (!card)
        return;
    // The customer is set before the contact is saved and stays set even if that save fails.
    setCustomerId(card->subjectId());
    // A contact already held is reused, so its name and approval number are overwritten instead of
    // a second contact being made.
    if (!m_contact)
        m_contact = new Contact;
    m_contact->setName(card->name());
    m_contact->insert(QStringLiteral("approval_number"), card->code());
    // Saving has to come before setContact(), which copies the contact's id into contact_id. On
    // failure that column keeps its earlier value.
    if (!m_contact->dbSave()) {
        qCritical() << objectName() << "Podaci sa kartice nisu sacuvani u kontakt";
        return;
    }
    setContact(m_contact);
}

void Document::onChildModelChanged()
{
    qDebug() << objectName() << "Dokument sačuvan jer je došlo do izmjene podatka nekod od njegovih modela";
    // Runs for each dataChanged signal, so code that changes many cells one by one saves the
    // document as many times.
    dbSave();
    isValid();
}

void Document::onDocumentItemModelTotalChanged()
{
    // Payments are dropped only when their sum is negative, as in a refund: with payments of -20 a
    // changed line removes them, with 20 they stay. Changes while m_loading is set do not count.
    if (m_loading || documentPaymentModel->rows.isEmpty() || !(documentPaymentModel->price() < 0))
        return;
    qCritical() << "Brisanje postojećih plaćanja jer je došlo do izmjene u stavkama";
    // The stored rows go with the next save, inside its transaction: a crash or a refused
    // save before it leaves the refund with the payments it had.
    documentPaymentModel->deleteAllOnSave();
}

void Document::mergeItems(DocumentItemModel *)
{
}

void Document::mergePayments(DocumentPaymentModel *)
{
}

QDebug operator<<(QDebug debug, const Document &document)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Dokument: " << document.id();
    return debug;
}

bool operator>(const Document &a, const Document &b)
{
    // Only versions of the same document compare: version 5 is greater than 3, but not the
    // reverse, and different ids give false both ways. Unlike the discount comparison, differing
    // contents under equal versions do not count.
    return a.id() == b.id() && a.version() > b.version();
}
