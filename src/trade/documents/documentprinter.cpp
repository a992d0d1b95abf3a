#include "trade/documents/documentprinter.h"

QMap<QString, DocumentPrinter *> DocumentPrinter::printers;

DocumentPrinter::DocumentPrinter() = default;

DocumentPrinter::~DocumentPrinter() = default;
