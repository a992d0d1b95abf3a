#pragma once

#include "core/object.h"
#include "trade/documents/documentprinter.h"

#include <QList>

/// A document printer for tests: records the id of every document it was asked to print
/// and whether printing was forced. Register it at a path and set the engine's `printer`.
class FakeDocumentPrinter : public Object, public DocumentPrinter
{
    Q_OBJECT
    Q_INTERFACES(DocumentPrinter)

public:
    Q_INVOKABLE explicit FakeDocumentPrinter(QObject *parent = nullptr);

    struct Printed
    {
        int documentId = 0;
        int fiscalId = 0;
        bool force = false;
    };
    QList<Printed> printed;

    void printDocument(Document *document, bool force) override;
};
