#include "payment.h"

#include "trade/payments/paymenttype.h"

#include <QtGlobal>

void Payment::setAmount(double amount)
{
    m_amount = amount;
}

double Payment::received() const
{
    return qMax(m_amount, m_received);
}

void Payment::setReceived(double received)
{
    m_received = received;
}

bool Payment::isValid() const
{
    if (paymentType->value(QStringLiteral("reference")).toBool() && reference.isEmpty())
        return false;
    if (paymentType->value(QStringLiteral("terminal")).toBool() && !terminal)
        return false;
    return true;
}
