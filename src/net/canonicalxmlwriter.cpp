#include "canonicalxmlwriter.h"

#include <algorithm>

namespace {
// The canonical escape of one character, or null when it stands as it is. Character data
// keeps quotes, tabs and line feeds and escapes ">"; attribute values escape quotes and
// white space but keep ">".
const char *canonicalXmlEscape(ushort c, bool attribute)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return attribute ? nullptr : "&gt;";
    case '"': return attribute ? "&quot;" : nullptr;
    case '\t': return attribute ? "&#x9;" : nullptr;
    case '\n': return attribute ? "&#xA;" : nullptr;
    case '\r': return "&#xD;";
    default: return nullptr;
    }
}

template <typename Name>
void appendCanonicalXmlAttribute(QString &out, Name name, const QString &value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    CanonicalXmlWriter::appendEscaped(out, value, true);
    out += QLatin1Char('"');
}
} // namespace

namespace {
// Characters XML 1.0 cannot carry in any form, not even as a reference: controls other than
// tab, line feed and carriage return, U+FFFE, U+FFFF and halves of surrogate pairs standing
// alone. `at` points into a text ending at `end`; *pairLength is 2 for a whole pair.
bool xmlCannotCarry(const QChar *at, const QChar *end, int *pairLength)
{
    const ushort c = at->unicode();
    *pairLength = 1;
    if (c < 0x20)
        return c != '\t' && c != '\n' && c != '\r';
    if (c == 0xFFFE || c == 0xFFFF)
        return true;
    if (QChar::isHighSurrogate(c) && at + 1 != end && QChar::isLowSurrogate(at[1].unicode())) {
        *pairLength = 2;
        return false;
    }
    return QChar::isSurrogate(c);
}
} // namespace

void CanonicalXmlWriter::appendEscaped(QString &out, const QString &text, bool attribute)
{
    const QChar *run = text.constData();
    const QChar *end = run + text.size();
    for (const QChar *at = run; at != end; ++at) {
        const ushort c = at->unicode();
        if (c > '>' && c < 0xD800)
            continue; // nothing escaped or left out lies between '>' and the surrogates
        int length = 1;
        const bool leftOut = xmlCannotCarry(at, end, &length);
        const char *replacement = leftOut ? nullptr : canonicalXmlEscape(c, attribute);
        if (!leftOut && !replacement) {
            at += length - 1;
            continue;
        }
        out.append(run, int(at - run));
        if (replacement)
            out.append(QLatin1String(replacement));
        run = at + 1;
    }
    out.append(run, int(end - run));
}

QString CanonicalXmlWriter::xmlText(const QString &text)
{
    const QChar *end = text.constData() + text.size();
    QString kept;
    for (const QChar *at = text.constData(); at != end; ++at) {
        int length = 1;
        if (xmlCannotCarry(at, end, &length))
            continue;
        kept.append(at, length);
        at += length - 1;
    }
    return kept.size() == text.size() ? text : kept;
}

void CanonicalXmlWriter::appendAttribute(QString &out, const QString &name, const QString &value)
{
    appendCanonicalXmlAttribute(out, name, value);
}

void CanonicalXmlWriter::startElement(QLatin1String tag)
{
    closeStartTag();
    m_out += QLatin1Char('<');
    m_out += tag;
    m_open.append(tag);
    m_startTagOpen = true;
}

void CanonicalXmlWriter::attribute(QLatin1String name, const QString &value)
{
    // Once content follows, the start tag is written: a late attribute would land on the
    // next element, so it is dropped.
    Q_ASSERT(m_startTagOpen);
    if (m_startTagOpen)
        m_attributes.append({ name, value });
}

void CanonicalXmlWriter::characters(const QString &text)
{
    closeStartTag();
    appendEscaped(m_out, text, false);
}

void CanonicalXmlWriter::endElement()
{
    Q_ASSERT(!m_open.isEmpty());
    closeStartTag();
    m_out += QLatin1String("</");
    m_out += m_open.last();
    m_out += QLatin1Char('>');
    m_open.removeLast();
}

QString CanonicalXmlWriter::closedText() const
{
    CanonicalXmlWriter copy(*this);
    while (!copy.m_open.isEmpty())
        copy.endElement();
    return copy.m_out;
}

void CanonicalXmlWriter::clear()
{
    m_out.clear();
    m_open.clear();
    m_attributes.clear();
    m_startTagOpen = false;
}

void CanonicalXmlWriter::closeStartTag()
{
    if (!m_startTagOpen)
        return;
    const QLatin1String defaultNamespace("xmlns");
    // The default namespace first, then the rest by name.
    std::sort(m_attributes.begin(), m_attributes.end(), [&](const PendingAttribute &a, const PendingAttribute &b) {
        const bool aFirst = a.name == defaultNamespace;
        const bool bFirst = b.name == defaultNamespace;
        if (aFirst != bFirst)
            return aFirst;
        return a.name < b.name;
    });
    for (const PendingAttribute &a : qAsConst(m_attributes))
        appendCanonicalXmlAttribute(m_out, a.name, a.value);
    m_out += QLatin1Char('>');
    m_attributes.clear();
    m_startTagOpen = false;
}
