/*
 * Turns one template part from a DOM tree into HTML text, walking it recursively and filling in
 * placeholders, conditions and repeats on the way. Each repeat pushes its query and row number on
 * a stack, and every lookup of a field, a condition or a detail query's rows reads that stack to
 * find the current row. Text and attribute values pass through substitute, which splits them into
 * segments and has resolve and format produce the values. Images and long tables do not go into
 * the text: it carries only names and markers for them, and the caller takes the contents from the
 * public members, which keep growing from one expand call to the next.
 */
#include "trade/reports/reportexpander.h"

#include <QDir>
#include <QPainter>

#include <qrcodegen.hpp>

namespace {
// Layout units are pixels of 96 per inch (the page painter scales them to the device).
constexpr double kCssPixelsPerMm = 96.0 / 25.4;

// Gives plain text, so a caller that writes it straight into the HTML has to escape it first; what
// resolve returns is escaped later, by substitute or openTag.
QString unknown(const QString &what)
{
    return QStringLiteral("[nepoznato: %1]").arg(what);
}

// Double quotes are escaped too, which openTag relies on because it wraps every value in them.
QString escapeAttribute(const QString &text)
{
    return text.toHtmlEscaped();
}

QImage qrImage(const QString &text)
{
    const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    // Four modules of quiet zone, eight pixels a module: sharp enough for any printer.
    const int quiet = 4;
    const int scale = 8;
    // The quiet zone counts on both sides: a code of 21 modules gives 21 + 8 = 29, so an image of
    // 29 * 8 = 232 pixels a side.
    const int modules = code.getSize() + 2 * quiet;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code.getSize(); ++y) {
        for (int x = 0; x < code.getSize(); ++x) {
            if (code.getModule(x, y))
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}
} // namespace

// The data is held by reference and must outlive the expander; the variables are copied, so later
// changes to the caller's map have no effect here.
ReportExpander::ReportExpander(const ReportData &data, const QVariantMap &variables)
    : m_data(data)
    , m_variables(variables)
{
}

QString ReportExpander::expand(const QDomElement &part)
{
    QString out;
    if (!part.isNull())
        writeChildren(part, out);
    return out;
}

void ReportExpander::writeChildren(const QDomNode &node, QString &out)
{
    // Only elements, text and CDATA are carried over; XML comments are dropped. CDATA is escaped
    // like other text, so markup inside it prints literally.
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            writeElement(child.toElement(), out);
        else if (child.isText() || child.isCDATASection())
            out += substitute(child.nodeValue(), true);
    }
}

void ReportExpander::writeElement(const QDomElement &element, QString &out, QStringList *each)
{
    // The condition is tested once, before the repeat starts. On an element with both attributes
    // it therefore sees the surrounding row, not the rows about to be repeated.
    const QString condition = element.attribute(QStringLiteral("if"));
    if (!condition.isEmpty()) {
        QString missing;
        const bool holds = this->condition(condition, &missing);
        // A missing name has to be checked before the result, which means nothing in that case.
        if (!missing.isEmpty()) {
            out += unknown(missing).toHtmlEscaped();
            return;
        }
        if (!holds)
            return;
    }
    const QString repeat = element.attribute(QStringLiteral("repeat")).trimmed();
    if (repeat.isEmpty()) {
        writeTag(element, out);
        return;
    }
    int first = 0;
    int end = 0;
    if (!rowRange(repeat, &first, &end)) {
        out += unknown(repeat).toHtmlEscaped();
        return;
    }
    // Row numbers index the query's whole result, not the current set. While a row is on the
    // stack, placeholders inside the element read it and detail queries narrow to its set; the pop
    // after each pass restores the outer context.
    for (int row = first; row < end; ++row) {
        m_stack.append(qMakePair(repeat, row));
        if (each) {
            QString one;
            writeTag(element, one);
            each->append(one);
        } else {
            writeTag(element, out);
        }
        m_stack.removeLast();
    }
}

