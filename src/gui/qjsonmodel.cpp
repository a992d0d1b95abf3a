/*
 * Parses JSON into a tree of nodes and serves that tree to item views. Loading from a file or
 * device ends in loadJson, which builds the nodes recursively and swaps the root inside a model
 * reset. Each model index carries a pointer to its node, and the root itself is represented by the
 * invalid index. Edits change the text in the nodes, and json() walks the same tree to build a
 * document, choosing object, array or text by each node's type.
 */
#include "qjsonmodel.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

QJsonTreeItem::QJsonTreeItem(QJsonTreeItem *parent)
    : m_parent(parent)
{
}

QJsonTreeItem::~QJsonTreeItem()
{
    // Each child deletes its own children in turn, so deleting a node frees its whole subtree.
    qDeleteAll(m_children);
}

void QJsonTreeItem::appendChild(QJsonTreeItem *item)
{
    m_children.append(item);
}

QJsonTreeItem *QJsonTreeItem::child(int row) const
{
    return m_children.value(row, nullptr);
}

int QJsonTreeItem::row() const
{
    if (!m_parent)
        return 0;
    // The position is searched for, not stored, so the cost grows with the number of siblings.
    return m_parent->m_children.indexOf(const_cast<QJsonTreeItem *>(this));
}

QJsonTreeItem *QJsonTreeItem::load(const QJsonValue &value, QJsonTreeItem *parent)
{
    auto *node = new QJsonTreeItem(parent);
    node->setKey(QStringLiteral("root"));
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // QJsonObject keeps its members sorted by key.
        for (auto member = object.begin(); member != object.end(); ++member) {
            // The recursive call returns a node keyed "root", and for an object or array its type
            // is still Null, so both are set here.
            QJsonTreeItem *child = load(member.value(), node);
            child->setKey(member.key());
            child->setType(member.value().type());
            node->appendChild(child);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QJsonTreeItem *child = load(array.at(i), node);
            child->setKey(QString::number(i));
            child->setType(array.at(i).type());
            node->appendChild(child);
        }
    } else {
        // Null becomes empty text, true becomes "true" and 1.5 becomes "1.5"; the original type is
        // kept beside the text.
        node->setValue(value.toVariant().toString());
        node->setType(value.type());
    }
    return node;
}

QJsonModel::QJsonModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(new QJsonTreeItem)
    , m_headers{QStringLiteral("key"), QStringLiteral("value")}
{
}

QJsonModel::QJsonModel(const QString &fileName, QObject *parent)
    : QJsonModel(parent)
{
    // The result is dropped: after a failed load the model keeps its empty root and has no rows.
    load(fileName);
}

QJsonModel::QJsonModel(QIODevice *device, QObject *parent)
    : QJsonModel(parent)
{
    load(device);
}

QJsonModel::QJsonModel(const QByteArray &json, QObject *parent)
    : QJsonModel(parent)
{
    loadJson(json);
}

QJsonModel::~QJsonModel()
{
    delete m_root;
}

bool QJsonModel::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool loaded = load(&file);
    file.close();
    return loaded;
}

bool QJsonModel::load(QIODevice *device)
{
    // The device must already be open for reading; it is read from its current position to the
    // end.
    return loadJson(device->readAll());
}

bool QJsonModel::loadJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull()) {
        qDebug() << "bool QJsonModel::loadJson(const QByteArray&)"
                 << "cannot load json";
        return false;
    }
    // Indexes hold raw node pointers, so the old tree may be deleted only inside the reset, which
    // makes views drop theirs.
    beginResetModel();
    delete m_root;
    if (document.isArray()) {
        m_root = QJsonTreeItem::load(QJsonValue(document.array()));
        // The node loader leaves a container's type to its caller; if it stayed Null, json() would
        // take the root for a scalar and return an empty array.
        m_root->setType(QJsonValue::Array);
    } else {
        m_root = QJsonTreeItem::load(QJsonValue(document.object()));
        m_root->setType(QJsonValue::Object);
    }
    endResetModel();
    return true;
}

QJsonDocument QJsonModel::json() const
{
    const QJsonValue value = toJson(m_root);
    if (value.isObject())
        return QJsonDocument(value.toObject());
    // Before a first successful load the root has type Null, so this gives an empty array
    // document.
    return QJsonDocument(value.toArray());
}

QJsonValue QJsonModel::toJson(const QJsonTreeItem *item)
{
    if (item->type() == QJsonValue::Object) {
        QJsonObject object;
        for (int i = 0; i < item->childCount(); ++i)
            object.insert(item->child(i)->key(), toJson(item->child(i)));
        return object;
    }
    if (item->type() == QJsonValue::Array) {
        QJsonArray array;
        // Array items go back in row order; their number keys are not used.
        for (int i = 0; i < item->childCount(); ++i)
            array.append(toJson(item->child(i)));
        return array;
    }
    // The tree keeps scalars as text, so every scalar goes back as a string.
    return item->value();
}

QJsonTreeItem *QJsonModel::item(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<QJsonTreeItem *>(index.internalPointer()) : m_root;
}

QModelIndex QJsonModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (QJsonTreeItem *child = item(parent)->child(row))
        return createIndex(row, column, child);
    return QModelIndex();
}

QModelIndex QJsonModel::parent(const QModelIndex &index) const
{
    if (!index.isValid())
        return QModelIndex();
    QJsonTreeItem *parentItem = item(index)->parent();
    // Top-level rows hang under the root, which has no index of its own.
    if (!parentItem || parentItem == m_root)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int QJsonModel::rowCount(const QModelIndex &parent) const
{
    // Only the key column has children, in step with parent(), which returns indexes in column 0.
    if (parent.column() > 0)
        return 0;
    return item(parent)->childCount();
}

int QJsonModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant QJsonModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QJsonTreeItem *node = item(index);
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return node->key();
        if (index.column() == 1)
            return node->value();
    } else if (role == Qt::EditRole && index.column() == 1) {
        return node->value();
    }
    return QVariant();
}

bool QJsonModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 1 || role != Qt::EditRole)
        return false;
    // Only the text changes, not the type: a number edited to "abc" keeps the type Double and is
    // written as the string "abc".
    item(index)->setValue(value.toString());
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

QVariant QJsonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return m_headers.value(section);
}

Qt::ItemFlags QJsonModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (!index.isValid() || index.column() != 1)
        return flags;
    const QJsonValue::Type type = item(index)->type();
    // Objects and arrays have children in place of a text, so their value cell is not offered for
    // editing.
    if (type != QJsonValue::Array && type != QJsonValue::Object)
        flags |= Qt::ItemIsEditable;
    return flags;
}
