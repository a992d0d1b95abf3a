/*
 * Gives typed access to the columns of one payment, which are kept as named values in the
 * underlying Record. The terminal, type and guarantor are stored as ids and looked up in their
 * shared models at each call, so no pointer to them is kept here. The setters write the values the
 * getters read, with an empty id or reference stored as NULL. isValid() combines the two sides,
 * checking the payment's fields against the flags of its type.
 */
#include "documentpayment.h"

#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QDebug>

namespace {
// The shared model is loaded on first use, so an id of 0 never reaches it.
template <class T, class Model>
T *lookUp(Model *model, int id)
{
    // The cast is unchecked, so T must be the record class that the given model holds.
    return static_cast<T *>(model->map.value(id));
}
} // namespace

DocumentPayment::DocumentPayment()
{
    table = QStringLiteral("payment");
}

DocumentPayment::~DocumentPayment() = default;

PaymentTerminal *DocumentPayment::terminal() const
{
    // A NULL or absent column reads as 0, which means no terminal.
    const int id = value(QStringLiteral("terminal_id")).toInt();
    return id == 0 ? nullptr : lookUp<PaymentTerminal>(PaymentTerminalModel::instance(), id);
}

PaymentType *DocumentPayment::paymentType() const
{
    const int id = value(QStringLiteral("payment_type_id")).toInt();
    return id == 0 ? nullptr : lookUp<PaymentType>(PaymentTypeModel::instance(), id);
}

Subject *DocumentPayment::guarantor() const
{
    const int id = value(QStringLiteral("guarantor_id")).toInt();
    return id == 0 ? nullptr : lookUp<Subject>(SubjectModel::instance(), id);
}

QString DocumentPayment::reference() const
{
    return value(QStringLiteral("reference")).toString();
}

double DocumentPayment::price() const
{
    return value(QStringLiteral("price")).toDouble();
}

double DocumentPayment::received() const
{
    return value(QStringLiteral("received")).toDouble();
}

double DocumentPayment::change() const
{
    // 20.00 received for a price of 17.50 gives 2.50. The result is negative when less was
    // received than the price.
    return received() - price();
}

int DocumentPayment::fiscalId() const
{
    // Reads the copy that setPaymentType() stored, so it works even when the type itself is not
    // loaded.
    return value(QStringLiteral("type")).toInt();
}

QDateTime DocumentPayment::dueDate() const
{
    return value(QStringLiteral("due_date")).toDateTime();
}

void DocumentPayment::setPrice(double price)
{
    insert(QStringLiteral("price"), price);
}

void DocumentPayment::setReceived(double received)
{
    insert(QStringLiteral("received"), received);
}

void DocumentPayment::setDueDate(const QDateTime &dueDate)
{
    insert(QStringLiteral("due_date"), dueDate);
}

void DocumentPayment::setGuarantorId(int id)
{
    // The null value reads back as 0, so guarantor() returns null for it without a lookup.
    insert(QStringLiteral("guarantor_id"), id == 0 ? QVariant() : QVariant(id));
}

void DocumentPayment::setTerminalId(int id)
{
    insert(QStringLiteral("terminal_id"), id == 0 ? QVariant() : QVariant(id));
}

void DocumentPayment::setReference(const QString &reference)
{
    insert(QStringLiteral("reference"), reference.isEmpty() ? QVariant() : QVariant(reference));
}

// The three fields describe one type and must change together: paymentType() follows the id, while
// fiscalId() reads the stored fiscal number.
void DocumentPayment::setPaymentType(PaymentType *type)
{
    insert(QStringLiteral("payment_type_remote_id"), type->remoteId());
    insert(QStringLiteral("payment_type_id"), type->id());
    insert(QStringLiteral("type"), int(type->fiscalId()));
}

// Each flag set on the type adds one demand, and all of them must hold. With the reference and
// terminal flags set, reference "A1" and no terminal, the first check gives true and the second
// turns it to false. A terminal or guarantor counts only if its id is found in the shared model.
bool DocumentPayment::isValid()
{
    const PaymentType *type = paymentType();
    if (!type)
        return true;
    bool valid = true;
    if (type->value(QStringLiteral("reference")).toBool())
        valid = !reference().isEmpty();
    if (type->value(QStringLiteral("terminal")).toBool() && !terminal())
        valid = false;
    if (type->value(QStringLiteral("guarantor")).toBool() && !guarantor())
        return false;
    return valid;
}

QDebug operator<<(QDebug debug, const DocumentPayment &payment)
{
    // Restores the stream's spacing on return, so nospace() does not affect what the caller prints
    // next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Placanje (dokument): " << payment.id();
    return debug;
}
