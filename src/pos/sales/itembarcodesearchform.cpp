#include "itembarcodesearchform.h"

#include "gui/decimalnumberdelegate.h"
#include "gui/filterlineedit.h"
#include "gui/sortfilterproxymodel.h"
#include "trade/catalogue/itembarcodemodel.h"

#include <QHeaderView>
#include <QTableView>

ItemBarcodeSearchForm::ItemBarcodeSearchForm(QWidget *parent)
    : CatalogFilterDialog(new QTableView, parent)
{
    setObjectName(QStringLiteral("ItemBarcodeSearchForm"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(683, 799);
    tableView->setFocusPolicy(Qt::NoFocus);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->verticalHeader()->setMinimumSectionSize(60);
    tableView->verticalHeader()->setDefaultSectionSize(60);

    proxy->setSourceModel(ItemBarcodeModel::instance());
    proxy->columnGroups = { { 1 }, { 2 }, { 3 } };
    proxy->filterColumns = { 1 };
    tableView->setModel(proxy);
    tableView->setSortingEnabled(true);
    tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    auto *price = new DecimalNumberDelegate(this);
    price->setDecimalPlaces(2);
    tableView->setItemDelegateForColumn(2, price);
    QMetaObject::connectSlotsByName(this);
}

void ItemBarcodeSearchForm::on_lineEdit_textChanged(const QString &text)
{
    applyFilter(text, 0);
}
