/*
 * Reads the two ends of a collection-to-item link and resolves them to records of the item and
 * collection models. The records are looked up on each call and not kept, so the link itself holds
 * no pointer to them.
 */
#include "trade/catalogue/collectionitem.h"

#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/itemmodel.h"

#include <QDebug>

namespace {
const QString kParent = QStringLiteral("parent_id");
const QString kChild = QStringLiteral("child_id");

// The first row whose id equals `id` as a value.
Item *firstWithId(const QList<Record *> &rows, const QVariant &id)
{
    const QString key = QStringLiteral("id");
    // A walk over the rows on every call. Code that resolves many links does better with a model's
    // `map`, as `CollectionModel::loadTree` does.
    for (Record *row : rows) {
        if (row->value(key) == id)
            return static_cast<Item *>(row);
    }
    return nullptr;
}
} // namespace

CollectionItem::CollectionItem()
{
    table = QStringLiteral("item_graph");
}

CollectionItem::~CollectionItem() = default;

int CollectionItem::collectionId() const
{
    // A null parent_id reads as 0, the root.
    return value(kParent).toInt();
}

int CollectionItem::itemId() const
{
    return value(kChild).toInt();
}

Item *CollectionItem::item() const
{
    return firstWithId(ItemModel::instance()->rows, itemId());
}

Item *CollectionItem::collection() const
{
    return firstWithId(CollectionModel::instance()->rows, collectionId());
}

QDebug operator<<(QDebug debug, const CollectionItem &link)
{
    debug.nospace() << "Veza Kolekcija-> artikal: " << link.id() << link.value(kParent) << link.value(kChild);
    return debug;
}

bool operator>(const CollectionItem &a, const CollectionItem &b)
{
    const QString id = QStringLiteral("id");
    // Links with different ids are never reported as changed. For the same id any differing column
    // gives true whichever side is newer, so this cannot serve for sorting.
    if (a.value(id) != b.value(id))
        return false;
    for (const QString &key : { QStringLiteral("version"), kParent, kChild }) {
        if (a.value(key) != b.value(key))
            return true;
    }
    return false;
}
