#include "gui/tablefit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTableView>

TableFit::TableFit(QTableView *view, const QList<int> &columns, bool rows)
    : QObject(view)
    , m_view(view)
    , m_columns(columns)
    , m_rows(rows)
{
    // A wrapping column that gets another width (the stretched one, when the others grow
    // or the view is resized) wraps its rows anew.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, &TableFit::onSectionResized);
}

void TableFit::follow()
{
    QAbstractItemModel *model = m_view->model();
    if (model != m_model) {
        for (const QMetaObject::Connection &connection : qAsConst(m_connections))
            disconnect(connection);
        m_connections.clear();
        m_model = model;
        if (model) {
            m_connections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                     [this](const QModelIndex &parent, int first, int last) {
                                         if (!parent.isValid())
                                             fitRows(first, last);
                                     })
                          << connect(model, &QAbstractItemModel::dataChanged, this,
                                     [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                         if (!topLeft.parent().isValid())
                                             fitRows(topLeft.row(), bottomRight.row());
                                     });
            const auto all = [this] { fitAll(); };
            m_connections << connect(model, &QAbstractItemModel::modelReset, this, all);
            m_connections << connect(model, &QAbstractItemModel::layoutChanged, this, all);
            m_connections << connect(model, &QAbstractItemModel::rowsRemoved, this, all);
            m_connections << connect(model, &QAbstractItemModel::columnsInserted, this, all);
            m_connections << connect(model, &QAbstractItemModel::columnsRemoved, this, all);
        }
    }
    fitAll();
}

void TableFit::fitAll()
{
    QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    const QScopedValueRollback<bool> fitting(m_fitting, true);
    QHeaderView *header = m_view->horizontalHeader();
    for (int column : qAsConst(m_columns)) {
        if (column >= header->count())
            continue;
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        if (!header->isSectionHidden(column))
            m_view->resizeColumnToContents(column);
    }
    if (m_rows) {
        m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_view->resizeRowsToContents();
    }
}

void TableFit::fitRows(int first, int last)
{
    QAbstractItemModel *model = m_view->model();
    if (!model || first < 0 || last < first)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    const int grid = m_view->showGrid() ? 1 : 0;
    for (int column : qAsConst(m_columns)) {
        if (column >= header->count() || header->isSectionHidden(column))
            continue;
        int width = header->sectionSize(column);
        for (int row = first; row <= last; ++row)
            width = qMax(width, m_view->sizeHintForIndex(model->index(row, column)).width() + grid);
        // A wider column narrows a stretched one, whose rows then wrap anew: its resize
        // signal measures every row.
        if (width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
    if (!m_rows)
        return;
    for (int row = first; row <= last; ++row)
        m_view->resizeRowToContents(row);
}

void TableFit::onSectionResized(int logical, int oldSize, int newSize)
{
    if (m_fitting || !m_rows || !m_view->wordWrap() || oldSize == newSize || m_columns.contains(logical))
        return;
    if (m_view->horizontalHeader()->isSectionHidden(logical) || newSize == 0)
        return;
    m_view->resizeRowsToContents();
}
