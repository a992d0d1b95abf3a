#include "stockrows.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <numeric>

StockRows::StockRows(QObject *parent)
    : QAbstractTableModel(parent)
{
}

StockRows::~StockRows()
{
    // A sort in progress ends before its rows go; it only reads its own copy of them.
    for (const QPointer<QThread> &worker : qAsConst(m_workers))
        if (worker)
            worker->wait();
}

void StockRows::setRows(const QStringList &headers, const Rows &rows, int column, Qt::SortOrder order)
{
    ++m_generation;
    Rows replaced;
    beginResetModel();
    m_headers = headers;
    replaced.swap(m_rows);
    m_rows = rows;
    m_rowsColumn = column;
    m_rowsOrder = order;
    endResetModel();
    release(std::move(replaced));
    // Another order asked while the rows were read: sorted as a click sorts.
    startSort();
}

int StockRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int StockRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headers.size();
}

QVariant StockRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    return m_rows.at(index.row()).value(index.column());
}

QVariant StockRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void StockRows::sort(int column, Qt::SortOrder order)
{
    m_column = column;
    m_order = order;
    ++m_generation;
    startSort();
}

void StockRows::startSort()
{
    // Already so, or nothing to order: a sort still running for another order is dropped, as
    // the generation it carries is past.
    if (m_column < 0 || m_rows.size() < 2 || (m_column == m_rowsColumn && m_order == m_rowsOrder))
        return;
    // The copy shares the rows' data; the GUI thread only replaces m_rows, never edits them.
    Rows rows = m_rows;
    const int column = m_column;
    const Qt::SortOrder order = m_order;
    const int generation = m_generation;
    QPointer<StockRows> model(this);
    QThread *sorter = QThread::create([model, rows, column, order, generation]() mutable {
        QVector<int> sourceRow(rows.size());
        std::iota(sourceRow.begin(), sourceRow.end(), 0);
        const Rows result = sorted(rows, column, order, &sourceRow);
        QVector<int> newRowOf(rows.size());
        for (int r = 0; r < sourceRow.size(); ++r)
            newRowOf[sourceRow.at(r)] = r;
        // Rows read again meanwhile would otherwise be freed with this thread, on the GUI thread.
        rows = Rows();
        QObject *context = model.data();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context,
            [model, generation, result, newRowOf] {
                if (model)
                    model->putSorted(generation, result, newRowOf);
            },
            Qt::QueuedConnection);
    });
    start(sorter);
}

void StockRows::release(Rows rows)
{
    if (rows.isEmpty())
        return;
    QThread *worker = QThread::create([rows]() mutable { rows = Rows(); });
    // The thread's copy is the last one left.
    rows = Rows();
    start(worker);
}

void StockRows::start(QThread *worker)
{
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_workers.removeAll(QPointer<QThread>());
    m_workers << worker;
    worker->start();
}

void StockRows::putSorted(int generation, const Rows &rows, const QVector<int> &newRowOf)
{
    // Rows read or another order asked since: this one is not what the view shows.
    if (generation != m_generation || rows.size() != m_rows.size())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Only the view's current and selected cells are persistent: a few, not the rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after << index.sibling(newRowOf.value(index.row()), index.column());
    m_rows = rows;
    m_rowsColumn = m_column;
    m_rowsOrder = m_order;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

StockRows::Rows StockRows::sorted(const Rows &rows, int column, Qt::SortOrder order, QVector<int> *sourceRow)
{
    QVector<int> local;
    if (!sourceRow) {
        local.resize(rows.size());
        std::iota(local.begin(), local.end(), 0);
        sourceRow = &local;
    }
    static const QVariant none;
    QVector<const QVariant *> keys(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        keys[r] = column >= 0 && column < rows.at(r).size() ? &rows.at(r).at(column) : &none;
    // The proxy sorts with a greater-than for a descending order, not by reversing: equal rows
    // keep the order they came in either way.
    if (order == Qt::AscendingOrder)
        std::stable_sort(sourceRow->begin(), sourceRow->end(),
                         [&keys](int a, int b) { return lessThan(*keys.at(a), *keys.at(b)); });
    else
        std::stable_sort(sourceRow->begin(), sourceRow->end(),
                         [&keys](int a, int b) { return lessThan(*keys.at(b), *keys.at(a)); });
    Rows result;
    result.reserve(rows.size());
    for (int r : qAsConst(*sourceRow))
        result << rows.at(r);
    return result;
}

bool StockRows::lessThan(const QVariant &left, const QVariant &right)
{
    if (left.userType() == QMetaType::UnknownType)
        return false;
    if (right.userType() == QMetaType::UnknownType)
        return true;
    switch (left.userType()) {
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Float:
        return left.toFloat() < right.toFloat();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    case QMetaType::QChar:
        return left.toChar() < right.toChar();
    case QMetaType::QDate:
        return left.toDate() < right.toDate();
    case QMetaType::QTime:
        return left.toTime() < right.toTime();
    case QMetaType::QDateTime:
        return left.toDateTime() < right.toDateTime();
    default:
        return left.toString().compare(right.toString(), Qt::CaseSensitive) < 0;
    }
}
