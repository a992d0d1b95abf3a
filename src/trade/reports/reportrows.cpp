#include "trade/reports/reportrows.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QXmlStreamReader>

#include <algorithm>

namespace {
struct RawCell
{
    Qt::Alignment align = Qt::AlignLeft;
    int valign = 0;
    QString inner;
    bool empty = true;
    int chars = 0;
    int longestWord = 0;
};

// Inline elements QTextLayout draws from their character formats alone.
bool isInline(const QStringRef &name)
{
    static const QSet<QString> names { "b", "strong", "i", "em", "u", "s", "small", "big", "span", "font", "sub",
                                       "sup", "br", "code", "tt" };
    return names.contains(name.toString());
}

// One row written by the expander ("<tr><td ...>...</td>...</tr>") read into its cells;
// false when it holds anything but plain cells of inline text.
bool readRow(const QString &row, QVector<RawCell> *cells)
{
    QXmlStreamReader reader(row);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("tr") || !reader.attributes().isEmpty())
        return false;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("td"))
            return false;
        RawCell cell;
        for (const QXmlStreamAttribute &attribute : reader.attributes()) {
            const QString value = attribute.value().toString().trimmed().toLower();
            if (attribute.name() == QLatin1String("align")) {
                cell.align = value == QLatin1String("right") ? Qt::AlignRight
                    : value == QLatin1String("center")       ? Qt::AlignHCenter
                    : value == QLatin1String("justify")      ? Qt::AlignJustify
                                                             : Qt::AlignLeft;
            } else if (attribute.name() == QLatin1String("valign")) {
                cell.valign = value == QLatin1String("middle") ? 1 : value == QLatin1String("bottom") ? 2 : 0;
            } else if (attribute.name() != QLatin1String("width")) {
                return false;
            }
        }
        const qint64 start = reader.characterOffset();
        int depth = 0;
        int word = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (!isInline(reader.name()))
                    return false;
                if (reader.name() == QLatin1String("br"))
                    cell.empty = false;
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth-- == 0)
                    break;
            } else if (token == QXmlStreamReader::Characters) {
                for (const QChar c : reader.text()) {
                    if (c.isSpace()) {
                        word = 0;
                        continue;
                    }
                    cell.empty = false;
                    ++cell.chars;
                    cell.longestWord = qMax(cell.longestWord, ++word);
                }
            }
        }
        if (reader.hasError())
            return false;
        cell.inner = row.mid(int(start), int(reader.characterOffset() - start) - 5);
        cells->append(cell);
    }
    return !reader.hasError() && reader.isEndElement() && reader.name() == QLatin1String("tr");
}
} // namespace

