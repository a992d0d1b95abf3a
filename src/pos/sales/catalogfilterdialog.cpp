#include "catalogfilterdialog.h"

#include "gui/filterlineedit.h"
#include "gui/sortfilterproxymodel.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

CatalogFilterDialog::CatalogFilterDialog(QTableView *table, QWidget *parent)
    : QDialog(parent)
    , tableView(table)
{
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    lineEdit = new FilterLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    toolButton = new QToolButton(this);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setText(QStringLiteral("..."));
    row->addWidget(lineEdit);
    row->addWidget(toolButton);
    layout->addLayout(row);
    tableView->setParent(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    layout->addWidget(tableView);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    proxy = new SortFilterProxyModel(this);
}

void CatalogFilterDialog::applyFilter(const QString &text, int keyColumn)
{
    qDebug() << "Filter " << text;
    proxy->setFilterKeyColumn(keyColumn);
    proxy->setFilterCaseSensitivity(Qt::CaseSensitive);
    proxy->setFilterFixedString(text);
}
