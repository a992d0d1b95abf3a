/*
 * Reads and writes single rows with SQL built from a table name and the fields held. `m_id`
 * decides how `save` works: loading sets it from the "id" column, an insert runs while it is 0 and
 * sets it to the new key, and otherwise the row is updated. The values live in the QSqlRecord
 * base, where "id" is an ordinary field too, so the id is held twice and `setField` changes only
 * the field.
 */
#include "db/sqlrecord.h"

#include "db/baza.h"
#include "db/sqlquery.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlTableModel>

QSqlDriver *driver()
{
    return Baza::instance()->threadConnection().driver();
}

SqlRecord::SqlRecord(const QString &table)
    : m_table(table)
{
}

SqlRecord::SqlRecord(const QString &table, int id)
    : m_table(table)
{
    load(id);
}

SqlRecord::SqlRecord(const QSqlTableModel &model)
    : m_table(model.tableName())
{
    const QSqlRecord columns = model.record();
    for (int i = 0; i < columns.count(); ++i) {
        QSqlField field = columns.field(i);
        // Keeps name and type but drops the value; `m_id` stays 0, so the first `save` inserts.
        field.clear();
        append(field);
    }
}

bool SqlRecord::load(int id)
{
    SqlQuery query{QSqlDatabase()};
    if (query.exec(QStringLiteral("select * from %1 where id = %2").arg(m_table).arg(id)) && query.next()) {
        load(query.record());
        return true;
    }
    // Back at 0, the next `save` inserts instead of updating the row loaded before.
    m_id = 0;
    qWarning() << "Unable to load record " << m_table << id << query.lastError().text();
    return false;
}

void SqlRecord::load(const QSqlRecord &record)
{
    // Assigns only the base part, so the table and the condition stay; a record without "id"
    // leaves the earlier `m_id` in force.
    QSqlRecord::operator=(record);
    if (contains(QStringLiteral("id")))
        m_id = value(QStringLiteral("id")).toInt();
}

bool SqlRecord::loadFirst()
{
    return false;
}

bool SqlRecord::setField(const QString &name, const QVariant &value)
{
    // QSqlRecord::setValue ignores a name the record lacks, so the field must exist first.
    if (!contains(name))
        append(QSqlField(name, QVariant::Invalid));
    QSqlRecord::setValue(name, value);
    return true;
}

bool SqlRecord::save()
{
    return m_id == 0 ? insertRow() : updateRow();
}

bool SqlRecord::updateRow()
{
    QSqlTableModel model(nullptr, QSqlDatabase());
    model.setTable(m_table);
    model.setEditStrategy(QSqlTableModel::OnManualSubmit);
    // Narrows the model to the row with this id, so that row 0 below is the one to change; nothing
    // is written before submitAll.
    model.setFilter(QStringLiteral("id=%1").arg(m_id));
    model.select();
    if (!model.setRecord(0, *this))
        qCritical() << m_table << "unable to set record" << static_cast<const QSqlRecord &>(*this);
    const bool saved = model.submitAll();
    if (!saved)
        qCritical() << "unable to save record " << m_table << model.lastError().text();
    return saved;
}

bool SqlRecord::insertRow()
{
    SqlQuery query{QSqlDatabase()};
    const QSqlDriver *sql = query.driver();
    QStringList names;
    QStringList placeholders;
    // Names, placeholders and the values bound below follow the same field order: fields a and b
    // give two names, "?, ?" and two values.
    for (int i = 0; i < count(); ++i) {
        names << sql->escapeIdentifier(fieldName(i), QSqlDriver::FieldName);
        placeholders << QStringLiteral("?");
    }
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
                      .arg(sql->escapeIdentifier(m_table, QSqlDriver::TableName), names.join(QLatin1String(", ")),
                           placeholders.join(QLatin1String(", "))));
    for (int i = 0; i < count(); ++i)
        query.addBindValue(value(i));
    if (!query.exec()) {
        qCritical() << "unable to save record " << m_table << query.lastError().text();
        return false;
    }

    QVariant newId = query.lastInsertId();
    // For PostgreSQL the new id is read from the table's sequence, "items_id_seq" for a table
    // "items".
    if (Baza::instance()->threadConnection().driverName() == QLatin1String("QPSQL")) {
        SqlQuery current{QSqlDatabase()};
        const QString sequence = sql->escapeIdentifier(m_table + QStringLiteral("_id_seq"), QSqlDriver::FieldName);
        if (!current.exec(QStringLiteral("SELECT CURRVAL('%1')").arg(sequence)) || !current.next())
            return false;
        newId = current.value(0);
    }
    m_id = newId.toInt();
    // Puts the new id into the field as well, since `del` reads it there and not from `m_id`.
    setField(QStringLiteral("id"), m_id);
    return true;
}

bool SqlRecord::del()
{
    SqlQuery query{QSqlDatabase()};
    const QString table = query.driver()->escapeIdentifier(m_table, QSqlDriver::TableName);
    const int id = contains(QStringLiteral("id")) ? value(QStringLiteral("id")).toInt() : 0;
    return query.exec(QStringLiteral("DELETE FROM %1 WHERE id = %2").arg(table).arg(id));
}

SqlRecord &SqlRecord::where(const SqlWhere &condition)
{
    m_where = condition;
    return *this;
}
