#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

/// Reads back what a test wrote into an ".xlsx" workbook: the first sheet's cells by their
/// reference ("A1", "B2"), number cells as double and text cells as QString, so a test can
/// tell the two apart. Unpacks through the "unzip" program (an argument list, no shell).
class XlsxReader
{
public:
    /// False, with `error()` saying why, when the file cannot be unpacked or read.
    bool read(const QString &path);
    static bool unzipAvailable();

    QString error() const { return m_error; }
    QString sheetName() const { return m_sheetName; }
    /// The document's creator ("dc:creator" of the core properties).
    QString creator() const { return m_creator; }
    QMap<QString, QVariant> cells() const { return m_cells; }
    QVariant cell(const QString &reference) const { return m_cells.value(reference); }
    /// The number format code of the cell's style ("yyyy-mm-dd hh:mm:ss"); empty for the
    /// general format.
    QString format(const QString &reference) const { return m_formats.value(reference); }

private:
    bool member(const QString &path, const QString &name, QByteArray *contents);

    QString m_error;
    QString m_sheetName;
    QString m_creator;
    QMap<QString, QVariant> m_cells;
    QMap<QString, QString> m_formats;
};
