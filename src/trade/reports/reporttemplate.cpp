#include "trade/reports/reporttemplate.h"

namespace {
QPageSize pageSizeNamed(const QString &name)
{
    static const QMap<QString, QPageSize::PageSizeId> known {
        { QStringLiteral("a3"), QPageSize::A3 },   { QStringLiteral("a4"), QPageSize::A4 },
        { QStringLiteral("a5"), QPageSize::A5 },   { QStringLiteral("a6"), QPageSize::A6 },
        { QStringLiteral("letter"), QPageSize::Letter }, { QStringLiteral("legal"), QPageSize::Legal },
    };
    return QPageSize(known.value(name.trimmed().toLower(), QPageSize::A4));
}

// One number for all four sides, or four: left, top, right, bottom.
QMarginsF marginsFrom(const QString &text, const QMarginsF &fallback)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    QList<double> mm;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok || value < 0 || value > 100)
            return fallback;
        mm << value;
    }
    if (mm.size() == 1)
        return QMarginsF(mm[0], mm[0], mm[0], mm[0]);
    if (mm.size() == 4)
        return QMarginsF(mm[0], mm[1], mm[2], mm[3]);
    return fallback;
}
} // namespace

bool ReportTemplate::parse(const QByteArray &xml, QString *error)
{
    QString message;
    int line = 0;
    int column = 0;
    if (!m_document.setContent(xml, false, &message, &line, &column)) {
        *error = QStringLiteral("XML greska u redu %1, kolona %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    const QDomElement root = m_document.documentElement();
    if (root.tagName() != QLatin1String("report")) {
        *error = QStringLiteral("nije definicija izvjestaja (korijen <%1>)").arg(root.tagName());
        return false;
    }
    if (root.hasAttribute(QStringLiteral("page")))
        pageSize = pageSizeNamed(root.attribute(QStringLiteral("page")));
    if (root.attribute(QStringLiteral("orientation")).trimmed().toLower() == QLatin1String("landscape"))
        orientation = QPageLayout::Landscape;
    if (root.hasAttribute(QStringLiteral("margins")))
        margins = marginsFrom(root.attribute(QStringLiteral("margins")), margins);

    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        const QString name = child.attribute(QStringLiteral("name")).trimmed();
        if (tag == QLatin1String("variable")) {
            if (name.isEmpty()) {
                *error = QStringLiteral("varijabla bez imena u redu %1").arg(child.lineNumber());
                return false;
            }
            ReportVariable variable;
            variable.name = name;
            variable.type = child.attribute(QStringLiteral("type"), QStringLiteral("string")).trimmed().toLower();
            variable.mandatory = child.attribute(QStringLiteral("mandatory")).trimmed().toLower() == QLatin1String("true");
            if (child.hasAttribute(QStringLiteral("value")))
                variable.defaultValue = child.attribute(QStringLiteral("value"));
            variables << variable;
        } else if (tag == QLatin1String("query")) {
            if (name.isEmpty()) {
                *error = QStringLiteral("upit bez imena u redu %1").arg(child.lineNumber());
                return false;
            }
            QueryVariant variant;
            variant.query.name = name;
            variant.query.sql = child.text().trimmed();
            variant.query.master = child.attribute(QStringLiteral("master")).trimmed();
            variant.driver = child.attribute(QStringLiteral("driver")).trimmed();
            m_queries << variant;
        } else if (tag == QLatin1String("header")) {
            header = child;
        } else if (tag == QLatin1String("body")) {
            body = child;
        } else if (tag == QLatin1String("footer")) {
            footer = child;
        } else {
            qWarning() << "ReportTemplate" << "nepoznat element" << tag << "u redu" << child.lineNumber();
        }
    }
    return true;
}

QList<ReportQuery> ReportTemplate::queries(const QString &driver) const
{
    QList<ReportQuery> result;
    QStringList names;
    for (const QueryVariant &variant : m_queries) {
        if (!names.contains(variant.query.name))
            names << variant.query.name;
    }
    for (const QString &name : qAsConst(names)) {
        const QueryVariant *generic = nullptr;
        const QueryVariant *own = nullptr;
        for (const QueryVariant &variant : m_queries) {
            if (variant.query.name != name)
                continue;
            if (variant.driver.isEmpty() && !generic)
                generic = &variant;
            else if (variant.driver == driver && !own)
                own = &variant;
        }
        if (own)
            result << own->query;
        else if (generic)
            result << generic->query;
    }
    return result;
}
