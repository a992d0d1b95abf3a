#pragma once

#include "db/record.h"

/// A configured way of paying a document (a row of table `payment_type`): the fiscal
/// payment type printers and the tax service book it under, and the rule flags that say
/// what a payment of the type needs and how it behaves. Read-only to the system; the
/// rows come from installation scenarios and from the back-office server.
class PaymentType : public Record
{
public:
    // A fixed underlying type: every stored number, also one no name stands for, is a
    // value of the type, which callers treat as unknown.
    enum FiscalType : int { CASH = 0, CREDIT = 1, CHEQUE = 2, CARD = 3, TRANSFER = 4, VOUCHER = 5, BUSINESS_CARD = 6 };

    PaymentType();
    ~PaymentType() override;

    /// `fiscal_id` as stored, also a number outside the named ones; NULL reads as cash.
    FiscalType fiscalId() const;
    /// May exceed the unpaid amount and give change.
    bool change() const;
    /// Takes a due date.
    bool dueDate() const;
    /// Cannot be combined with other payments.
    bool sole() const;
    /// Makes its document need a customer (column `client`).
    bool customer() const;
    int remoteId() const;
    /// The payment method the e-fiscal service knows the fiscal type by; empty for an
    /// unknown type.
    QString efiType() const;
    /// The icon of a fiscal type; cash's for an unknown one.
    static QString iconPath(int fiscalType);
};

QDebug operator<<(QDebug debug, const PaymentType &type);
