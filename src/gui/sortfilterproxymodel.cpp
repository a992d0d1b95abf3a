/*
 * Presents groups of source columns as single view columns and filters rows on chosen source
 * columns. The groups steer column count, cell data, captions and sorting alike; while there are
 * none, these fall through to the base class. Filtering does not look at the groups, so a column
 * can be searched without being shown.
 */
#include "sortfilterproxymodel.h"

#include <QRegExp>
#include <QRegularExpression>

SortFilterProxyModel::SortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

int SortFilterProxyModel::columnCount(const QModelIndex &parent) const
{
    if (!sourceModel())
        return 0;
    if (!columnGroups.isEmpty())
        return columnGroups.size();
    return QSortFilterProxyModel::columnCount(parent);
}

QVariant SortFilterProxyModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (columnGroups.isEmpty() || !sourceModel())
        return QSortFilterProxyModel::data(index, role);
    if (index.column() >= columnGroups.size() || columnGroups.at(index.column()).isEmpty())
        return QVariant();
    const QList<int> &group = columnGroups.at(index.column());
    // Only the row is taken from the mapping: the mapped column is just the view column's number,
    // not a column of the group.
    const int row = mapToSource(index).row();
    QAbstractItemModel *source = sourceModel();
    QVariant value = source->index(row, group.first()).data(role);
    // Other roles, such as edit or alignment, come from the group's first column alone.
    if (role != Qt::DisplayRole)
        return value;
    // A group {1, 3} holding "Ana" and "kg" gives "Ana", the separator and "kg". A group of one
    // column skips the loop, so its value keeps its own type and is not turned into text.
    for (int i = 1; i < group.size(); ++i)
        value = value.toString() + separator + source->index(row, group.at(i)).data(role).toString();
    return value;
}

QVariant SortFilterProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || columnGroups.isEmpty() || !sourceModel())
        return QSortFilterProxyModel::headerData(section, orientation, role);
    if (section < 0 || section >= columnGroups.size() || columnGroups.at(section).isEmpty())
        return QVariant();
    const QList<int> &group = columnGroups.at(section);
    QVariant caption = sourceModel()->headerData(group.first(), orientation, role);
    for (int i = 1; i < group.size(); ++i)
        caption = caption.toString() + separator + sourceModel()->headerData(group.at(i), orientation, role).toString();
    return caption;
}

void SortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    if (columnGroups.isEmpty()) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    // With groups {{2, 0}, {1}}, sorting view column 0 orders the rows by source column 2. A
    // column without a group leaves the order as it is.
    if (column < 0 || column >= columnGroups.size() || columnGroups.at(column).isEmpty())
        return;
    // The base class maps proxy columns one to one onto source columns, so sorting by the
    // group's first source column is sorting by that number.
    QSortFilterProxyModel::sort(columnGroups.at(column).first(), order);
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    QAbstractItemModel *source = sourceModel();
    if (!source)
        return false;
    for (int column : filterColumns) {
        // One matching column is enough. Each is tested by itself, so a search text that runs
        // across two joined columns finds nothing.
        if (matchesFilter(source->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString()))
            return true;
    }
    return false;
}

bool SortFilterProxyModel::matchesFilter(const QString &text) const
{
    // The base class keeps one filter: a QRegExp (fixed strings, wildcards and the older
    // setter) or a QRegularExpression, whichever was set last; the other reads empty.
    const QRegularExpression expression = filterRegularExpression();
    if (!expression.pattern().isEmpty())
        return expression.match(text).hasMatch();
    // With no filter set the pattern is empty and is found at position 0 of any text, so a row
    // passes as long as there is a column to search.
    return filterRegExp().indexIn(text) >= 0;
}
