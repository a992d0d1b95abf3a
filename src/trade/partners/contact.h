#pragma once

#include "db/record.h"

/// The buyer's contact data that a sales document carries (table "contact"): name,
/// personal and identity card numbers, phone, e-mail, approval identifier, a free-text
/// address, city and country. The document owns it; the contact dialog fills it in.
/// GUI thread.
class Contact : public Record
{
public:
    Contact();
    ~Contact() override;
};

/// "Kontakt: <id> - "<name>""; leaves the stream without spaces.
QDebug operator<<(QDebug debug, const Contact &contact);
