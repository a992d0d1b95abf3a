#include "fiscal/framework/receipt.h"

#include "core/money.h"
#include "fiscal/framework/receiptitemsmodel.h"
#include "fiscal/framework/receiptpaymentsmodel.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/partners/address.h"
#include "trade/partners/contact.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymenttype.h"
#include "trade/payments/paymenttypemodel.h"

#include <QDebug>

namespace {
// Lines without discount rows have equal (no) discounts; no row list is made to see it.
bool sameDiscounts(ReceiptItem &a, ReceiptItem &b)
{
    const bool aHas = a.hasDiscounts() && a.discounts()->rowCount() > 0;
    const bool bHas = b.hasDiscounts() && b.discounts()->rowCount() > 0;
    if (!aHas && !bHas)
        return true;
    return a.discounts()->equals(b.discounts());
}

// Registered once, so that configuration rows and queued calls can carry the values.
const int kPaymentType = qRegisterMetaType<Payment>("Payment");
const int kReceiptItemType = qRegisterMetaType<ReceiptItem>("ReceiptItem");
} // namespace

Receipt::Receipt(QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(kPaymentType)
    Q_UNUSED(kReceiptItemType)
    fpReceipt = new FPReceipt(this);
    fpReceipt->clear();
    // The printer's outcome comes back through the driver record, from the printer's
    // thread: queued to this one. Clearing the record for the next print keeps the number.
    connect(fpReceipt, &FPReceipt::completed, this, &Receipt::notifyCompleted);
    connect(fpReceipt, &FPReceipt::failed, this, &Receipt::notifyFailed);
    connect(fpReceipt, &FPReceipt::fiscalIdChanged, this, [this](int number) {
        if (number != 0)
            setFiscalId(number);
    });
    clear();
    connect(payments(), &ReceiptPaymentsModel::paymentsChanged, this, &Receipt::validate);
    validate();
}

Receipt::~Receipt()
{
    delete deliveryAddress;
    delete contact;
}

void Receipt::setQueued(bool queued)
{
    if (m_queued == queued)
        return;
    m_queued = queued;
    emit queuedChanged(queued);
}

void Receipt::setPrinting(bool printing)
{
    if (m_printing == printing)
        return;
    m_printing = printing;
    emit this->printing(printing);
}

void Receipt::setDeleteMe(bool deleteMe)
{
    if (m_deleteMe == deleteMe)
        return;
    m_deleteMe = deleteMe;
    emit deleteMeChanged(deleteMe);
}

void Receipt::setFiscalId(int fiscalId)
{
    if (m_fiscalId == fiscalId)
        return;
    m_fiscalId = fiscalId;
    emit fiscalIdChanged(fiscalId);
}

