#include "gui/admin/recordpropertiesadministrationform.h"
#include "ui_recordpropertiesadministrationform.h"

#include "gui/admin/adminsql.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

namespace {
const QString kSuffix = QStringLiteral("_property");
}

RecordPropertiesAdministrationForm::RecordPropertiesAdministrationForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RecordPropertiesAdministrationForm)
{
    ui->setupUi(this);
}

RecordPropertiesAdministrationForm::~RecordPropertiesAdministrationForm()
{
    delete ui;
}

void RecordPropertiesAdministrationForm::setTableName(QString tableName)
{
    qWarning() << "set tbl" << tableName;
    if (tableName == m_tableName)
        return;
    if (!AdminSql::hasCompanion(tableName, kSuffix)) {
        setEnabled(false);
        qWarning() << tr("%1: table `%2` not found").arg(objectName(), tableName + kSuffix);
        return;
    }
    m_tableName = tableName;
    setEnabled(true);
    QSqlTableModel *previous = m_model;
    m_model = new QSqlTableModel(this, QSqlDatabase::database());
    m_model->setTable(tableName + kSuffix);
    ui->table->setModel(m_model);
    delete previous;
    setTableHeader();
    setRecordId(QString());
    emit tableNameChanged(tableName);
}

void RecordPropertiesAdministrationForm::setTableHeader()
{
    if (!m_model)
        return;
    for (int column = 0; column < m_model->columnCount(); ++column)
        ui->table->setColumnHidden(column, true);
    for (const char *shown : { "id", "name", "value" }) {
        const int column = m_model->fieldIndex(QLatin1String(shown));
        if (column >= 0)
            ui->table->setColumnHidden(column, false);
    }
    ui->table->horizontalHeader()->setStretchLastSection(true);
}

void RecordPropertiesAdministrationForm::setRecordId(QString recordId)
{
    if (m_tableName.isEmpty() || recordId == m_recordId)
        return;
    m_recordId = recordId;
    m_model->setFilter(AdminSql::quoted(m_tableName + QStringLiteral("_id")) + QStringLiteral(" = ")
                       + AdminSql::literal(m_model->database(), recordId));
    m_model->select();
    emit recordIdChanged(recordId);
}

void RecordPropertiesAdministrationForm::warnQuery() const
{
    qWarning() << objectName() << m_model->query().lastQuery() << m_model->lastError().text();
}

void RecordPropertiesAdministrationForm::on_insert_clicked()
{
    if (!m_model)
        return;
    QSqlRecord record = m_model->record();
    const QString empty(QLatin1String("")); // a text, not NULL
    record.setValue(m_tableName + QStringLiteral("_id"), m_recordId.isNull() ? empty : m_recordId);
    record.setValue(QStringLiteral("id"), QVariant());
    record.setValue(QStringLiteral("name"), empty);
    record.setValue(QStringLiteral("value"), QStringLiteral("?"));
    if (!m_model->insertRecord(-1, record))
        warnQuery();
    if (!m_model->submitAll())
        warnQuery();
    if (!m_model->select())
        warnQuery();
}

void RecordPropertiesAdministrationForm::on_remove_clicked()
{
    const QModelIndex current = ui->table->currentIndex();
    if (!m_model || !current.isValid())
        return;
    m_model->removeRow(current.row());
    m_model->submitAll();
    // Qt keeps a blank row in place of a row deleted at once until the next selection.
    m_model->select();
}

void RecordPropertiesAdministrationForm::on_save_clicked()
{
    if (!m_model)
        return;
    m_model->submitAll();
    m_model->select();
}

void RecordPropertiesAdministrationForm::on_refresh_clicked()
{
    if (!m_model)
        return;
    m_model->revertAll();
    m_model->select();
}
