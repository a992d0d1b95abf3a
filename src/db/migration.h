#pragma once

#include "db/record.h"

/// One applied schema patch (table "migration"): its version, a yyyyMMddHHmmss time stamp
/// or "init", the time it was applied and the statement text kept with it. The table has
/// no id column, so every such record has id 0. Shared like every record.
class Migration : public Record
{
public:
    Migration();
    ~Migration() override;
};
