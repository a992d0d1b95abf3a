#include "jsonselector.h"
#include "ui_jsonselector.h"

#include "gui/datetimeproxymodel.h"
#include "gui/jsonarraytablemodel.h"

#include <QDebug>
#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace {
// The tables offered here carry the note in their sixth column.
const int filterColumn = 5;
} // namespace

JSONSelector::JSONSelector(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::JSONSelector)
{
    ui->setupUi(this);
    // Kept a window of its own also when it has a parent: a bare stay-on-top flag would
    // make it a child widget drawn inside the parent.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
}

JSONSelector::~JSONSelector()
{
    delete ui;
}

void JSONSelector::setModel(JSONArrayTableModel *model)
{
    m_model = model;
    // The server's moments come as UTC or offset text: shown as local time.
    m_proxy = new DateTimeProxyModel(this);
    m_proxy->setSourceModel(model);
    ui->tableView->setModel(m_proxy);
    ui->tableView->horizontalHeader()->setMaximumSectionSize(1000);
    connect(ui->filter, &FilterLineEdit::filterChanged, this, &JSONSelector::filterChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &JSONSelector::resizeToContents);
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JSONSelector::updateSummary);
}

QAbstractItemView::SelectionMode JSONSelector::selectionMode() const
{
    return ui->tableView->selectionMode();
}

void JSONSelector::setSelectionMode(QAbstractItemView::SelectionMode selectionMode)
{
    if (ui->tableView->selectionMode() == selectionMode)
        return;
    ui->tableView->setSelectionMode(selectionMode);
    emit selectionModeChanged(selectionMode);
}

void JSONSelector::filterChanged()
{
    if (!m_proxy)
        return;
    m_proxy->setFilterKeyColumn(filterColumn);
    m_proxy->setFilterRegExp(
        QRegExp(ui->filter->text(), ui->filter->caseSensitivity(), ui->filter->patternSyntax()));
    resizeToContents();
}

void JSONSelector::resizeToContents()
{
    ui->tableView->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    ui->tableView->setTextElideMode(Qt::ElideMiddle);
    ui->tableView->resizeRowsToContents();
}

void JSONSelector::updateSummary()
{
    // The callers put the amount to add up in the last column.
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows(m_proxy->columnCount() - 1);
    double sum = 0.0;
    for (const QModelIndex &index : rows) {
        qDebug() << "Selected indexes " << index;
        const QVariant value = index.data();
        bool ok = false;
        const double amount = value.toDouble(&ok);
        if (!ok) {
            qDebug() << "Error converting " << value;
            ui->summary->clear();
            return;
        }
        sum += amount;
        qDebug() << "End selection";
    }
    ui->summary->setText(QStringLiteral("Ukupno odabrano: ") + QString::number(sum, 'f', 2));
}

void JSONSelector::on_buttonBox_accepted()
{
    QItemSelectionModel *selection = ui->tableView->selectionModel();
    if (m_proxy && selection) {
        for (const QModelIndex &index : selection->selectedRows(0)) {
            const QModelIndex source = m_proxy->mapToSource(index);
            if (source.isValid())
                selected.append(m_model->at(source.row()));
        }
    }
    if (!selected.isEmpty()) {
        accept();
        return;
    }
    qCritical() << "Odaberite jedan zapis";
}

void JSONSelector::on_buttonBox_rejected()
{
    reject();
}
