/*
 * Loads the links that put items into collections and shares them through one instance, from which
 * `CollectionModel::loadTree` fills the item lists.
 */
#include "trade/catalogue/collectionitemmodel.h"

CollectionItemModel *CollectionItemModel::one = nullptr;

CollectionItemModel::CollectionItemModel(QObject *parent)
    : CollectionLinkTemplate<CollectionItem>(parent, { QStringLiteral("parent_id"), QStringLiteral("child_id") })
{
    setObjectName(QStringLiteral("CollectionItemModel"));
}

CollectionItemModel::~CollectionItemModel() = default;

CollectionItemModel *CollectionItemModel::instance()
{
    // `load` is passed along as the setup of the new model, so users of `instance` need not call
    // it.
    return SyncTable::singleton(one, [](CollectionItemModel *model) { model->load(); });
}

void CollectionItemModel::load()
{
    // Weight 1 separates these links from the collection-to-collection links of weight 0 in the
    // same table.
    loadLinks(QStringLiteral("SELECT * FROM item_graph where layer = 'collection' and weight = 1"),
              "Učitavanje veza kolekcija-artikal...", "Greska ucitavanja veza kolekcija-artikal iz baze");
}
