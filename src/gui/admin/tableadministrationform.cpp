#include "gui/admin/tableadministrationform.h"
#include "ui_tableadministrationform.h"

#include "db/baza.h"
#include "gui/admin/adminsql.h"

#include <QDebug>
#include <QSqlRelationalTableModel>

TableAdministrationForm::TableAdministrationForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TableAdministrationForm)
{
    ui->setupUi(this);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 2);
    connect(ui->recordSelectForm, &RecordSelectForm::currentRowChanged, ui->recordEditForm,
            &RecordEditForm::setCurrentRow);
    connect(ui->recordSelectForm, &RecordSelectForm::currentRowChanged, this,
            &TableAdministrationForm::currentRowChanged);
}

TableAdministrationForm::~TableAdministrationForm()
{
    delete ui;
}

void TableAdministrationForm::setTableName(QString tableName)
{
    if (tableName != m_tableName) {
        m_tableName = tableName;
        m_model = Baza::instance()->relationalTableModel(tableName);
        ui->recordSelectForm->setModel(m_model);
        ui->recordEditForm->setModel(m_model);
        // Pages are taken out by page, not by position, so the order of the tests does
        // not matter; a page taken out is kept, not destroyed.
        QTabWidget *tabs = ui->tabWidget;
        if (!AdminSql::hasCompanion(tableName, QStringLiteral("_translation")))
            tabs->removeTab(tabs->indexOf(ui->tab));
        if (!AdminSql::hasCompanion(tableName, QStringLiteral("_history")))
            tabs->removeTab(tabs->indexOf(ui->historyTab));
        if (AdminSql::hasCompanion(tableName, QStringLiteral("_graph")))
            ui->tableGraphAdministrationForm->setTableName(tableName);
        else
            tabs->removeTab(tabs->indexOf(ui->graphTab));
        if (AdminSql::hasCompanion(tableName, QStringLiteral("_property")))
            ui->recordPropertiesAdministrationForm->setTableName(tableName);
        else
            tabs->removeTab(tabs->indexOf(ui->propertyTab));
        m_model->select();
        emit tableNameChanged(tableName);
    }
    ui->retranslateUi(this);
}

void TableAdministrationForm::currentRowChanged(const QModelIndex &index)
{
    QString id;
    if (index.isValid() && m_model)
        id = m_model->index(index.row(), m_model->fieldIndex(QStringLiteral("id"))).data(Qt::DisplayRole).toString();
    ui->recordPropertiesAdministrationForm->setRecordId(id);
}

void TableAdministrationForm::detectHistoryTable()
{
    const QString history = m_tableName + QStringLiteral("_history");
    const bool exists = AdminSql::hasCompanion(m_tableName, QStringLiteral("_history"));
    ui->tabWidget->setTabEnabled(ui->tabWidget->indexOf(ui->historyTab), exists);
    if (exists)
        qDebug() << tr("%1: Detected history table %2").arg(objectName(), history);
}

void TableAdministrationForm::detectGraphTable()
{
}
