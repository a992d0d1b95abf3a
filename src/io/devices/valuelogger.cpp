#include "io/devices/valuelogger.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "db/sqlquery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>
#include <QThread>

namespace {
QSqlDatabase connection()
{
    return Baza::instance()->threadConnection();
}

/// A worker thread gets its own connection for the length of one write and gives it back
/// afterwards; the main thread keeps its connection.
class WorkerConnection
{
public:
    explicit WorkerConnection(const QObject *owner)
        : m_worker(QCoreApplication::instance() && owner->thread() != QCoreApplication::instance()->thread())
    {
        if (m_worker)
            Baza::instance()->openThreadConnection();
    }
    ~WorkerConnection()
    {
        if (m_worker)
            Baza::instance()->closeThreadConnection();
    }

private:
    bool m_worker;
};
} // namespace

ValueLogger::ValueLogger(QString name, QVariant defaultValue, bool logChanges)
    : Object(nullptr)
    , m_logChanges(logChanges)
{
    if (name.isEmpty())
        return;
    setName(name);
    if (!m_value.isValid())
        setValue(defaultValue);
}

int ValueLogger::registerName(const QString &name) const
{
    SqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT id FROM variable WHERE name = :pName"));
    query.bindValue(QStringLiteral(":pName"), name);
    if (!query.exec()) {
        qCritical() << query.lastError().text();
        return 0;
    }
    if (query.next())
        return query.value(0).toInt();
    qDebug() << "Variabla " << name << " nije pronadjena, unosim zapis";
    SqlQuery insert(connection());
    insert.prepare(QStringLiteral("INSERT INTO variable (name) VALUES (:pName)"));
    insert.bindValue(QStringLiteral(":pName"), name);
    if (!insert.exec()) {
        qCritical() << insert.lastError().text();
        return 0;
    }
    return insert.lastInsertId().toInt();
}

void ValueLogger::setName(QString name)
{
    if (name == m_name)
        return;
    const int id = registerName(name);
    m_variableId = id;
    if (!id) {
        qCritical() << objectName() << "Greska registrovanja variable " << name;
        return;
    }
    m_name = name;
    emit nameChanged(name);
    loadValue(QVariant());
}

void ValueLogger::loadValue(QVariant defaultValue)
{
    SqlQuery query(connection());
    query.prepare(QStringLiteral("SELECT id, `value` from `variable_record` where variable_id = :pVariableId "
                                 "ORDER BY id DESC limit 1"));
    query.bindValue(QStringLiteral(":pVariableId"), m_variableId);
    if (!query.exec()) {
        m_value = defaultValue;
        qCritical() << "Variabla " << m_name << " Greska ucitavanja prethodne vrijednosti "
                    << query.lastError().text();
        return;
    }
    if (!query.next()) {
        m_value = defaultValue;
        qWarning() << "Variabla " << m_name << "Nije pronadjena prethnodna vrijenost u bazi";
        return;
    }
    m_recordId = query.value(0).toInt();
    m_value = query.value(1);
    qDebug() << "Variabla " << m_name << " Ucitana prethodna vrijednost " << m_value;
}

void ValueLogger::setValue(QVariant value)
{
    WorkerConnection scope(this);
    if (value == m_value) {
        updateRecord();
        return;
    }
    m_value = value;
    emit valueChanged(value);
    if (m_logChanges || m_recordId == 0)
        insertRecord();
    else
        updateRecord();
}

void ValueLogger::setIntValue(int value)
{
    WorkerConnection scope(this);
    if (m_value.toInt() == value) {
        updateRecord();
        return;
    }
    m_value = value;
    emit valueChanged(m_value);
    insertRecord();
}

void ValueLogger::insertRecord()
{
    if (!m_variableId) {
        qCritical() << objectName() << "Varijabla nije pravilno postavljena";
        return;
    }
    SqlQuery query(connection());
    query.prepare(QStringLiteral("INSERT INTO variable_record (variable_id, record_date, `value`)  "
                                 "Values( :pVarId, :pDate, :pValue)"));
    query.bindValue(QStringLiteral(":pVarId"), m_variableId);
    query.bindValue(QStringLiteral(":pDate"), SystemClock::now());
    query.bindValue(QStringLiteral(":pValue"), m_value);
    if (!query.exec()) {
        qCritical() << "Greška unosa variable " << m_name << query.lastError().text();
        return;
    }
    m_recordId = query.lastInsertId().toInt();
}

// Without a record there is no row to refresh.
void ValueLogger::updateRecord()
{
    if (!m_recordId)
        return;
    SqlQuery query(connection());
    query.prepare(QStringLiteral("UPDATE variable_record SET record_date = :pDate, `value` = :pValue WHERE id = :pId"));
    query.bindValue(QStringLiteral(":pDate"), SystemClock::now());
    query.bindValue(QStringLiteral(":pValue"), m_value);
    query.bindValue(QStringLiteral(":pId"), m_recordId);
    if (!query.exec())
        qCritical() << "Greška ažuriranja varijable " << m_name << query.lastError().text();
}
