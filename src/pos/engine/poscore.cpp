#include "pos/engine/poscore.h"

#include "pos/catalogue/collectiongraphmodel.h"
#include "pos/catalogue/collectionitemmodel.h"
#include "pos/catalogue/collectionmodel.h"
#include "pos/catalogue/itembarcodemodel.h"
#include "pos/catalogue/itemgraphmodel.h"
#include "pos/catalogue/itemimagemodel.h"
#include "pos/catalogue/itemmodel.h"
#include "pos/catalogue/taxmodel.h"
#include "pos/partners/subject.h"
#include "pos/partners/subjectmodel.h"

#include <QDebug>

PosCore *PosCore::one = nullptr;

PosCore::PosCore(QObject *parent)
    : Object(parent)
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
