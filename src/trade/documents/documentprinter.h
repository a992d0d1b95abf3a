#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class Document;

/// What prints a whole document as a ticket (the e-fiscal receipt with its codes on a
/// thermal printer). Not a QObject: a printer object derives from QObject and from this
/// interface, declares it with Q_INTERFACES, and is then found by the POS engine under the
/// interface's name. Lives with its printer object.
class DocumentPrinter
{
public:
    DocumentPrinter();
    virtual ~DocumentPrinter();

    /// Prints `document` as a ticket. With `force` false the printer may first show the
    /// ticket for confirmation; the engine always passes true.
    virtual void printDocument(Document *document, bool force) = 0;

    /// Printers by name. Nothing fills or reads it; kept for the screens that will.
    static QMap<QString, DocumentPrinter *> printers;
};

#define DocumentPrinter_iid "holmvard.DocumentPrinter"
Q_DECLARE_INTERFACE(DocumentPrinter, DocumentPrinter_iid)
