/*
 * Offers the shared ItemStockModel instance as a filterable table: the proxy sits between model
 * and view, and typing in the search line filters the rows on column 1.
 */
#include "itemstocksearchform.h"

#include "gui/filterlineedit.h"
#include "gui/sortfilterproxymodel.h"
#include "gui/tableview.h"
#include "trade/partners/itemstockmodel.h"

#include <QHeaderView>

ItemStockSearchForm::ItemStockSearchForm(QWidget *parent)
    : CatalogFilterDialog(new TableView, parent)
{
    setObjectName(QStringLiteral("ItemStockSearchForm"));
    setWindowTitle(QStringLiteral("Pretraga zaliha"));
    resize(755, 656);
    tableView->verticalHeader()->setMinimumSectionSize(60);

    proxy->setSourceModel(ItemStockModel::instance());
    proxy->columnGroups = { { 0 }, { 1 }, { 2, 3 }, { 4, 5, 6, 7, 8 }, { 9 }, { 10 } };
    proxy->filterColumns = { 1 };
    tableView->setModel(proxy);
    tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Ties on_lineEdit_textChanged to a child object named lineEdit; renaming either one alone
    // cuts the filter off.
    QMetaObject::connectSlotsByName(this);
}

void ItemStockSearchForm::on_lineEdit_textChanged(const QString &text)
{
    applyFilter(text, 1);
}
