#include "fiscal/framework/fiscaltaxmodel.h"

FiscalTaxModel::FiscalTaxModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

FiscalTaxModel *FiscalTaxModel::instance()
{
    static FiscalTaxModel *one = new FiscalTaxModel();
    return one;
}

int FiscalTaxModel::rowCount(const QModelIndex &) const
{
    return m_ids.size();
}

int FiscalTaxModel::columnCount(const QModelIndex &) const
{
    return 3;
}

QChar FiscalTaxModel::letter(int id)
{
    return id <= 63 ? QChar('A' + id) : QChar(id);
}

QVariant FiscalTaxModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_ids.size())
        return QVariant();
    const int id = m_ids.at(index.row());
    switch (index.column()) {
    case 0:
        return QString(letter(id));
    case 1:
        return QString::number(m_percents.value(id), 'f', 2);
    case 2:
        return m_labels.value(id);
    default:
        return QVariant();
    }
}

void FiscalTaxModel::setTaxList(QList<double> data)
{
    beginResetModel();
    m_percents.clear();
    m_ids.clear();
    for (int i = 0; i < data.size(); ++i) {
        m_ids.append(i);
        m_percents.insert(i, data.at(i));
    }
    endResetModel();
}

void FiscalTaxModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

void FiscalTaxModel::insert(int id, double percent, QString name)
{
    const int row = m_ids.indexOf(id);
    if (row >= 0) {
        m_percents.insert(id, percent);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    const int n = m_ids.size();
    beginInsertRows(QModelIndex(), n, n);
    m_ids.append(id);
    m_percents.insert(id, percent);
    m_labels.insert(id, name);
    endInsertRows();
}

void FiscalTaxModel::clear()
{
    beginResetModel();
    m_ids.clear();
    m_percents.clear();
    m_labels.clear();
    endResetModel();
}

double FiscalTaxModel::value(int id) const
{
    return m_percents.value(id, 0.0);
}
