#pragma once

#include <QLatin1String>
#include <QString>
#include <QVarLengthArray>

/// Writes XML straight in the exclusive canonical form (without comments) that request
/// signatures digest, for documents built from code: unprefixed names, a default namespace
/// given as an "xmlns" attribute where it changes. Attributes may be given in any order; the
/// start tag is written with "xmlns" first and the rest in code-unit order of their names,
/// and every element gets its end tag. Element and attribute names are ASCII literals that
/// outlive the writer. Not thread-safe; one document per writer.
class CanonicalXmlWriter
{
public:
    /// Opens `tag` inside the innermost open element; its attributes follow.
    void startElement(QLatin1String tag);
    /// An attribute of the element opened last, before any of its content.
    void attribute(QLatin1String name, const QString &value);
    /// Character data inside the innermost open element.
    void characters(const QString &text);
    /// Closes the innermost open element.
    void endElement();
    /// The text written so far with every element still open closed.
    QString closedText() const;
    /// The text written so far.
    const QString &text() const { return m_out; }
    void clear();
    /// Room for `size` characters of text, so a long document is not copied as it grows.
    void reserve(int size) { m_out.reserve(size); }

    /// Appends `text` escaped as canonical XML escapes character data (`attribute` false)
    /// or an attribute value; runs that need no escape go in whole. Characters XML 1.0
    /// cannot carry (see `xmlText`) are left out.
    static void appendEscaped(QString &out, const QString &text, bool attribute);
    /// `text` without the characters XML 1.0 cannot carry at all: controls other than tab,
    /// line feed and carriage return (a scanner's stray byte, a pasted text), U+FFFE, U+FFFF
    /// and lone surrogates. What the writer writes of a text; a value signed apart from
    /// the request (the issuer-code line) goes through this first so the two agree.
    static QString xmlText(const QString &text);
    /// Appends ` name="value"` with the value escaped.
    static void appendAttribute(QString &out, const QString &name, const QString &value);

private:
    struct PendingAttribute
    {
        QLatin1String name;
        QString value;
    };
    void closeStartTag();

    QString m_out;
    QVarLengthArray<QLatin1String, 8> m_open;
    QVarLengthArray<PendingAttribute, 20> m_attributes;
    bool m_startTagOpen = false;
};