void Receipt::setStatus(QString status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void Receipt::notifyCompleted()
{
    emit completed();
}

void Receipt::notifyFailed()
{
    emit failed();
}

ReceiptItemsModel *Receipt::items()
{
    if (!m_items)
        m_items = new ReceiptItemsModel(this);
    return m_items;
}

ReceiptPaymentsModel *Receipt::payments()
{
    if (!m_payments)
        m_payments = new ReceiptPaymentsModel(this);
    return m_payments;
}

InstallmentModel *Receipt::installments()
{
    if (!m_installments)
        m_installments = new InstallmentModel(this);
    return m_installments;
}

bool Receipt::isEmpty() const
{
    return !m_items || m_items->items.isEmpty();
}

bool Receipt::hasData()
{
    return user.id != 0 || !isEmpty() || !payments()->payments.isEmpty() || !user.username.isEmpty();
}

// ---- Sums --------------------------------------------------------------------------

template <class Sum>
double Receipt::lineSum(Sum sum)
{
    double result = 0;
    for (const ReceiptItem &line : qAsConst(items()->items)) {
        if (line.itemId != 0)
            result += sum(line);
    }
    return result;
}

double Receipt::taxBaseSum()
{
    return lineSum([](const ReceiptItem &line) { return line.taxBase(); });
}

double Receipt::taxSum()
{
    return lineSum([](const ReceiptItem &line) { return line.taxValue(); });
}

double Receipt::discountSum()
{
    return lineSum([](const ReceiptItem &line) { return line.discount(); });
}

double Receipt::totalSum()
{
    return lineSum([](const ReceiptItem &line) { return line.total(); });
}

double Receipt::paymentSum()
{
    double sum = 0;
    for (const Payment &p : qAsConst(payments()->payments)) {
        if (p.amount() == 0)
            return totalSum();
        sum += p.amount();
    }
    return sum;
}

double Receipt::unpaid()
{
    const double d = totalSum() - paymentSum();
    return Money::isZero(d) ? 0 : d;
}

// ---- Lines and payments ------------------------------------------------------------

void Receipt::append(ReceiptItem line)
{
    ReceiptItemsModel *model = items();
    QList<ReceiptItem> &lines = model->items;
    model->beginReset();
    if (line.itemId == 0) {
        lines.append(line);
    } else {
        int found = -1;
        for (int i = 0; i < lines.size(); ++i) {
            ReceiptItem &held = lines[i];
            if (held.itemId == line.itemId && held.price() == line.price()
                && sameDiscounts(held, line)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            ReceiptItem held = lines.takeAt(found);
            held.setQuantity(held.quantity() + line.quantity());
            if (!Money::isZero(held.quantity()))
                lines.append(held);
        } else if (!Money::isZero(line.quantity())) {
            lines.append(line);
        }
    }
    model->endReset();
    validate();
}

void Receipt::cancel(ReceiptItem line)
{
    if (line.quantity() > 0) {
        qWarning() << line.name() << "Storno se zadaje negativnom kolicinom, zadato" << line.quantity();
        return;
    }
    ReceiptItemsModel *model = items();
    QList<ReceiptItem> &lines = model->items;
    double remaining = line.quantity();
    model->beginReset();
    for (int i = 0; i < lines.size() && !Money::isZero(remaining);) {
        ReceiptItem &held = lines[i];
        if (held.itemId != line.itemId || held.price() != line.price() || held.discountAmount != line.discountAmount
            || held.discountPercent != line.discountPercent) {
            ++i;
            continue;
        }
        const double q = held.quantity() + remaining;
        if (q > 0 && !Money::isZero(q)) {
            held.setQuantity(q);
            remaining = 0;
        } else {
            lines.removeAt(i);
            remaining = Money::isZero(q) ? 0 : q;
        }
    }
    model->endReset();
    if (!Money::isZero(remaining))
        qWarning() << line.name() << "Stornirano vise nego sto postoji " << remaining;
    validate();
}

void Receipt::appendPayment(Payment p)
{
    qDebug() << "Dodajem placanje " << p.amount() << (p.paymentType ? p.paymentType->name() : QString());
    payments()->append(p);
}

// ---- Validation --------------------------------------------------------------------

bool Receipt::validate()
{
    if (isEmpty())
        emit itemsEmpty();
    else
        emit itemsReady();

    int errors = 0;
    if (unpaid() != 0) {
        emit paymentsError();
        errors = 1;
    } else if (paymentSum() > 0.001) {
        emit paymentsReady();
    } else {
        emit paymentsEmpty();
    }

    bool needsContact = false;
    bool needsCustomer = false;
    double installmentSum = 0;
    for (const Payment &p : qAsConst(payments()->payments)) {
        if (!p.paymentType)
            continue;
        needsContact = needsContact || p.paymentType->value(QStringLiteral("contact")).toBool();
        needsCustomer = needsCustomer || p.paymentType->value(QStringLiteral("client")).toBool();
        if (p.paymentType->value(QStringLiteral("installment")).toBool())
            installmentSum += p.amount();
    }

    if (QString::number(installments()->sum(), 'f', 2) != QString::number(installmentSum, 'f', 2)) {
        emit installmentError();
        ++errors;
    } else if (installmentSum > 0) {
        emit installmentReady();
    } else {
        emit installmentEmpty();
    }

    if (guarantorId != 0)
        emit guarantorReady();
    else
        emit guarantorEmpty();
    if (customerId != 0) {
        emit customerReady();
        needsCustomer = false;
    } else if (guarantorId != 0 || needsCustomer) {
        emit customerError();
        ++errors;
        needsCustomer = true;
    } else {
        emit customerEmpty();
    }

    bool result = false;
    if (contact) {
        emit contactReady();
    } else if (needsContact) {
        emit contactError();
        emit subjectError();
    }
    if (contact || !needsContact) {
        if (!contact)
            emit contactEmpty();
        result = errors == 0;
        if (needsCustomer)
            emit subjectError();
        else if (customerId != 0 || contact || deliveryType || guarantorId != 0)
            emit subjectReady();
        else
            emit subjectEmpty();
    }

    if (deliveryType)
        emit deliveryReady();
    else
        emit deliveryEmpty();
    if (!note.isEmpty() || !description.isEmpty())
        emit noteReady();
    else
        emit noteEmpty();
    emit receiptReady(result);
    return result;
}

// ---- From a document, to the printer -----------------------------------------------

void Receipt::loadDocument(Document *source)
{
    if (!source)
        return;
    id = source->id();
    ReceiptItemsModel *model = items();
    model->beginReset();
    for (Record *row : qAsConst(source->documentItemModel->rows)) {
        auto *documentLine = static_cast<DocumentItem *>(row);
        ReceiptItem line;
        line.item = documentLine->item();
        line.itemId = line.item ? line.item->id() : documentLine->itemId();
        line.setFiscalName(line.item ? line.item->value(QStringLiteral("fiscal_name")).toString() : QString());
        line.setName(line.item ? line.item->name() : documentLine->description());
        line.setPrice(documentLine->price());
        line.setQuantity(documentLine->quantity());
        line.discountPercent = 0;
        line.discountAmount = ReceiptItem::discountFromStored(documentLine->discount());
        model->items.append(line);
    }
    model->endReset();
    for (Record *row : qAsConst(source->documentPaymentModel->rows)) {
        auto *documentPayment = static_cast<DocumentPayment *>(row);
        Payment p;
        p.setAmount(documentPayment->price());
        p.paymentType = documentPayment->paymentType();
        payments()->append(p);
    }
}

void Receipt::fpReceiptLoad()
{
    fpReceipt->clear();
    fpReceipt->id = id;
    fpReceipt->code = code;
    fpReceipt->fiscal = fiscal;
    fpReceipt->user = user;
    for (const ReceiptItem &line : qAsConst(items()->items)) {
        FPSale sale;
        sale.id = line.documentItemId;
        sale.quantity = line.quantity();
        sale.price = line.price();
        // The printer's sale line holds a discount as a positive reduction.
        sale.discountPrice = -line.discountAmount;
        sale.discountPercent = -line.discountPercent;
        if (Item *catalogue = line.item) {
            FPItem fpItem;
            fpItem.id = quint32(catalogue->fiscalId());
            fpItem.name = catalogue->fiscalName();
            fpItem.price = catalogue->price();
            fpItem.tax = catalogue->taxId();
            fpReceipt->items.insert(int(fpItem.id), fpItem);
            sale.item = int(fpItem.id);
            sale.tax = fpItem.tax;
            sale.text = line.fiscalName();
        } else {
            // A line without a catalogue item prints as text.
            sale.item = 0;
            sale.tax = line.taxGroup;
            sale.text = line.name();
        }
        fpReceipt->sales.append(sale);
    }
    for (const Payment &p : qAsConst(payments()->payments)) {
        FPPayment fpPayment;
        fpPayment.type = p.paymentType ? int(p.paymentType->fiscalId()) : 0;
        fpPayment.received = p.received();
        fpPayment.change = p.change();
        fpPayment.name = p.paymentType ? p.paymentType->name() : QString();
        fpReceipt->payments.append(fpPayment);
    }
}

// ---- Clearing ----------------------------------------------------------------------

void Receipt::clear()
{
    fiscal = true;
    m_queued = false;
    m_printing = false;
    m_deleteMe = false;
    id = 0;
    customerId = 0;
    supplierId = 0;
    companyId = 0;
    userId = 0;
    shiftId = 0;
    number = 0;
    code = QString("");
    document = QSqlRecord();
    user = FPUser();
    ReceiptItemsModel *model = items();
    model->beginReset();
    model->items.clear();
    model->endReset();
    payments()->payments.clear();
    setStatus(QStringLiteral("open"));
    description = QString("");
    delete deliveryAddress;
    deliveryAddress = nullptr;
    delete contact;
    contact = nullptr;
    deliveryType = nullptr;
    deliveryDate = QDate::currentDate();
    if (m_installments)
        m_installments->clear();
    note = QString();
    validate();
    emit receiptEmpty();
}

void Receipt::generateTestData()
{
    clear();
    struct Sample
    {
        int itemId;
        int taxGroup;
        const char *name;
        double price;
        double quantity;
        double percent;
        double amount;
    };
    const Sample samples[] = {
        { 1, 1, "Hljeb", 1, 3, -10, 0 },          { 2, 0, "Pivo Heineken", 1.6, 4, -10, 0 },
        { 0, 0, "Slobodan tekst", 0, 4, 0, 0 },   { 2, 0, "Pivo Heineken", 1.6, 2, 0, 0 },
        { 2, 0, "Pivo Heineken", 1.6, 1, 0, 0 },  { 0, 0, "Slobodan tekst", 1.6, 1, 0, 0 },
        { 3, 1, "Mlijeko", 1.2, 2, 0, 0 },        { 4, 0, "Cokolada Milka", 1, 2, 0, -0.1 },
        { 2, 0, "Pivo Heineken", 1.6, -4, -10, 0 }, { 2, 0, "Pivo Heineken", 1.6, -2, 0, 0 },
        { 1, 0, "Hljeb", 1, 1, 0, 0 },
    };
    for (const Sample &sample : samples) {
        ReceiptItem line;
        line.itemId = sample.itemId;
        line.taxGroup = sample.taxGroup;
        line.setName(QString::fromUtf8(sample.name));
        line.setPrice(sample.price);
        line.setQuantity(sample.quantity);
        line.discountPercent = sample.percent;
        line.discountAmount = sample.amount;
        append(line);
    }
    const struct
    {
        PaymentType::FiscalType type;
        double amount;
    } samplePayments[] = { { PaymentType::CREDIT, 1 }, { PaymentType::CARD, 4 }, { PaymentType::CHEQUE, 3 },
                           { PaymentType::CASH, 1.6 } };
    for (const auto &sample : samplePayments) {
        Payment p;
        p.paymentType = PaymentTypeModel::instance()->defaultPayment(sample.type);
        p.setAmount(sample.amount);
        appendPayment(p);
    }
    user.id = 1;
    user.name = QStringLiteral("Test Kasir");
    user.password = QStringLiteral("5937");
    user.username = QStringLiteral("0");
}
