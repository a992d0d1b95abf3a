#include "jsonarraytablemodel.h"

#include <QJsonObject>

JSONArrayTableModel::JSONArrayTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int JSONArrayTableModel::rowCount(const QModelIndex &) const
{
    return m_array.size();
}

int JSONArrayTableModel::columnCount(const QModelIndex &) const
{
    return m_columns.size();
}

QVariant JSONArrayTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == 0)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        if (index.column() >= 1 && index.column() <= 5)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    if (index.column() < 0 || index.column() >= m_columns.size())
        return QVariant();
    const QJsonValue value = m_array.at(index.row()).toObject().value(m_columns.at(index.column()));
    // A JSON null shows as an empty cell, the same as a missing member.
    if (value.isNull() || value.isUndefined())
        return QVariant();
    return value.toVariant();
}

QVariant JSONArrayTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0)
        return QVariant();
    if (section < m_labels.size())
        return m_labels.at(section);
    if (section < m_columns.size())
        return m_columns.at(section);
    return QVariant();
}

QJsonValue JSONArrayTableModel::at(int row) const
{
    return m_array.at(row);
}

void JSONArrayTableModel::setJsonArray(QJsonArray array)
{
    beginResetModel();
    m_columns.clear();
    m_array = array;
    m_columns.append(QStringLiteral("id"));
    for (const QJsonValue &element : qAsConst(m_array)) {
        const QJsonObject object = element.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            // A nested value cannot be a cell; the name may still become a column where
            // another element holds a plain value under it.
            if (member.value().isObject() || member.value().isArray())
                continue;
            if (!m_columns.contains(member.key()))
                m_columns.append(member.key());
        }
    }
    endResetModel();
}

void JSONArrayTableModel::setColumns(QList<QString> columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void JSONArrayTableModel::setLabels(QList<QString> cols)
{
    m_labels = cols;
}
