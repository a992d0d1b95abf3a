// What a document adds up to and the ready-made texts printers and screens show of it.
// Nothing here changes the document; every answer is computed afresh.
#include "trade/documents/document.h"

#include "core/money.h"
#include "db/taxexempt.h"
#include "db/taxexemptmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/contact.h"
#include "trade/partners/subject.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymenttype.h"

#include <QDebug>

#include <algorithm>

namespace {
/// The number of decimals of displayed prices.
constexpr int priceDecimals = 2;
} // namespace

const PaymentType *Document::loadedPaymentType(const DocumentPayment *payment) const
{
    const PaymentType *type = payment->paymentType();
    if (!type) {
        // Such a payment asks for nothing and counts as no cash.
        qWarning() << objectName() << "Nije ucitan tip placanja" << payment->id()
                   << payment->value(QStringLiteral("payment_type_id")).toInt();
    }
    return type;
}

double Document::paymentAcceptedTotal()
{
    return Money::round(documentPaymentModel->price(), 2);
}

double Document::paymentAmountTotal()
{
    return paymentAcceptedTotal();
}

double Document::totalCash()
{
    double sum = 0;
    for (Record *row : qAsConst(documentPaymentModel->rows)) {
        auto *payment = static_cast<DocumentPayment *>(row);
        const PaymentType *type = loadedPaymentType(payment);
        if (type && type->fiscalId() == PaymentType::CASH)
            sum += payment->price();
    }
    return sum;
}

double Document::unpaid()
{
    if (const DocumentType *type = documentType()) {
        if (!type->payment() || type->item() == 0)
            return 0;
    }
    const double difference = Money::round(total(), priceDecimals) - Money::round(paymentAmountTotal(), priceDecimals);
    // Compared in single precision: the two sums come from amounts rounded to cents.
    if (qAbs(float(difference)) <= 0.00001f)
        return 0;
    return difference;
}

QString Document::customerName() const
{
    const Subject *subject = customer();
    return subject ? subject->name() : QString();
}

QString Document::locationCode() const
{
    const Subject *subject = location();
    return subject ? subject->code() : QString();
}

QString Document::locationName() const
{
    const Subject *subject = location();
    return subject ? subject->name() : QString();
}

QString Document::taxExempt()
{
    const int id = taxExemptId();
    if (id == 0)
        return QString();
    if (const auto *exempt = static_cast<TaxExempt *>(TaxExemptModel::instance()->map.value(id)))
        return exempt->code() + QLatin1Char(' ') + exempt->name();
    return QStringLiteral("NIJE PRONAĐEN OSLOB. PDV ") + QString::number(id);
}

QString Document::contactInfo() const
{
    if (!m_contact)
        return QString();
    QString text = m_contact->value(QStringLiteral("name")).toString();
    const std::pair<const char *, const char *> lines[] = {
        { "\r\nAdresa: ", "address" },     { "\r\nJMBG: ", "identity_number" }, { "\r\nTelefon: ", "phone" },
        { "\r\nLK: ", "identity_card" }, { "\r\nID: ", "approval_number" },
    };
    for (const auto &line : lines) {
        const QString field = m_contact->value(QString::fromLatin1(line.second)).toString();
        if (!field.isEmpty())
            text += QString::fromLatin1(line.first) + field;
    }
    return text;
}

QString Document::paymentType() const
{
    int largest = -1;
    for (const Record *row : qAsConst(documentPaymentModel->rows))
        largest = qMax(largest, static_cast<const DocumentPayment *>(row)->fiscalId());
    if (largest < 0)
        return QString();
    static const char letters[] = { 'G', 'O', 'C', 'K', 'V' };
    return largest < int(sizeof letters) ? QString(QLatin1Char(letters[largest])) : QStringLiteral("?");
}

QString Document::anyDescription()
{
    if (!description().isEmpty())
        return description();
    const QList<Record *> &lines = documentItemModel->rows;
    if (lines.isEmpty())
        return QString();
    const QString first = static_cast<DocumentItem *>(lines.first())->description();
    if (lines.size() == 1)
        return first;
    return first + QStringLiteral(" (+") + QString::number(lines.size() - 1) + QStringLiteral(" artikala)");
}

QString Document::installmentInfo() const
{
    const QList<Record *> &rows = installmentModel->rows;
    if (rows.isEmpty())
        return QString();
    QStringList entries;
    QString amount;
    int run = 0;
    const auto flush = [&] {
        if (run)
            entries << QString::number(run) + QStringLiteral(" rata u iznosu od ") + amount;
    };
    for (const Record *row : rows) {
        const QString next = QString::number(row->value(QStringLiteral("amount")).toDouble(), 'f', 2);
        if (run && next == amount) {
            ++run;
            continue;
        }
        flush();
        amount = next;
        run = 1;
    }
    flush();
    return QStringLiteral("Odloženo plaćanje:\r\n") + entries.join(QStringLiteral("\r\n"));
}

namespace {
/// `figure` of every line of `lines` summed.
double sumOfLines(const QList<Record *> &lines, double (DocumentItem::*figure)() const)
{
    double sum = 0;
    for (const Record *row : lines)
        sum += (static_cast<const DocumentItem *>(row)->*figure)();
    return sum;
}
} // namespace

double Document::discount() const
{
    return sumOfLines(documentItemModel->rows, &DocumentItem::discount);
}

double Document::taxValue() const
{
    return documentItemModel->taxValue();
}

double Document::taxBaseSum() const
{
    return documentItemModel->taxBaseSum();
}

double Document::totalTaxFree() const
{
    return sumOfLines(documentItemModel->rows, &DocumentItem::totalTaxFree);
}

double Document::totalExempt() const
{
    return documentItemModel->totalExempt();
}

bool Document::needDelivery() const
{
    const QList<Record *> &lines = documentItemModel->rows;
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const Record *row) { return static_cast<const DocumentItem *>(row)->delivery() > 0; });
}
