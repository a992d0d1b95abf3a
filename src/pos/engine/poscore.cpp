#include "pos/engine/poscore.h"

#include "core/activemask.h"
#include "core/systemclock.h"

#include "pos/catalogue/collectiongraphmodel.h"
#include "pos/catalogue/collectionitemmodel.h"
#include "pos/catalogue/collectionmodel.h"
#include "pos/catalogue/itembarcodemodel.h"
#include "pos/catalogue/itemgraphmodel.h"
#include "pos/catalogue/itemimagemodel.h"
#include "pos/catalogue/itemmodel.h"
#include "pos/catalogue/taxmodel.h"
#include "pos/documents/document.h"
#include "pos/documents/documenttype.h"
#include "pos/documents/documenttypemodel.h"
#include "pos/partners/subject.h"
#include "pos/partners/subjectmodel.h"
#include "pos/users/shift.h"

#include <QDebug>

PosCore *PosCore::one = nullptr;

PosCore::PosCore(QObject *parent)
    : Object(parent)
    , DocumentFactory()
{
    if (!one)
        one = this;
    m_taxModel = TaxModel::instance();
    m_collectionModel = CollectionModel::instance();
    m_collectionGraphModel = new CollectionGraphModel(this);
    m_itemModel = ItemModel::instance();
    m_itemGraphModel = ItemGraphModel::instance();
    m_itemBarcodeModel = ItemBarcodeModel::instance();
    m_itemImageModel = ItemImageModel::instance();
    m_collectionItemModel = CollectionItemModel::instance();
}

PosCore::~PosCore()
{
    if (one == this)
        one = nullptr;
}

PosCore *PosCore::instance()
{
    return one;
}

void PosCore::load()
{
    m_collectionGraphModel->load();
    m_collectionModel->load();
    m_collectionModel->loadTree();
}

bool PosCore::insertSubject(Subject *subject)
{
    if (!subject->dbSave()) {
        qCritical() << objectName() << "Subjekat nije unesen u bazu " << *subject;
        return false;
    }
    SubjectModel::instance()->add(subject);
    return true;
}

void PosCore::setRequireStock(bool requireStock)
{
    if (m_requireStock == requireStock)
        return;
    m_requireStock = requireStock;
    emit requireStockChanged(requireStock);
}

void PosCore::initDocument(Document *document)
{
    DocumentTypeModel *types = DocumentTypeModel::instance();
    if (const auto *first = types->rowCount() > 0 ? static_cast<DocumentType *>(types->at(0)) : nullptr) {
        document->setType(first->type());
        document->setTypeId(first->id());
        document->setDescription(first->note());
    }
    document->setIssueDate(SystemClock::now());
    const Shift *shift = Shift::instance();
    document->setShiftId(shift ? shift->id() : 0);
    document->setStatus(QStringLiteral("open"));
    document->setActive(ActiveMask::text.toInt());
}
