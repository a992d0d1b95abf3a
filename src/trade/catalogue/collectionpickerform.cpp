#include "trade/catalogue/collectionpickerform.h"

#include "trade/catalogue/collection.h"
#include "trade/catalogue/collectionlinks.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/itemmodel.h"
#include "ui_collectionpickerform.h"

#include <QItemSelectionModel>

CollectionPickerForm::CollectionPickerForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_CollectionPickerForm)
{
    qRegisterMetaType<Item *>("Item*");
    ui->setupUi(this);
    resetModel();
    for (int column = 1; column <= 4; ++column)
        ui->treeView->setColumnHidden(column, true);
    m_items = new ItemModel();
    ui->listView->setModel(m_items);
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CollectionPickerForm::selectItem);
    connect(ui->listView, &QListView::clicked, this, &CollectionPickerForm::selectItem);
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 2000);
}

CollectionPickerForm::~CollectionPickerForm()
{
    delete ui;
    delete m_items;
}

void CollectionPickerForm::resetModel()
{
    const CollectionLinks *engine = CollectionLinks::one;
    if (!engine) {
        qWarning() << "CollectionPickerForm" << "Nema POS jezgra: grupe artikala nisu dostupne";
        return;
    }
    ui->treeView->setModel(engine->collectionModel());
    // A tree that gets its model only now has a new selection model to follow.
    connect(ui->treeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CollectionPickerForm::selectCollection, Qt::UniqueConnection);
    // A later reset keeps the list on the items model, emptied, instead of leaving it
    // without a model that choosing a collection still fills.
    if (m_items) {
        m_items->setMap({});
        m_remembered = nullptr;
        ui->listView->reset();
    }
}

void CollectionPickerForm::selectCollection(const QModelIndex &index)
{
    if (!index.isValid() || !index.internalPointer())
        return;
    const auto *collection = static_cast<Collection *>(index.internalPointer());
    qDebug() << "collection selected" << *collection;
    QMap<int, Record *> shown;
    for (Item *item : collection->itemList) {
        if (item->statusId() == 1)
            shown.insert(item->id(), item);
    }
    m_items->setMap(shown);
    // What was remembered may be gone: a first tap after the refill must emit once.
    m_remembered = nullptr;
    ui->listView->reset();
}

void CollectionPickerForm::selectItem(const QModelIndex &index)
{
    Item *item = m_items->at(index.row());
    if (item && item == m_remembered)
        emit itemSelected(item);
    m_remembered = item;
}
