#include "pos/engine/documentprinter.h"

QMap<QString, DocumentPrinter *> DocumentPrinter::printers;

DocumentPrinter::DocumentPrinter() = default;

DocumentPrinter::~DocumentPrinter() = default;
