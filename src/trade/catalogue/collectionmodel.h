#pragma once

#include "db/synctabletemplate.h"
#include "trade/catalogue/collection.h"

/// The process-wide model of the collections (item rows with type_id 0) and the tree they
/// form under the root "Home", presented to views as a tree: an index carries its
/// collection as internal pointer, the invalid index stands for the root. `load` reads the
/// collections; `loadTree` builds the tree from the POS engine's collection links, the
/// collection-item links and the item model.
///
/// The tree holds the collections and items it links (as an observer of its own), so a
/// reload or a merge that lets records go leaves no dangling pointer in the tree lists
/// until the next `loadTree`. Made without a parent on the GUI thread, lives until the
/// process ends.
class CollectionModel : public SyncTableTemplate<Collection>
{
    Q_OBJECT

public:
    explicit CollectionModel(QObject *parent = nullptr);
    ~CollectionModel() override;

    static CollectionModel *instance();
    static CollectionModel *one;

    /// Reads the collections; the tree stays as it is until `loadTree`. A failed query
    /// leaves the model as it was.
    void load();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// Merges server rows as they come; the tree follows at the next `loadTree`.
    void update(QJsonArray array, bool replace) override;
    /// Every level of the tree answers, not only the top.
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;

public slots:
    /// Rebuilds the tree lists of the root and every collection from nothing.
    void loadTree();
    /// The collection at the index's row of the flat, id-ordered rows (not the index's own).
    Collection *atIndex(QModelIndex &index);

protected:
    QString editedRowSelect(int id) const override;
    /// Takes the row and rebuilds the tree, as an edited item may be one of its leaves.
    void takeEditedRow(int id) override;

private:
    Item *collectionOf(const QModelIndex &index) const;
    void hold(Item *record);
    void releaseTree();
    QVariant decoration(const Item *collection) const;

    /// The records the tree links, each held once.
    QList<Item *> m_held;
};
