#include "domdocument.h"

#include <QMap>
#include <QTextStream>

namespace {
// The namespace `SignedInfo` inherits from its `Signature`: canonicalised on its own, it
// must carry the declaration itself or the digest over it would not match.
const QString kSignatureNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");

// Canonical XML escapes: text keeps quotes, tabs and line feeds and escapes ">";
// attribute values escape quotes and white space but keep ">".
QString escaped(const QString &text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += attribute ? QStringLiteral(">") : QStringLiteral("&gt;"); break;
        case '"': out += attribute ? QStringLiteral("&quot;") : QStringLiteral("\""); break;
        case '\t': out += attribute ? QStringLiteral("&#x9;") : QStringLiteral("\t"); break;
        case '\n': out += attribute ? QStringLiteral("&#xA;") : QStringLiteral("\n"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        default: out += c;
        }
    }
    return out;
}

void writeAttribute(QTextStream &out, const QString &name, const QString &value)
{
    out << ' ' << name << "=\"" << escaped(value, true) << '"';
}
} // namespace

DomDocument::DomDocument() = default;

QByteArray DomDocument::canonized(QDomNode &node)
{
    QByteArray bytes;
    {
        QTextStream out(&bytes);
        out.setCodec("UTF-8");
        for (QDomNode current = node; !current.isNull(); current = current.nextSibling())
            canonize(current, out);
    }
    return bytes;
}

void DomDocument::canonize(QDomNode &node, QTextStream &out)
{
    if (node.isText() || node.isCDATASection()) {
        out << escaped(node.nodeValue(), false);
        return;
    }
    if (!node.isElement())
        return; // comments, processing instructions and the like are not signed

    const QDomElement element = node.toElement();
    const QString tag = element.tagName();
    out << '<' << tag;
    if (tag == QLatin1String("SignedInfo"))
        writeAttribute(out, QStringLiteral("xmlns"), kSignatureNamespace);
    // The default namespace comes first, the other attributes in code-unit order of their
    // names (QMap orders QStrings so).
    QMap<QString, QString> ordered;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (attribute.name() == QLatin1String("xmlns"))
            writeAttribute(out, attribute.name(), attribute.value());
        else
            ordered.insert(attribute.name(), attribute.value());
    }
    for (auto it = ordered.constBegin(); it != ordered.constEnd(); ++it)
        writeAttribute(out, it.key(), it.value());
    out << '>';
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        canonize(child, out);
    out << "</" << tag << '>';
}
