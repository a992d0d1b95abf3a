#pragma once

#include <QDomDocument>

class QTextStream;

/// The DOM document signed requests to the tax service are built on, with the canonical
/// serialisation their XML signatures digest and sign. For the documents built here
/// (unprefixed names, default namespaces declared as "xmlns" attributes where they change)
/// the output is the exclusive canonical form without comments, byte for byte.
class DomDocument : public QDomDocument
{
public:
    DomDocument();

    /// The canonical text of `node` and of each sibling after it, UTF-8.
    QByteArray canonized(QDomNode &node);
    /// Writes the canonical text of `node` and its subtree.
    void canonize(QDomNode &node, QTextStream &out);
};
