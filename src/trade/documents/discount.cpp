/*
 * Gives typed access to the column values a discount record holds. The getters convert the stored
 * value on each call and the setters write into the same values, so there is no second copy to
 * keep in step. Validity is worked out from the type, the two dates and the program's clock
 * whenever it is asked. The comparison at the end serves to tell whether two copies of one
 * definition differ, not to sort them.
 */
#include "trade/documents/discount.h"

#include "core/systemclock.h"

#include <QDebug>

Discount::Discount()
{
    table = QStringLiteral("discount");
}

Discount::~Discount() = default;

QString Discount::reference() const
{
    return value(QStringLiteral("reference")).toString();
}

bool Discount::edit() const
{
    return value(QStringLiteral("edit")).toBool();
}

double Discount::percent() const
{
    return value(QStringLiteral("percent")).toDouble();
}

double Discount::amount() const
{
    return value(QStringLiteral("amount")).toDouble();
}

int Discount::apply() const
{
    return value(QStringLiteral("apply")).toInt();
}

int Discount::itemId() const
{
    return value(QStringLiteral("item_id")).toInt();
}

int Discount::collectionId() const
{
    return value(QStringLiteral("collection_id")).toInt();
}

QDate Discount::validFrom() const
{
    return value(QStringLiteral("valid_from")).toDate();
}

QDate Discount::validUntil() const
{
    return value(QStringLiteral("valid_until")).toDate();
}

bool Discount::isActive() const
{
    // The server marks usable definitions with a capital O; anything else is off.
    if (value(QStringLiteral("type")).toString() != QLatin1String("O"))
        return false;
    const QDate today = SystemClock::now().date();
    // A missing date reads as an invalid QDate and leaves that side open. Both ends are inclusive:
    // a definition whose last day is today is still active and goes off tomorrow.
    const QDate from = validFrom();
    if (from.isValid() && from > today)
        return false;
    const QDate until = validUntil();
    return !until.isValid() || until >= today;
}

void Discount::setPercent(double percent)
{
    insert(QStringLiteral("percent"), percent);
}

void Discount::setAmount(double amount)
{
    insert(QStringLiteral("amount"), amount);
}

void Discount::setEdit(bool edit)
{
    insert(QStringLiteral("edit"), edit ? 1 : 0);
}

void Discount::setApply(int apply)
{
    insert(QStringLiteral("apply"), apply);
}

void Discount::setReference(const QString &reference)
{
    insert(QStringLiteral("reference"), reference);
}

void Discount::setItemId(int itemId)
{
    // itemId() turns the stored NULL back into 0, so callers can test for "unbound" with 0 in both
    // directions.
    insert(QStringLiteral("item_id"), itemId ? QVariant(itemId) : QVariant());
}

void Discount::setCollectionId(int collectionId)
{
    insert(QStringLiteral("collection_id"), collectionId ? QVariant(collectionId) : QVariant());
}

QDebug operator<<(QDebug debug, const Discount &discount)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Popust: " << discount.id() << ' ' << discount.name() << " ("
                              << QString::number(discount.percent(), 'f', 2) << "%) "
                              << QString::number(discount.amount(), 'f', 2) << "EUR";
    return debug;
}

bool operator>(const Discount &a, const Discount &b)
{
    // Different definitions are not ordered: both a > b and b > a are false.
    if (a.id() != b.id())
        return false;
    // Either direction counts: versions 3 and 5 give true whichever stands first, so this operator
    // must not be used for sorting.
    if (a.version() != b.version())
        return true;
    // The apply mode is not among the compared columns, so a copy that differs only there does not
    // count as changed.
    for (const char *column :
         { "name", "edit", "percent", "amount", "type", "valid_from", "valid_until", "reference" }) {
        const QString key = QString::fromLatin1(column);
        if (a.value(key) != b.value(key))
            return true;
    }
    return a.itemId() > b.itemId() || a.collectionId() > b.collectionId();
}
