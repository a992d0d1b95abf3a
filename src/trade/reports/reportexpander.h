#pragma once

#include "trade/reports/reportdata.h"

#include <QDomElement>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <QVector>

/// Writes one part of a template (header, body or footer) as the HTML QTextDocument reads,
/// with its data filled in:
///  - `{{q.field}}` the field of q's current row (the first row, or the row being repeated),
///    `{{q.field|2}}` with fixed decimals, `|date` and `|datetime` as dates, `{{var.name}}`
///    a report variable, `{{printTime}}`; `{{page}}` and `{{pages}}` are left for the page
///    painter;
///  - `repeat="q"` writes an element once per row of q, `if="q"` drops it when q has no
///    rows, `if="q.field"` when the field is empty or 0 (`if="!..."` the other way round);
///  - `<qr value=".." size="mm"/>` a QR code, `<img src="..">` an image file below the
///    working directory, both handed over in `images`; a missing image draws nothing.
/// Field values are escaped, so they print as stored. An unknown query or field prints as
/// a marked text naming it. Any thread; no database work.
class ReportExpander
{
public:
    /// A table whose repeated row gave rows, handed over in pieces instead of written out,
    /// so the page painter can lay it out a page at a time with whole rows on each page:
    /// QTextDocument slows down faster than the rows grow on one long table, and a row it
    /// cuts at the page edge is drawn on both pages (clipped away on one, but still in a
    /// PDF's text). `marker(i)` stands in the HTML where table i belongs.
    struct LongTable
    {
        QString open;
        QString header;
        QStringList rows;
        QString trailer;
    };
    static QString marker(int index);

    ReportExpander(const ReportData &data, const QVariantMap &variables);

    QString expand(const QDomElement &part);

    /// The images the HTML refers to, by their names in the HTML.
    QHash<QString, QImage> images;
    QVector<LongTable> longTables;
    QString printTime;

    /// `value` written as the placeholder format asks ("", a number of decimals, "date",
    /// "datetime").
    static QString format(const QVariant &value, const QString &format);
    /// A date or date-time as either driver gives it (SQLite: its stored text).
    static QDateTime toDateTime(const QVariant &value);

private:
    struct Segment
    {
        QString text;
        QString key;
        QString format;
        bool placeholder = false;
    };

    void writeChildren(const QDomNode &node, QString &out);
    /// With `each`, the rows of a repeat go there one text a row instead of into `out`.
    void writeElement(const QDomElement &element, QString &out, QStringList *each = nullptr);
    void writeTag(const QDomElement &element, QString &out);
    QString openTag(const QDomElement &element);
    /// Writes a table with a repeated row; false (nothing written) when it has none.
    bool writeTable(const QDomElement &element, QString &out);
    void writeQr(const QDomElement &element, QString &out);
    void writeImage(const QDomElement &element, QString &out);
    bool condition(const QString &expression, QString *unknown);
    QString substitute(const QString &text, bool escape);
    const QVector<Segment> &segments(const QString &text);
    QString resolve(const QString &key, const QString &format);
    /// The rows of `name` in the current context as [first, end); false for an unknown
    /// query.
    bool rowRange(const QString &name, int *first, int *end) const;
    int currentRow(const QString &name) const;

    const ReportData &m_data;
    QVariantMap m_variables;
    QVector<QPair<QString, int>> m_stack;
    QHash<QString, QVector<Segment>> m_segments;
    QHash<QString, QString> m_imageFiles;
    int m_tableDepth = 0;
};
