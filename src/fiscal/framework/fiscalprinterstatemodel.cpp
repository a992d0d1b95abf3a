#include "fiscal/framework/fiscalprinterstatemodel.h"

#include "fiscal/framework/fiscalprinter.h"

FiscalPrinterStateModel::FiscalPrinterStateModel(FiscalPrinter *printer)
    : QAbstractTableModel(nullptr)
    , m_printer(printer)
{
    m_rows = rowCount();
    if (printer)
        connect(printer, &FiscalPrinter::statusChanged, this, &FiscalPrinterStateModel::notifyStatusChanged);
}

int FiscalPrinterStateModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_printer)
        return 0;
    QMutexLocker lock(&m_printer->mutex);
    return m_printer->statusNames.size();
}

int FiscalPrinterStateModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant FiscalPrinterStateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QAbstractTableModel::tr("vrijednost");
    if (section == 1)
        return QAbstractTableModel::tr("naziv");
    return QVariant();
}

QVariant FiscalPrinterStateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !m_printer)
        return QVariant();
    QMutexLocker lock(&m_printer->mutex);
    if (index.row() >= m_printer->statusNames.size())
        return QVariant();
    const int id = (m_printer->statusNames.constBegin() + index.row()).key();
    if (index.column() == 0) {
        const QVariant value = m_printer->statusValues.value(id);
        if (role == Qt::DisplayRole)
            return value;
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::DisplayRole)
        return m_printer->statusNames.value(id);
    return QVariant();
}

void FiscalPrinterStateModel::notifyStatusChanged()
{
    const int rows = rowCount();
    // Entries a driver defined since the last refresh are new rows, which a view only learns
    // of from a reset.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}