bool ReportRows::prepare(const ReportExpander::LongTable &table, const DocumentMaker &document)
{
    if (table.header.contains(QLatin1String("<table")) || table.rows.isEmpty())
        return false;
    // The cells, and their contents as paragraphs of one document: QTextDocument reads
    // the inline markup into character formats as it would in a table cell.
    QVector<QVector<RawCell>> raw;
    raw.reserve(table.rows.size());
    QString paragraphs;
    for (const QString &row : table.rows) {
        QVector<RawCell> cells;
        if (!readRow(row, &cells) || cells.isEmpty() || (!raw.isEmpty() && cells.size() != raw.first().size()))
            return false;
        for (const RawCell &cell : qAsConst(cells)) {
            if (!cell.empty)
                paragraphs += QStringLiteral("<p>") + cell.inner + QStringLiteral("</p>");
        }
        raw.append(cells);
    }
    m_columns = raw.first().size();

    // A sample of the rows, laid out by QTextDocument: the first ones and, per column,
    // those with the most text and the longest word, which set the column widths, and the
    // one with the least, to check an empty cell's height too.
    QVector<int> sample;
    for (int row = 0; row < qMin(8, raw.size()); ++row)
        sample << row;
    for (int column = 0; column < m_columns; ++column) {
        int most = 0;
        int least = 0;
        int longest = 0;
        for (int row = 1; row < raw.size(); ++row) {
            if (raw.at(row).at(column).chars > raw.at(most).at(column).chars)
                most = row;
            if (raw.at(row).at(column).chars < raw.at(least).at(column).chars)
                least = row;
            if (raw.at(row).at(column).longestWord > raw.at(longest).at(column).longestWord)
                longest = row;
        }
        sample << most << least << longest;
    }
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    QString sampleHtml = table.open + table.header;
    for (int row : qAsConst(sample))
        sampleHtml += table.rows.at(row);
    m_sample = document(sampleHtml + QStringLiteral("</table>"));
    auto *sampled = qobject_cast<QTextTable *>(m_sample->rootFrame()->childFrames().value(0));
    if (!sampled || sampled->columns() != m_columns || sampled->rows() < sample.size())
        return false;
    const int headerRows = sampled->rows() - sample.size();
    const QTextTableFormat format = sampled->format();
    if (format.border() > 0 && !format.borderCollapse())
        return false;
    m_border = format.border();
    m_borderBrush = format.borderBrush().style() == Qt::NoBrush ? QBrush(Qt::darkGray) : format.borderBrush();
    m_padTop = format.cellPadding() + m_border / 2;
    QAbstractTextDocumentLayout *layout = m_sample->documentLayout();
    auto blockRect = [&](int row, int column) {
        return layout->blockBoundingRect(sampled->cellAt(row, column).firstCursorPosition().block());
    };
    for (int column = 0; column < m_columns; ++column) {
        const QRectF rect = blockRect(headerRows, column);
        m_left << rect.left();
        m_width << rect.width();
    }

    // Every cell laid out at its column's width, as QTextDocument would.
    QTextDocument text;
    text.setDefaultFont(m_sample->defaultFont());
    text.setHtml(paragraphs);
    QPaintDevice *device = layout->paintDevice();
    QTextBlock block = text.begin();
    m_rows.resize(size_t(raw.size()));
    m_heights.reserve(raw.size());
    QVector<double> contentHeights;
    for (int row = 0; row < raw.size(); ++row) {
        std::vector<Cell> &cells = m_rows[size_t(row)];
        cells.resize(size_t(m_columns));
        double height = 0;
        for (int column = 0; column < m_columns; ++column) {
            const RawCell &source = raw.at(row).at(column);
            Cell &cell = cells[size_t(column)];
            cell.valign = source.valign;
            // An empty cell still holds a line of the document's font, as in QTextDocument.
            QString cellText;
            QVector<QTextLayout::FormatRange> formats;
            if (!source.empty && !block.isValid())
                return false;
            for (auto it = source.empty ? QTextBlock::iterator() : block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat format = fragment.charFormat();
                if (format.isImageFormat())
                    return false;
                // <small> and <big> are sizes relative to the document's font, which
                // QTextLayout on its own does not work out: the factors QTextDocument uses.
                const int adjustment = format.intProperty(QTextFormat::FontSizeAdjustment);
                if (adjustment != 0 && !format.hasProperty(QTextFormat::FontPointSize)
                    && !format.hasProperty(QTextFormat::FontPixelSize)) {
                    if (adjustment < -1 || adjustment > 1)
                        return false;
                    format.clearProperty(QTextFormat::FontSizeAdjustment);
                    format.setFontPointSize(text.defaultFont().pointSizeF() * (adjustment < 0 ? 0.8 : 1.2));
                }
                formats.append({ fragment.position() - block.position(), fragment.length(), format });
            }
            if (!source.empty) {
                cellText = block.text();
                block = block.next();
            }
            cell.layout = std::make_unique<QTextLayout>(cellText, text.defaultFont(), device);
            cell.layout->setFormats(formats);
            QTextOption option(source.align);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            cell.layout->setTextOption(option);
            cell.layout->beginLayout();
            // QTextDocument puts a line below the one before it at that line's height with
            // its leading (DejaVu Sans has a negative one), the last line counting whole.
            double y = 0;
            double leading = 0;
            for (;;) {
                QTextLine line = cell.layout->createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(m_width.at(column));
                line.setPosition(QPointF(0, y));
                leading = line.leading();
                y += line.height() + leading;
                cell.height = y - leading;
                // A word cut to fit means the column is narrower than QTextDocument would
                // have made it for all rows.
                const int end = line.textStart() + line.textLength();
                if (end > 0 && end < cellText.size() && cellText.at(end - 1).isLetterOrNumber()
                    && cellText.at(end).isLetterOrNumber())
                    return false;
            }
            cell.layout->endLayout();
            height = qMax(height, cell.height);
        }
        contentHeights << height;
    }
    if (block.isValid())
        return false;

    // The space around a row's text, as QTextDocument gave it to the sample: every sample
    // row must come out as tall as it did there, or the table goes the usual way.
    auto contentTop = [&](int index) {
        double top = blockRect(headerRows + index, 0).top();
        for (int column = 1; column < m_columns; ++column)
            top = qMin(top, blockRect(headerRows + index, column).top());
        return top;
    };
    m_headerBottom = contentTop(0) - m_padTop;
    const double tableBottom = layout->frameBoundingRect(sampled).bottom();
    m_extra = sample.size() > 1 ? contentTop(1) - contentTop(0) - contentHeights.at(sample.at(0))
                                : tableBottom - contentTop(0) - contentHeights.at(sample.at(0)) - m_border / 2;
    for (int index = 0; index + 1 < sample.size(); ++index) {
        const double stride = contentTop(index + 1) - contentTop(index);
        if (qAbs(stride - contentHeights.at(sample.at(index)) - m_extra) > 0.25)
            return false;
    }
    for (double height : qAsConst(contentHeights))
        m_heights << height + m_extra;

    // Column edges for the borders: halfway between neighbouring cells' text, the outer
    // ones a padding and half a border out.
    const double outer = format.cellPadding() + m_border / 2;
    m_lines << m_left.first() - outer;
    for (int column = 1; column < m_columns; ++column)
        m_lines << (m_left.at(column - 1) + m_width.at(column - 1) + m_left.at(column)) / 2;
    m_lines << m_left.last() + m_width.last() + outer;

    m_headerText = headerRows > 0 ? document(table.open + table.header + QStringLiteral("</table>"))->toPlainText()
                                  : QString();
    return true;
}

