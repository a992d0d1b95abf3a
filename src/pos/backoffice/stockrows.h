#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QThread;

/// The stock window's rows, copied out of the statement in one pass: a query model reads
/// each cell through a seek, which MariaDB's client walks from the first row, and on SQLite
/// holds only the rows fetched so far, so that a proxy over it sorts part of the list.
/// The model keeps its rows in the order the view shows and sorts itself: a proxy that
/// re-sorted 100,000 rows on the GUI thread each time they came held the sales screen for
/// a quarter of a second on a busy machine. `sort` sorts a copy on a thread of its own and
/// puts it in place with a queued call (the header shows the order asked at once); rows
/// read elsewhere come already in order (`sorted`), and a different order asked while they
/// were read is sorted in the same way when they arrive; rows replaced are freed off the
/// GUI thread too. The order is the one a `QSortFilterProxyModel` gives by default
/// (`lessThan`). GUI thread.
class StockRows : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Rows = QVector<QVector<QVariant>>;

    explicit StockRows(QObject *parent = nullptr);
    ~StockRows() override;

    /// The order the rows are shown in, or are being sorted to.
    int sortColumn() const { return m_column; }
    Qt::SortOrder sortOrder() const { return m_order; }
    /// Puts `rows` in place; `column` and `order` say how they are sorted (-1: as read).
    void setRows(const QStringList &headers, const Rows &rows, int column, Qt::SortOrder order);

    /// The rows as shown, and their headers (shared copies: cheap to take to another thread).
    const Rows &rows() const { return m_rows; }
    const QStringList &headers() const { return m_headers; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    /// `rows` in the order asked, equal ones in the order given (a stable sort, as the proxy's);
    /// `sourceRow`, when given, holds 0…n-1 and is left with the row each place took. Any thread.
    static Rows sorted(const Rows &rows, int column, Qt::SortOrder order, QVector<int> *sourceRow = nullptr);
    /// The proxy's default comparison: numbers as numbers, dates as dates, anything else as
    /// text compared case-sensitively and not by the locale; an invalid value is greatest.
    static bool lessThan(const QVariant &left, const QVariant &right);

private:
    void startSort();
    void putSorted(int generation, const Rows &rows, const QVector<int> &newRowOf);
    /// Frees `rows` on a thread of their own: 100,000 rows took 25 ms of the GUI thread.
    void release(Rows rows);
    void start(QThread *worker);

    QStringList m_headers;
    Rows m_rows;
    int m_column = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    /// How m_rows are sorted now.
    int m_rowsColumn = -1;
    Qt::SortOrder m_rowsOrder = Qt::AscendingOrder;
    /// Counts the rows put in place and the sorts asked, so that a late result is dropped.
    int m_generation = 0;
    QList<QPointer<QThread>> m_workers;
};
