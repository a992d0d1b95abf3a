#pragma once

#include "db/record.h"

/// A named postal address (table "address"): the recipient's name, the street text, the
/// city and the country. A sales document holds its delivery address as one, and the
/// delivery form edits that very object. GUI thread.
class Address : public Record
{
public:
    Address();
    ~Address() override;
};

/// "Address: <id> - <address>"; leaves the stream without spaces.
QDebug operator<<(QDebug debug, const Address &address);
