#pragma once

#include "io/devices/textdisplay.h"

class Document;

/// The customer display of the sales screen: shows the last line of the sale in progress
/// and the running total, and greets with an idle text whenever its port comes up. The POS
/// engine calls `displayDocument` directly on the first configured display of this class.
/// GUI thread.
class FiscalDisplay : public TextDisplay
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit FiscalDisplay(QObject *parent = nullptr);

    /// Clears the display; then, for a document, shows its last line's description on the
    /// first line and, on the second, the total at the right edge after "Ukupno: " (or after
    /// the last line's price while the document is not completed).
    void displayDocument(Document *document);
    /// Sends the display's character-set set-up.
    void initFont();

    /// The greeting shown on the second line while nothing is being sold (17 characters).
    static const QString idleText;
    static const QByteArray fontSetup;

private:
    void greet();
};
