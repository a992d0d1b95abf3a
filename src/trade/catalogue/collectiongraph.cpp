/*
 * Ties the link record to its table, prints it for the log and tells whether two copies of one
 * link differ.
 */
#include "trade/catalogue/collectiongraph.h"

#include <QDebug>

CollectionGraph::CollectionGraph()
{
    table = QStringLiteral("item_graph");
}

CollectionGraph::~CollectionGraph() = default;

QDebug operator<<(QDebug debug, const CollectionGraph &link)
{
    debug.nospace() << "Veza Kolekcija: " << link.id() << link.value(QStringLiteral("child_id"))
                    << link.value(QStringLiteral("parent_id"));
    return debug;
}

bool operator>(const CollectionGraph &a, const CollectionGraph &b)
{
    // Not an ordering: for one link with versions 3 and 4 both a > b and b > a hold, and links
    // with different ids give false.
    if (a.id() != b.id())
        return false;
    for (const char *key : { "version", "child_id", "parent_id" }) {
        const QString column = QLatin1String(key);
        if (a.value(column).toInt() != b.value(column).toInt())
            return true;
    }
    return false;
}
