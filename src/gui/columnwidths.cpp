#include "columnwidths.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <array>
#include <vector>

namespace {
/// A column's longest texts so far, longest first: (length, row), -1 where none.
using ColumnWidthsCandidates = std::array<std::pair<int, int>, ColumnWidths::measuredTexts>;

void columnWidthsKeep(ColumnWidthsCandidates &candidates, int length, int row)
{
    if (length <= candidates.back().first)
        return;
    candidates.back() = { length, row };
    // Earlier rows stay ahead of later ones of the same length.
    for (auto it = candidates.end() - 1; it != candidates.begin() && (it - 1)->first < it->first; --it)
        std::iter_swap(it, it - 1);
}
} // namespace

void ColumnWidths::fitToContents(QTableView *view)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    view->ensurePolished();
    const QModelIndex root = view->rootIndex();
    QHeaderView *header = view->horizontalHeader();
    const int columns = model->columnCount(root);
    const int precision = header->resizeContentsPrecision();
    const int rows = precision < 0 ? model->rowCount(root) : std::min(model->rowCount(root), precision);
    const QLocale locale = view->locale();

    std::vector<const QStyledItemDelegate *> delegates(columns);
    for (int column = 0; column < columns; ++column)
        delegates[column] = qobject_cast<const QStyledItemDelegate *>(view->itemDelegateForColumn(column));
    const auto *fallback = qobject_cast<const QStyledItemDelegate *>(view->itemDelegate());
    ColumnWidthsCandidates none;
    none.fill({ -1, -1 });
    std::vector<ColumnWidthsCandidates> longest(columns, none);
    // Row by row: a database model positions its result once per row.
    for (int row = 0; row < rows; ++row) {
        if (view->isRowHidden(row))
            continue;
        for (int column = 0; column < columns; ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QVariant value = model->index(row, column, root).data(Qt::DisplayRole);
            const QStyledItemDelegate *delegate = delegates[column] ? delegates[column] : fallback;
            const int length = value.isNull() ? 0
                : delegate                    ? delegate->displayText(value, locale).size()
                                              : value.toString().size();
            columnWidthsKeep(longest[column], length, row);
        }
    }
    for (int column = 0; column < columns; ++column) {
        if (header->isSectionHidden(column))
            continue;
        int width = 0;
        for (const auto &candidate : longest[column]) {
            if (candidate.second >= 0)
                width = std::max(width, view->sizeHintForIndex(model->index(candidate.second, column, root)).width());
        }
        if (width > 0 && view->showGrid())
            ++width;
        width = std::max(width, header->sectionSizeHint(column));
        header->resizeSection(column, std::clamp(width, header->minimumSectionSize(), header->maximumSectionSize()));
    }
}
