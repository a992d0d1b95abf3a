#pragma once

#include "db/record.h"

/// A card terminal or bank a non-cash payment is taken through (a row of table
/// `payment_terminal`); `subject_id` may name the bank. Withdrawn terminals (`deleted`)
/// stay, so old payments still find theirs.
class PaymentTerminal : public Record
{
public:
    PaymentTerminal();
    ~PaymentTerminal() override;
};

QDebug operator<<(QDebug debug, const PaymentTerminal &terminal);
/// True for the same terminal (id) differing in version, name or bank.
bool operator>(const PaymentTerminal &a, const PaymentTerminal &b);
