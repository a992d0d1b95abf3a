#include "domdocument.h"

#include "canonicalxmlwriter.h"

#include <QPair>
#include <QTextStream>
#include <QVarLengthArray>

#include <algorithm>

namespace {
// The namespace `SignedInfo` inherits from its `Signature`: canonicalised on its own, it
// must carry the declaration itself or the digest over it would not match.
const QString kSignatureNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");

void appendCanonical(const QDomNode &node, QString &out)
{
    if (node.isText() || node.isCDATASection()) {
        CanonicalXmlWriter::appendEscaped(out, node.nodeValue(), false);
        return;
    }
    if (!node.isElement())
        return; // comments, processing instructions and the like are not signed

    const QDomElement element = node.toElement();
    const QString tag = element.tagName();
    out += QLatin1Char('<');
    out += tag;
    if (tag == QLatin1String("SignedInfo"))
        CanonicalXmlWriter::appendAttribute(out, QStringLiteral("xmlns"), kSignatureNamespace);
    // The default namespace comes first, the other attributes in code-unit order of their
    // names.
    QVarLengthArray<QPair<QString, QString>, 16> ordered;
    const QDomNamedNodeMap attributes = element.attributes();
    const int count = attributes.count();
    for (int i = 0; i < count; ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString name = attribute.name();
        if (name == QLatin1String("xmlns"))
            CanonicalXmlWriter::appendAttribute(out, name, attribute.value());
        else
            ordered.append({ name, attribute.value() });
    }
    std::sort(ordered.begin(), ordered.end(),
              [](const QPair<QString, QString> &a, const QPair<QString, QString> &b) { return a.first < b.first; });
    for (const auto &attribute : qAsConst(ordered))
        CanonicalXmlWriter::appendAttribute(out, attribute.first, attribute.second);
    out += QLatin1Char('>');
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
        appendCanonical(child, out);
    out += QLatin1String("</");
    out += tag;
    out += QLatin1Char('>');
}
} // namespace

DomDocument::DomDocument() = default;

QByteArray DomDocument::canonized(QDomNode &node)
{
    QString text;
    for (QDomNode current = node; !current.isNull(); current = current.nextSibling())
        appendCanonical(current, text);
    return text.toUtf8();
}

void DomDocument::canonize(QDomNode &node, QTextStream &out)
{
    QString text;
    appendCanonical(node, text);
    out << text;
}
