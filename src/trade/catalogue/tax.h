#pragma once

#include "db/record.h"

class QDebug;

/// One tax rate of table "tax": a name, the rate in percent and the fiscal group (0 is the
/// letter "A") under which fiscal printers know the rate. Held by `TaxModel` on the GUI
/// thread; setters only record pending changes.
class Tax : public Record
{
public:
    Tax();
    ~Tax() override;

    /// The fiscal group, -1 when the record has no group (the field is absent or null).
    int fiscalId() const;
    void setFiscalId(int group);
    double percent() const;
    void setPercent(double percent);
};

QDebug operator<<(QDebug debug, const Tax &tax);
