#pragma once

#include "trade/reports/reportexpander.h"

#include <QBrush>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

/// The repeated rows of a long table laid out and painted line by line with QTextLayout
/// instead of QTextDocument's table layout, which costs many times more per cell. Only
/// for rows QTextDocument would lay out alike: cells of text with inline formatting
/// (bold, italic, small, spans, line breaks), no spans over columns, and either no border
/// or collapsed borders. The columns, paddings and the table header come from
/// QTextDocument itself, laid out on a sample of the rows (the widest ones among them),
/// and the sample's rows are checked against what this class works out. GUI thread.
class ReportRows
{
public:
    using DocumentMaker = std::function<std::unique_ptr<QTextDocument>(const QString &html)>;

    /// Reads and lays out the rows of `table`; false when one of them needs QTextDocument
    /// (then the table is laid out the usual way).
    bool prepare(const ReportExpander::LongTable &table, const DocumentMaker &document);

    /// Each row's height, borders and padding included.
    const QVector<double> &heights() const { return m_heights; }
    /// The height of the table's header rows (with the table's top border).
    double headerHeight() const { return m_headerBottom; }
    /// Paints the header and then rows [first, end) from the painter's origin down.
    void paint(QPainter &painter, int first, int end) const;
    /// The text of the header and of rows [first, end), a cell a line.
    QString text(int first, int end) const;

private:
    struct Cell
    {
        std::unique_ptr<QTextLayout> layout;
        double height = 0;
        int valign = 0; // 0 top, 1 middle, 2 bottom
    };

    std::unique_ptr<QTextDocument> m_sample;
    QString m_headerText;
    QVector<double> m_left;
    QVector<double> m_width;
    QVector<double> m_lines;
    double m_headerBottom = 0;
    double m_padTop = 0;
    double m_extra = 0;
    double m_border = 0;
    QBrush m_borderBrush;
    int m_columns = 0;
    std::vector<std::vector<Cell>> m_rows;
    QVector<double> m_heights;
};
