#pragma once

#include "trade/catalogue/collectionitem.h"
#include "trade/catalogue/collectionlinktemplate.h"

/// The process-wide model of the links that put items into collections (layer
/// "collection", weight 1 of table "item_graph"). Columns: id, parent_id, child_id. Made
/// without a parent on the GUI thread, loaded once, lives until the process ends.
class CollectionItemModel : public CollectionLinkTemplate<CollectionItem>
{
    Q_OBJECT

public:
    explicit CollectionItemModel(QObject *parent = nullptr);
    ~CollectionItemModel() override;

    static CollectionItemModel *instance();
    static CollectionItemModel *one;

    /// Reads every link; a failed query leaves the model as it was.
    void load();
};
