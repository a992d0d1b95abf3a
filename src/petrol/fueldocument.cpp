#include "petrol/fueldocument.h"

#include "pos/engine/poscore.h"
#include "trade/catalogue/item.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/orderdocumentmodel.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>

namespace {
// Whether the missing store has been reported since a store was last found.
bool s_missingStoreReported = false;
} // namespace

int FuelDocument::storeId(const QString &source)
{
    PosCore *core = PosCore::instance();
    const int store = core ? core->storeId() : 0;
    if (store > 0 && SubjectModel::instance()->map.contains(store)) {
        s_missingStoreReported = false;
        return store;
    }
    if (!s_missingStoreReported) {
        s_missingStoreReported = true;
        qCritical().noquote() << source
                + (core ? QStringLiteral(" Magacin %1 POS modula (storeId) nije pronadjen, dokumenti tocenja se cuvaju "
                                         "bez broja")
                              .arg(store)
                        : QStringLiteral(" Nema POS modula ni njegovog magacina (storeId), dokumenti tocenja se cuvaju "
                                         "bez broja"));
    }
    return 0;
}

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
    // Numbered in the store's series, as a sale is; without a store a fuelling is still
    // kept, unnumbered, rather than asked for again and again.
    const int store = storeId(source);
    if (store)
        document->setSupplierId(store);
    document->setStatus(QStringLiteral("ok"));
    if ((store && !document->generateDocumentNumber()) || !document->dbSave()) {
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
