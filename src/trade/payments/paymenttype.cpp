/*
 * Reads the columns of a payment type row as typed values and translates its fiscal type into the
 * e-fiscal method name and an icon. The accessors read the stored value at each call and keep no
 * copy, so a changed record shows at once. The e-fiscal name depends on the fiscal type alone, not
 * on the rule flags.
 */
#include "paymenttype.h"

#include <QDebug>

PaymentType::PaymentType()
{
    table = QStringLiteral("payment_type");
}

PaymentType::~PaymentType() = default;

PaymentType::FiscalType PaymentType::fiscalId() const
{
    // The cast checks nothing: a stored 9 becomes a FiscalType of 9, matches no case in efiType()
    // and gets the empty string there.
    return FiscalType(value(QStringLiteral("fiscal_id")).toInt());
}

bool PaymentType::change() const
{
    return value(QStringLiteral("change")).toBool();
}

bool PaymentType::dueDate() const
{
    return value(QStringLiteral("due_date")).toBool();
}

bool PaymentType::sole() const
{
    return value(QStringLiteral("sole")).toBool();
}

bool PaymentType::customer() const
{
    return value(QStringLiteral("client")).toBool();
}

int PaymentType::remoteId() const
{
    return value(QStringLiteral("remote_id")).toInt();
}

QString PaymentType::efiType() const
{
    // Not reversible: credit and card both give "CARD", cheque and transfer both "ACCOUNT".
    // Without a default, a compiler can warn when a new enumerator has no case.
    switch (fiscalId()) {
    case CASH: return QStringLiteral("BANKNOTE");
    case CREDIT: return QStringLiteral("CARD");
    case CHEQUE: return QStringLiteral("ACCOUNT");
    case CARD: return QStringLiteral("CARD");
    case TRANSFER: return QStringLiteral("ACCOUNT");
    case VOUCHER: return QStringLiteral("SVOUCHER");
    case BUSINESS_CARD: return QStringLiteral("BUSINESS_CARD");
    }
    return QString();
}

QString PaymentType::iconPath(int fiscalType)
{
    switch (fiscalType) {
    case CREDIT: return QStringLiteral(":/RES/Calendar.png");
    case CHEQUE: return QStringLiteral(":/RES/Cheque.png");
    case CARD: return QStringLiteral(":/RES/Visa.png");
    case TRANSFER: return QStringLiteral(":/RES/Stamp.png");
    case VOUCHER: return QStringLiteral(":/RES/voucher.png");
    case BUSINESS_CARD: return QStringLiteral(":/RES/vip.png");
    // Cash has no case of its own and takes this icon together with the unknown numbers.
    default: return QStringLiteral(":/RES/Money.png");
    }
}

QDebug operator<<(QDebug debug, const PaymentType &type)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Subjekat: " << type.id() << " - " << type.name();
    return debug;
}
