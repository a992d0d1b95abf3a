#pragma once

#include "db/record.h"

#include <QDate>

class QDebug;

/// A discount definition (a row of table `discount`): a named percent or fixed amount off,
/// bound to an item or a collection or to neither, valid between two dates. The rows come
/// from the back-office server; the program only reads them. A copy handed to a document
/// line also carries its apply mode and the reference the cashier entered. Held by
/// `DiscountModel` on the GUI thread.
class Discount : public Record
{
public:
    /// How a discount handed to a line joins the line's discounts (key `apply`).
    enum Apply { Replace = 0, OnBase = 1, OnDiscounted = 2 };

    Discount();
    ~Discount() override;

    /// In a definition the label of the reference the cashier must enter; in a copy on a
    /// line the reference entered.
    QString reference() const;
    /// The cashier may change the percent or the amount.
    bool edit() const;
    double percent() const;
    double amount() const;
    int apply() const;
    int itemId() const;
    int collectionId() const;
    QDate validFrom() const;
    /// The last day of validity, inclusive.
    QDate validUntil() const;

    /// Type "O" and today within the dates.
    bool isActive() const;

    void setPercent(double percent);
    void setAmount(double amount);
    void setEdit(bool edit);
    void setApply(int apply);
    void setReference(const QString &reference);
    /// 0 stores NULL: bound to no item.
    void setItemId(int itemId);
    /// 0 stores NULL: bound to no collection.
    void setCollectionId(int collectionId);
};

QDebug operator<<(QDebug debug, const Discount &discount);
/// True for two versions of the same definition when the second is older or differs.
bool operator>(const Discount &a, const Discount &b);
