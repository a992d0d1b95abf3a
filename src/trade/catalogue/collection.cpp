/*
 * Creates the in-memory root of the collection tree on first use and prints collections for the
 * log.
 */
#include "trade/catalogue/collection.h"

#include <QDebug>

Collection *Collection::one = nullptr;

Collection::Collection() = default;

Collection::~Collection() = default;

Collection *Collection::instance()
{
    if (!one) {
        one = new Collection();
        // The id stays null; `CollectionModel::loadTree` reaches the root through a link's
        // parent_id of 0.
        one->insert(QStringLiteral("id"), QVariant());
        one->insert(QStringLiteral("name"), QStringLiteral("Home"));
        one->insert(QStringLiteral("icon"), QStringLiteral(":/RES/home.png"));
    }
    return one;
}

QDebug operator<<(QDebug debug, const Collection &collection)
{
    debug << "Grupa artikala: " << collection.id() << collection.value(QStringLiteral("name"));
    return debug;
}
