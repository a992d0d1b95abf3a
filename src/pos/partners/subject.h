#pragma once

#include "db/record.h"

/// A partner, company, store or card holder (table "subject"). So far only the row with
/// its name: the partners module grows it into the full subject record.
class Subject : public Record
{
public:
    Subject();
    ~Subject() override;
};