void ReportRows::paint(QPainter &painter, int first, int end) const
{
    painter.save();
    m_sample->drawContents(&painter, QRectF(0, 0, m_lines.last() + m_border, m_headerBottom));
    painter.restore();

    painter.save();
    painter.setPen(QGuiApplication::palette().color(QPalette::Text));
    double y = m_headerBottom;
    for (int row = first; row < end; ++row) {
        const std::vector<Cell> &cells = m_rows[size_t(row)];
        const double content = m_heights.at(row) - m_extra;
        for (int column = 0; column < m_columns; ++column) {
            const Cell &cell = cells[size_t(column)];
            if (!cell.layout || cell.layout->text().isEmpty())
                continue;
            const double offset = cell.valign == 0 ? 0 : (content - cell.height) / (cell.valign == 1 ? 2 : 1);
            cell.layout->draw(&painter, QPointF(m_left.at(column), y + m_padTop + offset));
        }
        y += m_heights.at(row);
    }
    if (m_border > 0) {
        QPen pen(m_borderBrush, m_border);
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
        double line = m_headerBottom;
        painter.drawLine(QLineF(m_lines.first(), line, m_lines.last(), line));
        for (int row = first; row < end; ++row) {
            line += m_heights.at(row);
            painter.drawLine(QLineF(m_lines.first(), line, m_lines.last(), line));
        }
        for (double x : m_lines)
            painter.drawLine(QLineF(x, m_headerBottom, x, y));
    }
    painter.restore();
}

QString ReportRows::text(int first, int end) const
{
    QString out = m_headerText;
    for (int row = first; row < end; ++row) {
        for (const Cell &cell : m_rows[size_t(row)]) {
            if (!out.isEmpty())
                out += QLatin1Char('\n');
            if (cell.layout)
                out += cell.layout->text().replace(QChar::LineSeparator, QLatin1Char('\n'));
        }
    }
    return out;
}
