#include "domdocument.h"

#include <QMap>
#include <QTextStream>

namespace {
// The namespace `SignedInfo` inherits from its `Signature`: canonicalised on its own, it
// must carry the declaration itself or the digest over it would not match.
const QString kSignatureNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");

QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        default: out += c;
        }
    }
    return out;
}

QString escapedAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\t': out += QLatin1String("&#x9;"); break;
        case '\n': out += QLatin1String("&#xA;"); break;
        case '\r': out += QLatin1String("&#xD;"); break;
        default: out += c;
        }
    }
    return out;
}

void writeAttribute(QTextStream &out, const QString &name, const QString &value)
{
    out << ' ' << name << "=\"" << escapedAttribute(value) << '"';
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
        out << escapedText(node.nodeValue());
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
