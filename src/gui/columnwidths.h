#pragma once

class QTableView;

/// Sets a table view's column widths to its contents the way `resizeColumnsToContents`
/// does, but reads the rows once, in order, and measures only each column's longest texts.
/// Qt's own pass asks the delegate for every cell column by column, which makes a model
/// over a database result reposition it for every cell (on MariaDB a walk of the result
/// from its first row each time). Rows examined: the horizontal header's
/// `resizeContentsPrecision` (1000 by default; negative: all). The widest texts are picked
/// by their length in characters, then measured by the column's delegate; digits have one
/// width in ordinary fonts, so number and date columns come out exact. GUI thread only.
class ColumnWidths
{
public:
    /// How many of a column's longest texts are measured.
    static constexpr int measuredTexts = 4;

    static void fitToContents(QTableView *view);
};
