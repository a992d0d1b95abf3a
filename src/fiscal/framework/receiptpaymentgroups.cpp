/*
 * Sums payments per type in a sorted map and keeps the change apart, as a running total of whole
 * cents.
 */
#include "fiscal/framework/receiptpaymentgroups.h"

#include "core/money.h"
#include "fiscal/framework/fpreceipt.h"

ReceiptPaymentGroups::ReceiptPaymentGroups(const QList<FPPayment> &payments)
{
    for (const FPPayment &payment : payments) {
        add(payment.type, payment.received);
        addChange(payment.change);
    }
}

void ReceiptPaymentGroups::add(int type, double amount)
{
    m_byType[type] += amount;
}

void ReceiptPaymentGroups::set(int type, double amount)
{
    m_byType[type] = amount;
}

void ReceiptPaymentGroups::addChange(double change)
{
    // Each change is rounded before it is added, so the total stays an exact integer.
    m_changeCents += Money::cents(change);
}

QList<ReceiptPaymentGroups::Group> ReceiptPaymentGroups::inPrinterOrder() const
{
    QList<Group> groups;
    // The map sorts its keys ascending, so it is walked backwards: types 0, 1 and 3 come out as 3,
    // 1, 0, with `last` true on 0 alone.
    for (auto it = m_byType.constEnd(); it != m_byType.constBegin();) {
        --it;
        groups << Group { it.key(), it.value(), it == m_byType.constBegin() };
    }
    return groups;
}
