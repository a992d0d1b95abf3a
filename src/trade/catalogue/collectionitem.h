#pragma once

#include "db/record.h"

class Item;
class QDebug;

/// One link from a collection to an item: a row of table "item_graph" in layer
/// "collection" with weight 1, putting the item `child_id` into the collection
/// `parent_id` (0 or null: the root). Held by `CollectionItemModel`.
class CollectionItem : public Record
{
public:
    CollectionItem();
    ~CollectionItem() override;

    int collectionId() const;
    int itemId() const;
    /// The linked item in the item model, null when it holds none.
    Item *item() const;
    /// The linked collection in the collection model, null when it holds none (always for
    /// the root).
    Item *collection() const;
};

QDebug operator<<(QDebug debug, const CollectionItem &link);
/// True when both are the same link and the version, collection or item differ.
bool operator>(const CollectionItem &a, const CollectionItem &b);
