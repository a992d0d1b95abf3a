#include "jsonarraymodel.h"

#include <QJsonObject>

JSONArrayModel::JSONArrayModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int JSONArrayModel::rowCount(const QModelIndex &) const
{
    return m_data.size();
}

int JSONArrayModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant JSONArrayModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    // Out of range reads as an undefined value, that is an empty object.
    const QJsonObject element = m_data.at(index.row()).toObject();
    switch (role) {
    case IdRole:
        return element.value(QLatin1String("id")).toInt();
    case NameRole:
        return element.value(QLatin1String("name")).toString();
    case WeightRole:
        return element.value(QLatin1String("weight")).toInt();
    default:
        return QVariant();
    }
}

QVariant JSONArrayModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("id");
    case 1:
        return tr("name");
    case 2:
        return tr("weight");
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> JSONArrayModel::roleNames() const
{
    return {
        {IdRole, QByteArrayLiteral("id")},
        {NameRole, QByteArrayLiteral("name")},
        {WeightRole, QByteArrayLiteral("weight")},
    };
}

void JSONArrayModel::setJsonData(QJsonArray data)
{
    beginResetModel();
    m_data = data;
    endResetModel();
}

void JSONArrayModel::doResetModel()
{
    beginResetModel();
    endResetModel();
}
