// Whether a document may be closed, aspect by aspect.
#include "trade/documents/document.h"
#include "core/money.h"

#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"

#include <QDebug>
#include <QtMath>

bool Document::isValid()
{
    if (sender() && sender() == documentItemModel)
        qWarning() << objectName() << "documentItemModel datachanged";
    const DocumentType *type = documentType();
    // The lines' stock check follows the type the document has now.
    if (type)
        documentItemModel->stockDirection = type->stock();

    itemsState = documentItemModel->rows.isEmpty() ? 0 : 1;
    const bool hasPayments = !documentPaymentModel->rows.isEmpty();
    int errors = 0;
    // The unpaid amount goes over every line and payment: read once.
    const bool settled = Money::isZero(unpaid());
    if (settled) {
        paymentsState = hasPayments ? 1 : 0;
    } else {
        paymentsState = -1;
        errors = 1;
    }

    bool customerRequired = false;
    bool contactRequired = false;
    if (!type) {
        qCritical() << objectName() << "Nema definisanu vrstu dokumenta";
    } else {
        customerRequired = type->customer();
        if (type->contact() != 0) {
            const Subject *buyer = customer();
            contactRequired = !buyer || (buyer->typeId() & type->contact()) != 0;
        }
        if (type->item() != 0 && type->payment()) {
            if (!hasRecordsOfSale())
                ++errors;
            else if (!settled)
                ++errors;
        }
    }

    double deferred = 0;
    for (Record *row : qAsConst(documentPaymentModel->rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *paymentType = loadedPaymentType(payment);
        if (!paymentType)
            continue;
        if (paymentType->value(QStringLiteral("contact")).toBool())
            contactRequired = true;
        if (paymentType->value(QStringLiteral("client")).toBool())
            customerRequired = true;
        if (paymentType->value(QStringLiteral("installment")).toBool())
            deferred += payment->price();
    }

    if (QString::number(installmentModel->total(), 'f', 2) != QString::number(deferred, 'f', 2)) {
        installmentState = -1;
        ++errors;
    } else {
        installmentState = deferred != 0 ? 1 : 0;
    }

    if (customerId() != 0) {
        customerState = 1;
    } else if (customerRequired) {
        customerState = -1;
        ++errors;
    } else {
        customerState = 0;
    }

    if (m_contact) {
        contactState = 1;
    } else if (contactRequired) {
        contactState = -1;
        ++errors;
    } else {
        contactState = 0;
    }

    const bool deliveryChosen = deliveryType() != nullptr;
    if (needDelivery()) {
        deliveryState = deliveryChosen ? 1 : -1;
        if (!deliveryChosen)
            ++errors;
    } else if (deliveryChosen) {
        deliveryState = -1;
        ++errors;
    } else {
        deliveryState = 0;
    }

    noteState = !note().isEmpty() || !description().isEmpty() ? 1 : 0;

    const bool ready = errors == 0;
    emit documentReady(ready);
    emit validated();
    return ready;
}

bool Document::hasRecordsOfSale() const
{
    return !documentItemModel->rows.isEmpty() || !documentPaymentModel->rows.isEmpty();
}

bool Document::validationWanted()
{
    return documentPaymentModel->contains(PaymentType::TRANSFER) || documentPaymentModel->hasGuarantor();
}