void ReportExpander::writeTag(const QDomElement &element, QString &out)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("qr")) {
        writeQr(element, out);
        return;
    }
    if (tag == QLatin1String("img")) {
        writeImage(element, out);
        return;
    }
    // A table without a repeated row of its own falls through and is written like any other
    // element.
    if (tag == QLatin1String("table") && writeTable(element, out))
        return;
    out += openTag(element);
    if (tag == QLatin1String("br") || tag == QLatin1String("hr")) {
        // The tag just written ends in ">", so inserting before the last character turns "<br>"
        // into "<br/>". Children of these two elements are not written.
        out.insert(out.size() - 1, QLatin1Char('/'));
        return;
    }
    writeChildren(element, out);
    out += QStringLiteral("</") + tag + QLatin1Char('>');
}

QString ReportExpander::openTag(const QDomElement &element)
{
    QString out = QLatin1Char('<') + element.tagName();
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        // These two steer the expander and have already been acted on by writeElement, so they
        // stay out of the HTML.
        if (attribute.name() == QLatin1String("repeat") || attribute.name() == QLatin1String("if"))
            continue;
        // Substituted without escaping, then escaped once as a whole; escaping in both places
        // would turn "&" into "&amp;amp;".
        out += QLatin1Char(' ') + attribute.name() + QStringLiteral("=\"")
            + escapeAttribute(substitute(attribute.value(), false)) + QLatin1Char('"');
    }
    return out + QLatin1Char('>');
}

// The control character at both ends keeps a marker from being confused with text, since
// substitute removes that character from everything it writes.
QString ReportExpander::marker(int index)
{
    return QStringLiteral("\x01table %1\x01").arg(index);
}

bool ReportExpander::writeTable(const QDomElement &element, QString &out)
{
    QDomElement repeated;
    // Only the first repeated row directly under the table counts. A further one is expanded in
    // place and becomes part of the trailer.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("tr") && child.hasAttribute(QStringLiteral("repeat"))) {
            repeated = child;
            break;
        }
    }
    if (repeated.isNull())
        return false;
    LongTable table;
    table.open = openTag(element);
    // Raised while the children are written, so a nested table with a repeated row still finds the
    // depth above zero after its own decrement.
    ++m_tableDepth;
    QString *piece = &table.header;
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child != repeated) {
            if (child.isElement())
                writeElement(child.toElement(), *piece);
            else if (child.isText() || child.isCDATASection())
                *piece += substitute(child.nodeValue(), true);
            continue;
        }
        // Rows land in the list one by one, but the marked text for an unknown query goes into the
        // header piece. The list then stays empty and the table is written in place, text
        // included.
        writeElement(repeated, *piece, &table.rows);
        piece = &table.trailer;
    }
    --m_tableDepth;
    // A table inside another table's rows stays where it is: only tables of the body
    // itself are laid out a page at a time.
    if (table.rows.isEmpty() || m_tableDepth > 0) {
        // With no rows the table still prints its header and trailer.
        out += table.open + table.header + table.rows.join(QString()) + table.trailer + QStringLiteral("</table>");
        return true;
    }
    // The marker takes the size before the append, which is the index the table is about to get.
    out += marker(longTables.size());
    longTables.append(table);
    return true;
}

void ReportExpander::writeQr(const QDomElement &element, QString &out)
{
    const QString value = substitute(element.attribute(QStringLiteral("value")), false);
    if (value.isEmpty())
        return;
    bool ok = false;
    double mm = element.attribute(QStringLiteral("size")).toDouble(&ok);
    // An absent, unreadable or out-of-range size falls back to 25 mm, which is 25 * 96 / 25.4 =
    // 94.5, rounded to 94 layout pixels. The size is read as written, without placeholders.
    if (!ok || mm <= 0 || mm > 300)
        mm = 25;
    // Numbering by the current count keeps names unique as long as nothing is removed from the
    // images between calls.
    const QString name = QStringLiteral("qr:%1").arg(images.size());
    images.insert(name, qrImage(value));
    const int size = qRound(mm * kCssPixelsPerMm);
    out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\"/>").arg(name).arg(size);
}

