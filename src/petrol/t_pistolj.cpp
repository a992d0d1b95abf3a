#include "core/systemclock.h"
#include "petrol/t_loger.h"
#include "pos/catalogue/itemmodel.h"
#include "pos/documents/document.h"
#include "pos/documents/documentitem.h"
#include "pos/documents/documentitemmodel.h"
#include "pos/documents/orderdocumentmodel.h"
#include "pos/engine/poscore.h"

#include <QDebug>

namespace {
constexpr int kFuelDocumentType = 11;
}

// The document is made whole before its one save (type, line, status "ok", number), so a
// failed save leaves nothing half made behind: the caller asks for the record again.
T_Pistolj::Outcome T_Pistolj::UpisiTocenje()
{
    if (current.documentId != 0)
        return Written;
    current.nozzleId = id;
    current.end = SystemClock::now();
    current.start = current.end;
    current.recordX = 0;
    current.itemId = itemId;

    const auto *item = static_cast<const Item *>(ItemModel::instance()->map.value(itemId));
    if (!item) {
        qCritical().noquote() << name + QStringLiteral(" Nije pronadjeno gorivo ") + QString::number(itemId);
        return NoItem;
    }
    qInfo().noquote() << name + QStringLiteral(" Tocenje ") + QString::number(current.quantity, 'g', 6) << item->name();
    qDebug().noquote() << name + QStringLiteral(" Total ") + QString::number(current.total, 'g', 6);

    auto *line = new DocumentItem;
    line->setItemId(itemId);
    line->setDescription((display ? display->name : QString()) + QStringLiteral(" P") + QString::number(address)
                         + QStringLiteral(" - ") + item->name());
    line->setQuantity(current.quantity);

    auto *document = new Document;
    document->init();
    document->setTypeId(kFuelDocumentType);
    document->setDescription(name + QStringLiteral(" - ") + item->name());
    document->documentItemModel->add(line, false);
    document->setStatus(QStringLiteral("ok"));
    if (!document->generateDocumentNumber() || !document->dbSave()) {
        qCritical().noquote() << name + QStringLiteral(" Dokument tocenja nije sacuvan");
        delete document;
        return NotSaved;
    }

    current.documentId = document->id();
    current.price = line->price();
    if (display)
        display->last = current;

    // Without an engine the saved document is listed when the next one starts.
    if (PosCore *core = PosCore::instance()) {
        core->fuelDocumentModel()->add(document, false);
    } else {
        qWarning().noquote() << name + QStringLiteral(" Nema POS modula, dokument %1 sacuvan").arg(document->id());
        delete document;
    }
    return Written;
}
