#pragma once

#include <QList>
#include <QMap>

struct FPPayment;

/// A receipt's payments summed by fiscal payment type, in the order the printers take them:
/// the highest type first, so the lowest (cash) comes last, where a printer may let it take
/// the rest of the bill. Whether anything is given back is decided once, in whole cents.
/// Each driver keeps its own rule for the amounts it then sends. A plain value, made and
/// used in the printer's thread by the driver printing the receipt.
class ReceiptPaymentGroups
{
public:
    /// The amount of one payment type as the printer is to take it.
    struct Group
    {
        int type = 0;
        double amount = 0;
        /// The lowest type: the one sent last.
        bool last = false;
    };

    ReceiptPaymentGroups() = default;
    /// Each payment's received amount added to its type, in the order given, and its change
    /// to what is given back.
    explicit ReceiptPaymentGroups(const QList<FPPayment> &payments);

    /// For a driver that sums by a rule of its printer: `amount` added to `type`.
    void add(int type, double amount);
    /// `type` takes `amount`, whatever it had.
    void set(int type, double amount);
    /// `change` (rounded to whole cents by the program's money rule) added to what is given back.
    void addChange(double change);

    bool isEmpty() const { return m_byType.isEmpty(); }
    /// True when the change given back comes to no whole cent.
    bool givesNoChange() const { return m_changeCents == 0; }
    /// The types with their amounts, highest type first.
    QList<Group> inPrinterOrder() const;

private:
    QMap<int, double> m_byType;
    qint64 m_changeCents = 0;
};
