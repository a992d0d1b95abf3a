#pragma once

#include "trade/catalogue/item.h"

class QDebug;

/// A collection of the item tree: an item row with type_id 0 that groups items and other
/// collections. The root "Home" (`instance`) exists only in memory and is never saved.
class Collection : public Item
{
public:
    Collection();
    ~Collection() override;

    /// The root of the collection tree, made on first use; lives until the process ends.
    static Collection *instance();
    static Collection *one;
};

QDebug operator<<(QDebug debug, const Collection &collection);
