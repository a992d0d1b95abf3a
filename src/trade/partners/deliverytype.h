#pragma once

#include "db/record.h"

/// A way of delivering a sale (table "delivery_type"): an id, the name shown to the
/// cashier and printed on documents, and the version the server sent. The rows come from
/// the back-office server only. Held by `DeliveryTypeModel`; GUI thread.
class DeliveryType : public Record
{
public:
    DeliveryType();
    ~DeliveryType() override;
};

/// "Način isporuke: <id> - <name>"; leaves the stream without spaces.
QDebug operator<<(QDebug debug, const DeliveryType &type);
/// The same row in another version or under another name.
bool operator>(const DeliveryType &left, const DeliveryType &right);
