#include "petrol/fueldocument.h"

#include "pos/catalogue/item.h"
#include "pos/documents/document.h"
#include "pos/documents/documentitem.h"
#include "pos/documents/documentitemmodel.h"
#include "pos/documents/orderdocumentmodel.h"
#include "pos/engine/poscore.h"

#include <QDebug>

// The document is made whole before its one save (type, line, status "ok", number), so a
// failed save leaves nothing half made behind.
bool FuelDocument::write(const Item &item, double quantity, const QString &description, const QString &lineDescription,
                         const QString &source, Written *written)
{
    auto *line = new DocumentItem;
    line->setItemId(item.id());
    if (!lineDescription.isEmpty())
        line->setDescription(lineDescription);
    line->setQuantity(quantity);

    auto *document = new Document;
    document->init();
    document->setTypeId(kType);
    document->setDescription(description);
    document->documentItemModel->add(line, false);
    document->setStatus(QStringLiteral("ok"));
    if (!document->generateDocumentNumber() || !document->dbSave()) {
        qCritical().noquote() << source + QStringLiteral(" Dokument tocenja nije sacuvan");
        delete document;
        return false;
    }
    if (written) {
        written->id = document->id();
        written->price = line->price();
    }
    if (PosCore *core = PosCore::instance()) {
        core->fuelDocumentModel()->add(document, false);
    } else {
        qWarning().noquote() << source + QStringLiteral(" Nema POS modula, dokument %1 sacuvan").arg(document->id());
        delete document;
    }
    return true;
}
