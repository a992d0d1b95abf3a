#pragma once

#include "db/record.h"

class QDebug;

/// One link between two collections: a row of table "item_graph" in layer "collection"
/// with weight 0, putting the collection `child_id` inside the collection `parent_id` (0
/// or null: under the root). Held by the POS engine's `CollectionGraphModel`.
class CollectionGraph : public Record
{
public:
    CollectionGraph();
    ~CollectionGraph() override;
};

QDebug operator<<(QDebug debug, const CollectionGraph &link);
/// True when both are the same link and the version, child or parent differ.
bool operator>(const CollectionGraph &a, const CollectionGraph &b);
