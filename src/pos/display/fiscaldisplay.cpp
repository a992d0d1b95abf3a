#include "pos/display/fiscaldisplay.h"

#include "io/port.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"

const QString FiscalDisplay::idleText = QStringLiteral("  www.kelvora.com");
// Selects the display's character table for code page 852 letters.
const QByteArray FiscalDisplay::fontSetup = QByteArrayLiteral("\x02\x05\x0B\x02\x06\x12");

FiscalDisplay::FiscalDisplay(QObject *parent)
    : TextDisplay(parent)
{
    // A display that was switched off or unplugged has forgotten its set-up and shows
    // garbage or nothing: every time the link comes up it is cleared, greeted and set up.
    connect(port(), &Port::connected, this, &FiscalDisplay::greet);
}

void FiscalDisplay::greet()
{
    clearDisplay();
    displayText(idleText, 1);
    initFont();
}

void FiscalDisplay::initFont()
{
    port()->write(fontSetup);
}

void FiscalDisplay::displayDocument(Document *document)
{
    clearDisplay();
    if (!document)
        return;
    QString first;
    QString second = QStringLiteral("Ukupno: ");
    DocumentItemModel *lines = document->documentItemModel;
    if (lines && lines->rowCount() > 0) {
        const DocumentItem *last = lines->at(lines->rowCount() - 1);
        first = last->description().left(textWidth());
        if (document->status() != QLatin1String("ok"))
            second = QString::number(last->price(), 'f', 2);
    }
    const QString total = QString::number(document->total(), 'f', 2);
    second.resize(qMax(0, textWidth() - total.size()), QLatin1Char(' '));
    second.append(total);
    displayText(first, 0);
    displayText(second, 1);
}
