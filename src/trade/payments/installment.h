#pragma once

#include "db/record.h"

/// One dated instalment of a document's installment plan (a row of table `installment`):
/// due date, amount with the sign of the whole plan, and the payment date once paid.
class Installment : public Record
{
public:
    Installment();
    ~Installment() override;
};

QDebug operator<<(QDebug debug, const Installment &installment);
