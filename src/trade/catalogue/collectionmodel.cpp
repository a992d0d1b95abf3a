/*
 * Holds the collections as flat rows and builds a tree over them for the views. `loadTree` reads
 * the links from `CollectionLinks` and `CollectionItemModel` and writes them into the
 * `parentList`, `childList` and `itemList` of the records themselves; the index methods then walk
 * those lists, with `Collection::instance` as the invisible top. Records linked into the tree are
 * held through `m_held` until `releaseTree` lets them go. Changed links show up in the tree after
 * another `loadTree`.
 */
#include "trade/catalogue/collectionmodel.h"

#include "trade/catalogue/collectiongraphmodel.h"
#include "trade/catalogue/collectionitemmodel.h"
#include "trade/catalogue/collectionlinks.h"
#include "trade/catalogue/itemmodel.h"

#include <QIcon>
#include <QPixmap>
#include <QSet>

#include <utility>

CollectionModel *CollectionModel::one = nullptr;

namespace {
// Whether `target` is `from` or lies above it in the tree as built so far.
bool reachesUp(Item *from, Item *target)
{
    // Follows `parentList` upwards with its own stack; `seen` makes a collection reachable over
    // several parents count once. If A already lies under B, a link putting B under A starts at A,
    // finds B among its parents and returns true. A link from a collection to itself is true at
    // once.
    QList<Item *> pending { from };
    QSet<Item *> seen;
    while (!pending.isEmpty()) {
        Item *current = pending.takeLast();
        if (current == target)
            return true;
        if (seen.contains(current))
            continue;
        seen.insert(current);
        pending += current->parentList;
    }
    return false;
}
} // namespace

CollectionModel::CollectionModel(QObject *parent)
    : SyncTableTemplate<Collection>(parent)
{
    setObjectName(QStringLiteral("CollectionModel"));
}

CollectionModel::~CollectionModel()
{
    // The address of `m_held` is what the records know as their observer, so they have to be
    // released while that member still exists.
    releaseTree();
}

CollectionModel *CollectionModel::instance()
{
    return SyncTable::singleton(one, [](CollectionModel *model) {
        model->load();
        model->followEdits(QStringLiteral("item"));
    });
}

void CollectionModel::load()
{
    QList<Collection *> collections;
    // On a failed read the model returns before `setMap` and keeps its rows.
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT id, name, type_id, version FROM item where type_id = 0"),
                              "Učitavanje grupe artikala...", "Greska ucitavanja grupe artikala iz baze", collections))
        return;
    setMap(byId(collections));
}

QString CollectionModel::editedRowSelect(int id) const
{
    // Uses the columns and the type_id filter of `load`, so an edited row that is not a collection
    // selects nothing.
    return QStringLiteral("SELECT id, name, type_id, version FROM item WHERE type_id = 0 AND id = %1").arg(id);
}

void CollectionModel::takeEditedRow(int id)
{
    SyncTableTemplate<Collection>::takeEditedRow(id);
    // The tree links the records the item model holds too: rebuilt once every model that
    // follows the table has taken the row.
    QMetaObject::invokeMethod(this, &CollectionModel::loadTree, Qt::QueuedConnection);
}

void CollectionModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update";
    mergeMap(jsonRecords(array), replace);
}

void CollectionModel::hold(Item *record)
{
    // A record can occur in many links but is registered and listed once, which keeps one release
    // per hold. The root is left out because it lives until the process ends.
    if (record == Collection::one || record->isObserver(&m_held))
        return;
    record->registerObserver(&m_held);
    m_held.append(record);
}

void CollectionModel::releaseTree()
{
    Collection *root = Collection::instance();
    // All lists are emptied before the first release, so no record can still be reached through a
    // neighbour's list once its hold is gone.
    for (Item *record : qAsConst(m_held)) {
        record->parentList.clear();
        record->childList.clear();
        record->itemList.clear();
    }
    root->parentList.clear();
    root->childList.clear();
    root->itemList.clear();
    // Moves the entries out and leaves `m_held` empty, so the loop runs over a list of its own.
    // The member keeps its address and still matches the registered observer.
    const QList<Item *> held = std::exchange(m_held, {});
    for (Item *record : held)
        SyncTable::release(record, &m_held);
}