void ReportExpander::writeImage(const QDomElement &element, QString &out)
{
    const QString source = substitute(element.attribute(QStringLiteral("src")), false);
    // A file used again, for instance in every repeated row, is loaded once and shares one name.
    // Failed loads are not remembered and are tried again.
    QString name = m_imageFiles.value(source);
    if (name.isEmpty()) {
        const QImage image(QDir::current().absoluteFilePath(source));
        // A missing or unreadable image draws nothing; the rest of the page stands.
        if (image.isNull())
            return;
        name = QStringLiteral("img:%1").arg(images.size());
        images.insert(name, image);
        m_imageFiles.insert(source, name);
    }
    out += QStringLiteral("<img src=\"%1\"").arg(name);
    // Only these two attributes besides the source reach the HTML; others on the element are
    // dropped.
    for (const char *size : { "width", "height" }) {
        const QString value = element.attribute(QLatin1String(size));
        if (!value.isEmpty())
            out += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(size), escapeAttribute(substitute(value, false)));
    }
    out += QStringLiteral("/>");
}

bool ReportExpander::condition(const QString &expression, QString *missing)
{
    QString name = expression.trimmed();
    const bool negated = name.startsWith(QLatin1Char('!'));
    if (negated)
        name = name.mid(1).trimmed();
    bool holds = false;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        int first = 0;
        int end = 0;
        if (!rowRange(name, &first, &end)) {
            *missing = name;
            return false;
        }
        // For a detail query this looks only at the rows belonging to the current master row.
        holds = end > first;
    } else {
        const QString query = name.left(dot);
        const ReportData::Result *result = m_data.result(query);
        const int field = result ? result->fields.indexOf(name.mid(dot + 1)) : -1;
        // A failed query has no field list to check against, so its field is not reported as
        // missing. It counts as empty instead, which makes the negated form hold.
        if (!result || (field < 0 && !result->failed)) {
            *missing = name;
            return false;
        }
        const int row = currentRow(query);
        if (row >= 0 && field >= 0) {
            const QVariant value = result->rows.at(row).at(field);
            bool number = false;
            const double n = value.toString().toDouble(&number);
            // Zero is recognised by value, so "0.00" counts as empty just like 0, while text that
            // is not a number holds.
            holds = !value.isNull() && !value.toString().isEmpty() && !(number && n == 0);
        }
    }
    return negated ? !holds : holds;
}

// Parsed once per distinct text, which pays off in repeated rows. For example "a {{q.sum|2}} b"
// gives the text "a ", a placeholder with key "q.sum" and format "2", and the text " b".
const QVector<ReportExpander::Segment> &ReportExpander::segments(const QString &text)
{
    auto cached = m_segments.constFind(text);
    if (cached != m_segments.constEnd())
        return cached.value();
    QVector<Segment> parts;
    int from = 0;
    while (from < text.size()) {
        const int open = text.indexOf(QStringLiteral("{{"), from);
        const int close = open < 0 ? -1 : text.indexOf(QStringLiteral("}}"), open + 2);
        // An opening without a closing pair is kept as literal text up to the end.
        if (open < 0 || close < 0) {
            parts.append({ text.mid(from), QString(), QString(), false });
            break;
        }
        if (open > from)
            parts.append({ text.mid(from, open - from), QString(), QString(), false });
        const QString inner = text.mid(open + 2, close - open - 2);
        const int bar = inner.indexOf(QLatin1Char('|'));
        Segment placeholder;
        placeholder.placeholder = true;
        placeholder.key = (bar < 0 ? inner : inner.left(bar)).trimmed();
        placeholder.format = bar < 0 ? QString() : inner.mid(bar + 1).trimmed();
        parts.append(placeholder);
        from = close + 2;
    }
    return m_segments.insert(text, parts).value();
}

QString ReportExpander::substitute(const QString &text, bool escape)
{
    QString out;
    // The loop holds a reference into the segment cache, so resolve must not add entries to it.
    for (const Segment &segment : segments(text)) {
        QString piece = segment.placeholder ? resolve(segment.key, segment.format) : segment.text;
        // The long-table markers use this character; a value cannot fake one.
        piece.remove(QChar(1));
        // Template text needs escaping as well, because the XML parser has already decoded its
        // entities.
        out += escape ? piece.toHtmlEscaped() : piece;
    }
    return out;
}

