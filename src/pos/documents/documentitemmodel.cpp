#include "pos/documents/documentitemmodel.h"

DocumentItemModel::DocumentItemModel(QObject *parent)
    : SyncTableTemplate<DocumentItem>(parent)
{
    setObjectName(QStringLiteral("DocumentItemModel"));
}

int DocumentItemModel::columnCount(const QModelIndex &) const
{
    return 7;
}

QVariant DocumentItemModel::data(const QModelIndex &index, int role) const
{
    const DocumentItem *line = at(index.row());
    if (!line || role != Qt::DisplayRole)
        return QVariant();
    if (index.column() == 0)
        return line->description();
    return QVariant();
}

double DocumentItemModel::total() const
{
    double sum = 0;
    for (const Record *row : rows)
        sum += static_cast<const DocumentItem *>(row)->total();
    return sum;
}
