#pragma once

#include "db/record.h"

#include <QDateTime>

class PaymentTerminal;
class PaymentType;
class Subject;

/// One payment of a document (a row of table `payment`): its way of paying, the amount
/// that counts toward the document (`price`) and the amount handed over (`received`),
/// with the terminal, reference, guarantor and due date its type asks for. Owned by the
/// document's payments model and saved with the document. Besides its columns it carries
/// `payment_type_remote_id`, the server's id of its type, for the document's JSON.
class DocumentPayment : public Record
{
public:
    DocumentPayment();
    ~DocumentPayment() override;

    /// Looked up in the shared models; null for an id none of them holds.
    PaymentTerminal *terminal() const;
    PaymentType *paymentType() const;
    Subject *guarantor() const;
    QString reference() const;
    double price() const;
    double received() const;
    /// `received` minus `price`, unrounded.
    double change() const;
    /// The fiscal payment type stored with the payment (column `type`).
    int fiscalId() const;
    QDateTime dueDate() const;

    void setPrice(double price);
    void setReceived(double received);
    void setDueDate(const QDateTime &dueDate);
    /// 0 stores NULL.
    void setGuarantorId(int id);
    void setTerminalId(int id);
    /// An empty text stores NULL.
    void setReference(const QString &reference);
    /// Takes the type's server id, id and fiscal type; `type` must not be null.
    void setPaymentType(PaymentType *type);

    /// What the type demands of the payment itself: a reference, a terminal, a guarantor.
    /// A payment whose type is not loaded passes.
    bool isValid() override;
};

QDebug operator<<(QDebug debug, const DocumentPayment &payment);