QString ReportExpander::resolve(const QString &key, const QString &format)
{
    // The page painter fills these in per page.
    if (key == QLatin1String("page") || key == QLatin1String("pages"))
        return QStringLiteral("{{%1}}").arg(key);
    if (key == QLatin1String("printTime"))
        return printTime;
    const int dot = key.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return unknown(key);
    // Split at the first dot, so "var.a.b" asks for the variable "a.b". The name "var" is taken
    // before queries are looked up, so a query of that name cannot be reached.
    const QString name = key.left(dot);
    const QString field = key.mid(dot + 1);
    if (name == QLatin1String("var")) {
        if (!m_variables.contains(field))
            return unknown(key);
        return ReportExpander::format(m_variables.value(field), format);
    }
    const ReportData::Result *result = m_data.result(name);
    if (!result)
        return unknown(key);
    if (result->failed)
        return QString();
    const int column = result->fields.indexOf(field);
    if (column < 0)
        return unknown(key);
    const int row = currentRow(name);
    return row < 0 ? QString() : ReportExpander::format(result->rows.at(row).at(column), format);
}

// Without a master all rows are in set 0; with one, set n holds the rows for master row n. If
// master row 2 has the set (5, 8), the range covers rows 5, 6 and 7. A master with no current row,
// or a row with no set, gives an empty range but still true, since the query is known.
bool ReportExpander::rowRange(const QString &name, int *first, int *end) const
{
    const ReportData::Result *result = m_data.result(name);
    if (!result)
        return false;
    *first = 0;
    *end = 0;
    int set = 0;
    if (!result->master.isEmpty()) {
        set = currentRow(result->master);
        if (set < 0)
            return true;
    }
    if (set < result->sets.size()) {
        *first = result->sets.at(set).first;
        *end = result->sets.at(set).second;
    }
    return true;
}

int ReportExpander::currentRow(const QString &name) const
{
    // Searched from the innermost repeat outwards, so the nearest one wins. Outside any repeat of
    // the query the first row of its range is used, and -1 means there is none. This and rowRange
    // call each other up the chain of masters, which must not loop.
    for (int i = m_stack.size() - 1; i >= 0; --i) {
        if (m_stack.at(i).first == name)
            return m_stack.at(i).second;
    }
    int first = 0;
    int end = 0;
    if (!rowRange(name, &first, &end) || end <= first)
        return -1;
    return first;
}

QDateTime ReportExpander::toDateTime(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime();
    if (value.type() == QVariant::Date)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    // Tried first because it honours a "Z" or an offset in the text; the fixed patterns below read
    // local time from the first 19 characters, then a bare day from the first 10.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            parsed = QDateTime(date, QTime(0, 0));
    }
    return parsed;
}

QString ReportExpander::format(const QVariant &value, const QString &format)
{
    // Comes before the format is looked at, so a misspelt format shows up only on values that are
    // not null.
    if (value.isNull())
        return QString();
    if (format == QLatin1String("date") || format == QLatin1String("datetime")) {
        // A moment stored in UTC or with another offset (SQLite's text) prints as the shop's
        // own clock showed it, and so does the day of a "date".
        const QDateTime when = toDateTime(value).toLocalTime();
        // Text that is no date prints as stored rather than vanishing.
        if (!when.isValid())
            return value.toString();
        return when.toString(format == QLatin1String("date") ? QStringLiteral("yyyy-MM-dd")
                                                             : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    bool isNumber = false;
    const int decimals = format.toInt(&isNumber);
    if (isNumber && decimals >= 0 && decimals <= 10) {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        if (!ok)
            return value.toString();
        // With two decimals 3.14159 gives "3.14", while -0.004 gives "-0.00", which the check
        // below turns into "0.00".
        QString text = QString::number(number, 'f', decimals);
        // A tiny negative amount rounds to zero, which has no sign.
        if (text.toDouble() == 0)
            text = QString::number(0.0, 'f', decimals);
        return text;
    }
    if (!format.isEmpty())
        return unknown(QStringLiteral("|") + format);
    switch (value.type()) {
    case QVariant::Double: {
        // Single-precision columns come back as 12.350000381: six decimals are plenty.
        QString text = QString::number(value.toDouble(), 'f', 6);
        // Zeros go first and the point after them, so the trimming stops at the point:
        // "100.000000" becomes "100." and then "100", not "1".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    case QVariant::DateTime:
        return value.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QVariant::Date:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value.toString();
    }
}
