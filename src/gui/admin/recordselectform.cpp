#include "gui/admin/recordselectform.h"
#include "ui_recordselectform.h"

#include "db/baza.h"
#include "gui/admin/adminsql.h"
#include "gui/nullsqlrelationaldelegate.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QSqlRelationalTableModel>

RecordSelectForm::RecordSelectForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecordSelectForm)
{
    ui->setupUi(this);
    ui->table->setItemDelegate(new NullSqlRelationalDelegate(ui->table));
    m_filterField = QStringLiteral("name");
    connect(ui->filter, &QLineEdit::textChanged, this, &RecordSelectForm::setFilter);
    connect(ui->filter, &QLineEdit::returnPressed, ui->filter, &QLineEdit::selectAll);
    connect(this, &RecordSelectForm::tableNameChanged, ui->table, &QTableView::resizeColumnsToContents);
    connect(this, &RecordSelectForm::tableNameChanged, this, &RecordSelectForm::setTableHeader);
    connect(this, &RecordSelectForm::filterFieldChanged, this, &RecordSelectForm::setTableHeader);
}

RecordSelectForm::~RecordSelectForm()
{
    delete ui;
}

void RecordSelectForm::setModel(QSqlRelationalTableModel *model)
{
    disconnect(m_modelReset);
    m_model = model;
    ui->table->setModel(model);
    m_tableName = model ? model->tableName() : QString();
    if (!model)
        return;
    connect(ui->filter, &QLineEdit::textChanged, ui->table->selectionModel(), &QItemSelectionModel::clearSelection);
    connect(ui->table->selectionModel(), &QItemSelectionModel::currentChanged, this, &RecordSelectForm::setCurrentRow);
    // A new selection of the model drops the view's current cell without a word; forgetting
    // it here lets a click on the same cell report it again.
    m_modelReset = connect(model, &QAbstractItemModel::modelReset, this, [this] { m_currentRow = QModelIndex(); });
    setTableHeader();
}

void RecordSelectForm::setTableName(QString tableName)
{
    if (tableName == m_tableName)
        return;
    setModel(Baza::instance()->relationalTableModel(tableName));
    if (!m_model->select()) {
        qCritical() << objectName() << "Greska izbora tabele" << tableName;
        return;
    }
    m_tableName = tableName;
    emit tableNameChanged(tableName);
}

void RecordSelectForm::setTableHeader()
{
    if (m_model) {
        for (int column = 0; column < m_model->columnCount(); ++column)
            ui->table->setColumnHidden(column, true);
        for (const QString &shown : { QStringLiteral("id"), m_filterField }) {
            const int column = m_model->fieldIndex(shown);
            if (column >= 0)
                ui->table->setColumnHidden(column, false);
        }
    }
    ui->filter->clear();
}

void RecordSelectForm::setFilter(QString filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    if (m_model) {
        m_model->setFilter(AdminSql::quoted(m_model->tableName()) + QLatin1Char('.') + AdminSql::quoted(m_filterField)
                           + QStringLiteral(" LIKE ")
                           + AdminSql::literal(m_model->database(), QLatin1Char('%') + filter + QLatin1Char('%')));
    }
    emit filterChanged(filter);
}

void RecordSelectForm::setFilterField(QString filterField)
{
    if (filterField == m_filterField)
        return;
    m_filterField = filterField;
    emit filterFieldChanged(filterField);
}

void RecordSelectForm::setCurrentRow(const QModelIndex &currentRow)
{
    if (currentRow == m_currentRow)
        return;
    m_currentRow = currentRow;
    ui->table->setCurrentIndex(currentRow);
    emit currentRowChanged(currentRow);
}