void CollectionModel::loadTree()
{
    // The reset has to begin before the old tree is released, because the views' indexes carry
    // pointers to its records.
    beginResetModel();
    releaseTree();
    // `releaseTree` empties the lists of held records; this covers the rows that were not held as
    // well, so each collection starts without links.
    for (Record *record : qAsConst(rows)) {
        auto *collection = static_cast<Collection *>(record);
        collection->parentList.clear();
        collection->childList.clear();
        collection->itemList.clear();
    }
    Collection *root = Collection::instance();

    const CollectionLinks *engine = CollectionLinks::one;
    if (!engine)
        qWarning() << objectName() << "Nema POS jezgra: stablo grupa bez veza izmedju grupa";
    // Without an engine no collection is placed under another or under the root, but items are
    // still attached below.
    const QList<Record *> links = engine ? engine->collectionGraphModel()->rows : QList<Record *>();
    for (Record *record : links) {
        const auto *link = static_cast<CollectionGraph *>(record);
        const int childId = link->value(QStringLiteral("child_id")).toInt();
        if (childId == 0) {
            qWarning() << objectName() << "Nije pronadjen child id" << *link;
            continue;
        }
        // Both ends are looked up among the collections held here; a link to one that is not
        // loaded is passed over. A collection that no link names as child appears nowhere in the
        // tree, not even under the root.
        auto *child = static_cast<Item *>(map.value(childId));
        if (!child)
            continue;
        const int parentId = link->value(QStringLiteral("parent_id")).toInt();
        // A parent_id of 0 or null puts the collection directly under the root.
        Item *parent = parentId == 0 ? root : static_cast<Item *>(map.value(parentId));
        if (!parent)
            continue;
        // A collection under itself would make every walk of the tree endless.
        if (reachesUp(parent, child)) {
            qWarning() << objectName() << "Veza pravi krug u stablu grupa, preskacem" << *link;
            continue;
        }
        // Both directions have to be kept in step: `index` goes down through `childList`, while
        // `reachesUp` goes up through `parentList` and needs this link to judge the ones that
        // follow.
        parent->childList.append(child);
        child->parentList.append(parent);
        hold(parent);
        hold(child);
    }

    const QMap<int, Record *> &items = ItemModel::instance()->map;
    for (Record *record : qAsConst(CollectionItemModel::instance()->rows)) {
        const int parentId = record->value(QStringLiteral("parent_id")).toInt();
        const int childId = record->value(QStringLiteral("child_id")).toInt();
        Item *collection = parentId == 0 ? root : static_cast<Item *>(map.value(parentId));
        auto *item = static_cast<Item *>(items.value(childId));
        if (!collection || !item) {
            qWarning() << objectName() << "Greska ucitavanja stabla: parent " << parentId << "child" << childId;
            continue;
        }
        // Items are attached in this direction alone and are not rows of the tree, since
        // `rowCount` counts `childList`.
        collection->itemList.append(item);
        hold(collection);
        hold(item);
    }
    endResetModel();
}

Item *CollectionModel::collectionOf(const QModelIndex &index) const
{
    // An invalid index stands for the root. Valid ones carry an `Item` pointer, so `createIndex`
    // must be given exactly that type for this cast to hold.
    return index.isValid() ? static_cast<Item *>(index.internalPointer()) : Collection::instance();
}

QModelIndex CollectionModel::index(int row, int column, const QModelIndex &parent) const
{
    // `hasIndex` checks row and column against `rowCount` and `columnCount`, which keeps the `at`
    // below in range.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Item *child = collectionOf(parent)->childList.at(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CollectionModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    Item *up = collectionOf(index)->parent();
    // The root has no index of its own, so its direct children report an invalid parent as
    // top-level rows do.
    if (!up || up == Collection::instance())
        return QModelIndex();
    return createIndex(up->row(), 0, up);
}

int CollectionModel::rowCount(const QModelIndex &parent) const
{
    // Children hang under column 0 alone, as Qt's tree views expect.
    if (parent.column() > 0)
        return 0;
    return collectionOf(parent)->childList.size();
}

int CollectionModel::columnCount(const QModelIndex &) const
{
    return 5;
}

bool CollectionModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QModelIndex CollectionModel::sibling(int row, int column, const QModelIndex &index) const
{
    return index.isValid() ? this->index(row, column, parent(index)) : QModelIndex();
}

Qt::ItemFlags CollectionModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant CollectionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const Item *collection = collectionOf(index);
    if (role == Qt::DecorationRole)
        return index.column() == 0 ? decoration(collection) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        // A collection named Milk with an item count of 3 shows as "Milk (3)"; column 3 gives the
        // bare number.
        return collection->value(QStringLiteral("name")).toString() + QStringLiteral(" (")
            + QString::number(collection->itemCount()) + QStringLiteral(")");
    case 1:
        return collection->id();
    case 2:
        return collection->value(QStringLiteral("icon"));
    case 3:
        return collection->itemCount();
    case 4:
        return collection->value(QStringLiteral("version"));
    default:
        return QVariant();
    }
}

QVariant CollectionModel::decoration(const Item *collection) const
{
    // The first match wins: the collection's own image, then its icon value, then a stock picture
    // chosen by content. A collection with both items and subcollections gets the picture for
    // items.
    const QString path = collection->imagePath();
    if (!path.isEmpty())
        return QIcon(QPixmap(path));
    // The queries of this model read no icon column, whereas the root sets its icon when it is
    // created.
    const QVariant icon = collection->value(QStringLiteral("icon"));
    if (icon.isValid() && !icon.isNull() && !icon.toString().isEmpty())
        return QIcon(icon.toString());
    if (!collection->itemList.isEmpty())
        return QIcon(QStringLiteral(":/RES/Collection.png"));
    if (!collection->childList.isEmpty())
        return QIcon(QStringLiteral(":/RES/FolderMulti.png"));
    return QIcon(QStringLiteral(":/RES/FolderHidden.png"));
}

Collection *CollectionModel::atIndex(QModelIndex &index)
{
    return at(index.row());
}
