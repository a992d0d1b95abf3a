#pragma once

#include <QMetaType>
#include <QString>

class PaymentType;
class PaymentTerminal;

/// One payment of a POS receipt: the way of paying, the terminal it went through, its
/// reference, the part of the total it settles (`amount`) and what the customer handed
/// over. The type and terminal belong to their models and must outlive the payment.
class Payment
{
public:
    double amount() const { return m_amount; }
    void setAmount(double amount);
    /// Never less than the amount.
    double received() const;
    void setReceived(double received);
    /// Never negative.
    double change() const { return received() - amount(); }
    /// False when the type asks for a reference or a terminal the payment lacks. The type
    /// must be set.
    bool isValid() const;

    PaymentType *paymentType = nullptr;
    PaymentTerminal *terminal = nullptr;
    QString reference;

private:
    double m_amount = 0;
    double m_received = 0;
};

// Carried by signals and invoked slots (a receipt's appendPayment).
Q_DECLARE_METATYPE(Payment)
