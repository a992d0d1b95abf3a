#pragma once

#include "trade/catalogue/collectiongraph.h"
#include "trade/catalogue/collectionlinktemplate.h"

/// The links between collections (layer "collection", weight 0 of table "item_graph"),
/// from which the collection tree is built. The POS engine owns the one the system uses,
/// empty until its `load()`. Columns: id, parent_id, child_id, version. Lives on the GUI
/// thread.
class CollectionGraphModel : public CollectionLinkTemplate<CollectionGraph>
{
    Q_OBJECT

public:
    explicit CollectionGraphModel(QObject *parent = nullptr);
    ~CollectionGraphModel() override;

    /// Reads every link; a failed query leaves the model as it was.
    void load();

public slots:
    /// Nothing: the tree is built by `CollectionModel::loadTree`.
    void loadTree();
};
