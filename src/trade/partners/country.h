#pragma once

#include "db/record.h"

/// One country of the reference list behind addresses and contacts (table "country"): its
/// name and its two- and three-letter ISO codes. Held by `CountryModel`; GUI thread.
class Country : public Record
{
public:
    Country();
    ~Country() override;
};
