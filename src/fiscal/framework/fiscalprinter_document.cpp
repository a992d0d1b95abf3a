// Fiscalising a sales document through the printer.
#include "fiscal/framework/fiscalprinter.h"

void FiscalPrinter::fiscalize(Document *)
{
    setLastError(QStringLiteral("Fiskalizacija dokumenta nije dostupna"));
}
