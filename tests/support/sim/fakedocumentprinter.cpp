#include "fakedocumentprinter.h"

#include "trade/documents/document.h"

FakeDocumentPrinter::FakeDocumentPrinter(QObject *parent)
    : Object(parent)
{
}

void FakeDocumentPrinter::printDocument(Document *document, bool force)
{
    if (!document)
        return;
    printed << Printed { document->id(), document->fiscalId(), force };
}
