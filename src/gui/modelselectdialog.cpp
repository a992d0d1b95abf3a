#include "modelselectdialog.h"
#include "ui_modelselectdialog.h"

#include <QDebug>
#include <QPushButton>

namespace {
const char indexProperty[] = "index";
} // namespace

ModelSelectDialog::ModelSelectDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ModelSelectDialog)
{
    ui->setupUi(this);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Potvrdi"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Odustani"));
    ui->buttonBox->button(QDialogButtonBox::Reset)->setText(QStringLiteral("Poništi izbor"));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ModelSelectDialog::onAccept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ModelSelectDialog::onReject);
}

ModelSelectDialog::~ModelSelectDialog()
{
    delete ui;
}

void ModelSelectDialog::setModel(QAbstractItemModel *model, int column)
{
    ui->listView->clearSelection();
    ui->listView->setModel(model);
    ui->listView->setModelColumn(column);
    ui->listView->clearSelection();
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ModelSelectDialog::activated);
    // A double click or Enter on an item works like OK.
    connect(ui->listView, &QAbstractItemView::activated, ui->buttonBox, &QDialogButtonBox::accepted);
    ui->listView->clearSelection();
}

void ModelSelectDialog::activated(QModelIndex index)
{
    qDebug() << objectName() << "User selected " << index.data().toString();
}

void ModelSelectDialog::onAccept()
{
    QItemSelectionModel *selection = ui->listView->selectionModel();
    if (!selection)
        return;
    const QModelIndexList indexes = selection->selectedIndexes();
    qDebug() << "ModelSelectDialog:: Selected indexes " << indexes;
    // A list of a model with several columns selects single cells, never whole rows.
    const QModelIndexList rows = selection->selectedRows(0);
    QModelIndex chosen;
    if (!rows.isEmpty())
        chosen = rows.first();
    else if (!indexes.isEmpty())
        chosen = indexes.first();
    if (!chosen.isValid())
        return;
    qDebug() << objectName() << "User confirmed " << chosen.data().toString() << chosen;
    const QVariant index = QVariant::fromValue(chosen);
    ui->listView->model()->setProperty(indexProperty, index);
    setProperty(indexProperty, index);
    accept();
}

void ModelSelectDialog::onReset()
{
    qDebug() << "ModelSelectDialog:: Reset ";
    setProperty(indexProperty, QVariant::fromValue(QModelIndex()));
    accept();
}

void ModelSelectDialog::onReject()
{
    qDebug() << "ModelSelectDialog:: Rejected ";
    reject();
}
