#pragma once

#include "db/record.h"

class QDebug;

/// One directed relation from a parent item to a child item within a layer (table
/// "item_graph"): layer "collection" builds the item tree, layer "bundle" the items sold
/// together, the weight being the quantity per parent. `name` carries small settings as
/// "key=value" pairs separated by ";", read with `nameProperty`. A typed view over
/// `Record`; shared like every record, on one thread at a time.
class ItemGraph : public Record
{
public:
    ItemGraph();
    ~ItemGraph() override;

    QString layer() const;
    int parentId() const;
    int childId() const;
    double weight() const;
    /// Always "": item names are not looked up here.
    QString parentName() const;
    QString childName() const;
    /// The value of setting `key` in the name: the text after the last "=" of the first
    /// part whose text before the first "=" is exactly `key`; "" when none is.
    QString nameProperty(const QString &key) const;
};

QDebug operator<<(QDebug debug, const ItemGraph &relation);
/// True when `a` is a changed version of the same row `b`: same id, and the version, the
/// name, the layer, the parent, the child or the weight (in whole numbers) differ.
bool operator>(ItemGraph a, ItemGraph b);
