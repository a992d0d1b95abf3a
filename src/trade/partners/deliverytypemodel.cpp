/*
 * Keeps the delivery types in one shared list model, filled from the database on first use and
 * then merged with rows arriving as JSON. Both paths turn their input into records first: `load`
 * hands them to `setMap` keyed by id, `update` passes them to `mergeMap`.
 */
#include "trade/partners/deliverytypemodel.h"

#include <QIcon>

DeliveryTypeModel *DeliveryTypeModel::one = nullptr;

DeliveryTypeModel::DeliveryTypeModel(QObject *parent)
    : SyncTableTemplate<DeliveryType>(parent)
{
    setObjectName(QStringLiteral("DeliveryTypeModel"));
}

DeliveryTypeModel *DeliveryTypeModel::instance()
{
    return SyncTable::singleton(one, [](DeliveryTypeModel *model) { model->load(); });
}

void DeliveryTypeModel::load()
{
    QList<DeliveryType *> types;
    // Returning early on a failed read skips `setMap`, so the current rows stay.
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM delivery_type"), "Učitavanje nacina isporuke...",
                              "Greska ucitavanja nacina isporuke iz baze", types))
        return;
    setMap(byId(types));
}

int DeliveryTypeModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QVariant DeliveryTypeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const DeliveryType *type = at(index.row());
    if (!type)
        return QVariant();
    // Answered before the column is looked at, so the icon does not depend on it.
    if (role == Qt::DecorationRole)
        return QIcon(QStringLiteral(":/RES/Delivery.png"));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0:
        return type->id();
    case 1:
        return type->value(QStringLiteral("name"));
    case 2:
        // A missing or non-numeric version shows as 0, since `toInt` yields 0 when it cannot
        // convert.
        return type->value(QStringLiteral("version")).toInt();
    default:
        return QVariant();
    }
}

void DeliveryTypeModel::update(QJsonArray array, bool replace)
{
    qDebug() << objectName() << "json update" << array.size();
    mergeMap(jsonRecords(array), replace);
}
