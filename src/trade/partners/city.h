#pragma once

#include "db/record.h"

/// One city of the reference list behind addresses and contacts (table "city"): its name
/// and its country. Held by `CityModel`; GUI thread.
class City : public Record
{
public:
    City();
    ~City() override;
};
