#pragma once

#include "db/record.h"

/// One legal reason for exempting a document or a line from VAT (table "tax_exempt"): a
/// short code that goes into fiscal and server data, and the name the cashier picks.
/// Shared like every record; lives on the GUI thread with its model.
class TaxExempt : public Record
{
public:
    TaxExempt();
    ~TaxExempt() override;

    /// Column "code"; "" when null.
    QString code() const;
};
