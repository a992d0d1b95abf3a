/*
 * Reads the relations between items from the database, merges server rows into them and shows them
 * in six columns. `instance` loads every layer on its first call; a later `loadTable` with one
 * layer narrows the same shared model for all its users. Names of parent and child come from the
 * relation itself, not from this model.
 */
#include "trade/catalogue/itemgraphmodel.h"

ItemGraphModel *ItemGraphModel::one = nullptr;

ItemGraphModel::ItemGraphModel(QObject *parent)
    : SyncTableTemplate<ItemGraph>(parent)
{
    setObjectName(QStringLiteral("ItemGraphModel"));
}

ItemGraphModel::~ItemGraphModel() = default;

ItemGraphModel *ItemGraphModel::instance()
{
    return SyncTable::singleton(one, [](ItemGraphModel *model) { model->loadTable(QStringLiteral("%")); });
}

void ItemGraphModel::loadTable(const QString &layer)
{
    qDebug() << objectName() << qUtf8Printable(QStringLiteral("Učitavanje %1 artikala...").arg(layer));
    SqlQuery query(Baza::instance()->threadConnection());
    bool ok;
    if (layer == QLatin1String("%")) {
        // The "%" is only compared as a marker and never reaches SQL as a pattern. Leaving the
        // layer condition out also brings rows whose layer is NULL, which `layer = ?` would not
        // match.
        ok = query.exec(QStringLiteral("SELECT * FROM item_graph where id > 0"));
    } else {
        query.prepare(QStringLiteral("SELECT * FROM item_graph where layer = ? and id > 0"));
        query.addBindValue(layer);
        ok = query.exec();
    }
    if (!ok) {
        qCritical() << objectName() << qUtf8Printable(QStringLiteral("Greska ucitavanja %1 artikala iz baze").arg(layer));
        return;
    }
    QList<ItemGraph *> relations;
    while (query.next()) {
        auto *relation = new ItemGraph;
        relation->loadRecord(query.record());
        relations.append(relation);
    }
    // The model is touched only now, when the whole list has been read.
    setMap(byId(relations));
}

void ItemGraphModel::loadJson(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}

int ItemGraphModel::columnCount(const QModelIndex &) const
{
    return 6;
}

QVariant ItemGraphModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const ItemGraph *relation = at(index.row());
    if (!relation)
        return QVariant();
    switch (index.column()) {
    case 0:
        return relation->id();
    case 1:
        return relation->layer();
    case 2:
        return relation->name();
    case 3:
        return relation->parentName();
    case 4:
        return relation->childName();
    case 5:
        // A null weight shows as 0.
        return relation->value(QStringLiteral("weight")).toInt();
    default:
        return QVariant();
    }
}
