#include "xlsxreader.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>

namespace {
QString unzipProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("unzip"));
}

// The texts of every <t> inside each <si> of the shared string table, in order.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("si"))
            strings.append(QString());
        else if (reader.isStartElement() && reader.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += reader.readElementText();
    }
    return strings;
}

QString firstElementText(const QByteArray &xml, const QString &qualifiedName)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == qualifiedName)
            return reader.readElementText();
    }
    return QString();
}

QString firstAttribute(const QByteArray &xml, const QString &element, const QString &attribute)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == element)
            return reader.attributes().value(attribute).toString();
    }
    return QString();
}
// The number format code of each cell style, by the style's index ("s" of a cell).
QStringList styleFormats(const QByteArray &xml)
{
    QMap<int, QString> codes;
    QStringList formats;
    bool inCellStyles = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("cellXfs"))
            inCellStyles = false;
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("numFmt"))
            codes.insert(attributes.value(QStringLiteral("numFmtId")).toInt(),
                         attributes.value(QStringLiteral("formatCode")).toString());
        else if (reader.name() == QLatin1String("cellXfs"))
            inCellStyles = true;
        else if (inCellStyles && reader.name() == QLatin1String("xf"))
            formats << codes.value(attributes.value(QStringLiteral("numFmtId")).toInt());
    }
    return formats;
}
} // namespace

bool XlsxReader::unzipAvailable()
{
    return !unzipProgram().isEmpty();
}

bool XlsxReader::member(const QString &path, const QString &name, QByteArray *contents)
{
    QProcess unzip;
    unzip.start(unzipProgram(), {QStringLiteral("-p"), path, name});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        m_error = QStringLiteral("unzip -p %1 %2 failed: %3").arg(path, name, QString::fromLocal8Bit(unzip.readAllStandardError()));
        return false;
    }
    *contents = unzip.readAllStandardOutput();
    return true;
}

bool XlsxReader::read(const QString &path)
{
    m_error.clear();
    m_cells.clear();
    m_formats.clear();
    if (!unzipAvailable()) {
        m_error = QStringLiteral("unzip is not installed");
        return false;
    }
    QByteArray workbook, sheet, core, strings, styles;
    if (!member(path, QStringLiteral("xl/workbook.xml"), &workbook)
        || !member(path, QStringLiteral("xl/worksheets/sheet1.xml"), &sheet)
        || !member(path, QStringLiteral("docProps/core.xml"), &core))
        return false;
    // A workbook without any text has no shared string table.
    member(path, QStringLiteral("xl/sharedStrings.xml"), &strings);
    member(path, QStringLiteral("xl/styles.xml"), &styles);
    m_error.clear();
    const QStringList formats = styleFormats(styles);

    m_sheetName = firstAttribute(workbook, QStringLiteral("sheet"), QStringLiteral("name"));
    m_creator = firstElementText(core, QStringLiteral("dc:creator"));
    const QStringList shared = sharedStrings(strings);

    QXmlStreamReader reader(sheet);
    QString reference, type;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("c")) {
            reference = reader.attributes().value(QStringLiteral("r")).toString();
            type = reader.attributes().value(QStringLiteral("t")).toString();
            const QString style = reader.attributes().value(QStringLiteral("s")).toString();
            if (!formats.value(style.toInt()).isEmpty())
                m_formats.insert(reference, formats.value(style.toInt()));
        } else if (reader.name() == QLatin1String("v")) {
            const QString value = reader.readElementText();
            if (type == QLatin1String("s"))
                m_cells.insert(reference, shared.value(value.toInt()));
            else if (type == QLatin1String("str"))
                m_cells.insert(reference, value);
            else
                m_cells.insert(reference, value.toDouble());
        } else if (reader.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            m_cells.insert(reference, reader.readElementText());
        }
    }
    if (reader.hasError()) {
        m_error = reader.errorString();
        return false;
    }
    return true;
}
