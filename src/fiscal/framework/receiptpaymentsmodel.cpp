/*
 * Keeps the payments of a receipt and shows them as a flat table of type, received, change and
 * amount, formatted on request. A new payment is either merged into the row it matches or
 * appended, and both paths end in paymentsChanged, as does removing rows. The sums are computed
 * from the list on each call, so there is no cached total to keep up to date. Code that changes
 * `payments` directly gets no signal from here.
 */
#include "receiptpaymentsmodel.h"

#include "trade/payments/paymentsmodel.h"
#include "trade/payments/paymentterminal.h"

#include <QFont>

namespace {
// Fixed to two decimals with a point whatever the locale: 7.5 gives "7.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}
} // namespace

ReceiptPaymentsModel::ReceiptPaymentsModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

QModelIndex ReceiptPaymentsModel::index(int row, int column, const QModelIndex &parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex ReceiptPaymentsModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int ReceiptPaymentsModel::rowCount(const QModelIndex &) const
{
    return payments.size();
}

int ReceiptPaymentsModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant ReceiptPaymentsModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the current list, since an index kept by a caller may outlive the
    // row it was made for.
    if (index.row() < 0 || index.column() < 0 || !index.model() || index.row() >= payments.size())
        return QVariant();
    const Payment &p = payments.at(index.row());
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole: {
        QFont font;
        if (index.column() == 3)
            font.setWeight(75);
        return font;
    }
    case Qt::DecorationRole:
        if (index.column() != 0 || !p.paymentType)
            return QVariant();
        // The icon is borrowed from the shared PaymentsModel by using the fiscal type's number as
        // a row there, so that model's row order must follow those numbers.
        return PaymentsModel::instance()->data(
            PaymentsModel::instance()->index(int(p.paymentType->fiscalId()), 0), Qt::DecorationRole);
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: {
            // One cell, up to three lines of text: the type's name, then the terminal and the
            // reference where the payment has them.
            QString text = p.paymentType ? p.paymentType->name() : QString();
            if (p.terminal)
                text += QStringLiteral(", \n") + p.terminal->name();
            if (!p.reference.isEmpty())
                text += QStringLiteral(", \nreferenca: ") + p.reference;
            return text;
        }
        case 1: return money(p.received());
        // The change cell stays blank, rather than showing 0.00, when nothing is given back.
        case 2: return p.change() == 0.0 ? QVariant() : QVariant(money(p.change()));
        case 3: return money(p.amount());
        default: return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant ReceiptPaymentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0: return QStringLiteral("vrsta");
    case 1: return QStringLiteral("uplata");
    case 2: return QStringLiteral("kusur");
    case 3: return QStringLiteral("iznos");
    default: return QVariant();
    }
}

void ReceiptPaymentsModel::emitDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    emit dataChanged(topLeft, bottomRight);
}

// Looks for the first row with the same type, terminal and reference. Without one the payment gets
// a new last row; otherwise its sums go into the row found and the row count stays as it was.
void ReceiptPaymentsModel::append(Payment p)
{
    // Type and terminal are the same records, not merely the same ids.
    int row = -1;
    for (int i = 0; i < payments.size(); ++i) {
        const Payment &held = payments.at(i);
        if (held.terminal == p.terminal && held.paymentType == p.paymentType && held.reference == p.reference) {
            row = i;
            break;
        }
    }
    if (row < 0) {
        beginInsertRows(QModelIndex(), payments.size(), payments.size());
        payments.append(p);
        endInsertRows();
        emit paymentsChanged();
        return;
    }
    const Payment &held = payments.at(row);
    // Both sums are read before `p` or the row is changed. Adding 5 received as 5 to a row of 10
    // received as 20 leaves an amount of 15 and 25 received.
    const double amount = p.amount() + held.amount();
    const double received = p.received() + held.received();
    p.setAmount(amount);
    p.setReceived(received);
    // The row is replaced by the new payment carrying the summed values, so whatever else a
    // payment holds comes from the latest one.
    payments[row] = p;
    // Column 0 is left out because type, terminal and reference matched, so its text is the same.
    for (int column = 1; column <= 3; ++column)
        emitDataChanged(index(row, column), index(row, column));
    emit paymentsChanged();
}

bool ReceiptPaymentsModel::removeRows(int row, int count, const QModelIndex &parent)
{
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Later rows move up after each removal, so the same position is removed `count` times.
        if (row >= 0 && row < payments.size())
            payments.removeAt(row);
    }
    endRemoveRows();
    emit paymentsChanged();
    return true;
}

bool ReceiptPaymentsModel::contains(PaymentType::FiscalType fiscalType) const
{
    return indexOf(fiscalType) >= 0;
}

int ReceiptPaymentsModel::indexOf(PaymentType::FiscalType fiscalType) const
{
    for (int i = 0; i < payments.size(); ++i) {
        // A payment without a type matches no fiscal type and is passed over.
        if (payments.at(i).paymentType && payments.at(i).paymentType->fiscalId() == fiscalType)
            return i;
    }
    return -1;
}

double ReceiptPaymentsModel::receivedSum() const
{
    double sum = 0;
    for (const Payment &p : payments)
        sum += p.received();
    return sum;
}

double ReceiptPaymentsModel::paymentSum() const
{
    double sum = 0;
    for (const Payment &p : payments)
        sum += p.amount();
    return sum;
}

double ReceiptPaymentsModel::changeSum() const
{
    // Derived from the two totals, not from each payment's own change: 50.00 received for 42.30
    // gives 7.70, and receiving less than the amount gives a negative result.
    return receivedSum() - paymentSum();
}

double ReceiptPaymentsModel::sumOfPayment(PaymentType::FiscalType fiscalType) const
{
    double sum = 0;
    for (const Payment &p : payments) {
        // Adds up amounts, not what was received, so money handed back is not counted.
        if (p.paymentType && p.paymentType->fiscalId() == fiscalType)
            sum += p.amount();
    }
    return sum;
}

double ReceiptPaymentsModel::sumOfPayment(const QString &flag) const
{
    double sum = 0;
    for (const Payment &p : payments) {
        // The flag is looked up by name on the type, and a payment without a type counts as not
        // having it.
        if (p.paymentType && p.paymentType->value(flag).toBool())
            sum += p.amount();
    }
    return sum;
}
