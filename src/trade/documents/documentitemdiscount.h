#pragma once

#include "db/record.h"

class QDebug;

/// One discount applied to one document line (a row of table `document_item_discount`):
/// the definition it came from, its name then, its percent or fixed amount, the reference
/// the cashier entered and how it joins the line's other discounts (`apply`). A line's rows
/// are applied in order. A document line keeps `amount` as a positive reduction; the
/// receipt line writes negative amounts into the same table. Held by the line's
/// `DocumentItemDiscountModel`, on the line's thread.
class DocumentItemDiscount : public Record
{
public:
    DocumentItemDiscount();
    ~DocumentItemDiscount() override;

    double percent() const;
    void setPercent(double percent);
    double amount() const;
    void setAmount(double amount);
    /// Column `apply`: 0 replaces the line's discounts, 1 adds one on the base value, 2 adds
    /// one on the value after the discounts before it.
    int applyMode() const;
    void setApplyMode(int applyMode);
    int discountId() const;
    /// 0 stores NULL.
    void setDiscountId(int discountId);
};

QDebug operator<<(QDebug debug, const DocumentItemDiscount &discount);
