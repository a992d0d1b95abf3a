/*
 * Loads the links that nest collections in each other and shows them as a flat table.
 */
#include "trade/catalogue/collectiongraphmodel.h"

CollectionGraphModel::CollectionGraphModel(QObject *parent)
    : CollectionLinkTemplate<CollectionGraph>(
        parent, { QStringLiteral("parent_id"), QStringLiteral("child_id"), QStringLiteral("version") })
{
    setObjectName(QStringLiteral("CollectionGraphModel"));
}

CollectionGraphModel::~CollectionGraphModel() = default;

void CollectionGraphModel::load()
{
    // Weight 0 selects collection-to-collection links; `CollectionItemModel` reads weight 1 from
    // the same table. `CollectionModel::loadTree` takes its links from the rows held here.
    loadLinks(QStringLiteral("SELECT * FROM item_graph where layer = 'collection' and weight = 0 "),
              "Učitavanje stabla za grupe artikala...", "Greska ucitavanja stabla za grupe artikala iz baze");
}

void CollectionGraphModel::loadTree()
{
}
