#pragma once

class CollectionGraphModel;
class CollectionModel;

/// Who holds the collections that the collection tree and its picker show and the links
/// the tree is built from, so the catalogue needs no engine of its own: the POS engine
/// derives from it and fills both. The first one constructed is `one` until it is
/// destroyed; without one the tree has no links and the picker shows no collections.
/// Lives as long as its owner; GUI thread.
class CollectionLinks
{
public:
    CollectionLinks();
    virtual ~CollectionLinks();

    /// The collections the picker shows.
    virtual CollectionModel *collectionModel() const = 0;
    /// The links between collections the tree is built from; never null.
    virtual CollectionGraphModel *collectionGraphModel() const = 0;

    /// The process's holder of the links; null before the first and once it is gone.
    static CollectionLinks *one;
};
