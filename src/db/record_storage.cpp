// Reading a row from its table and writing it back: insert, update and delete, the reads by
// id and by condition, and the watcher told when a record takes what it has written.
#include "db/record.h"

#include "db/baza.h"
#include "db/record_p.h"
#include "db/sqlquery.h"
#include "db/statementcache.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringBuilder>
#include <QVarLengthArray>

#include <memory>

using namespace RecordPrivate;

namespace RecordPrivate {

QSqlDatabase connection()
{
    return Baza::instance()->threadConnection();
}

} // namespace RecordPrivate

namespace {

bool debugEnabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

// The name a table goes by in the log lines of saved rows.
QString tableLabel(const QString &table)
{
    return Baza::trTableName(table);
}

// A debug line made whole is handed to the message handler as qDebug() hands over what was
// streamed into it, without the text stream a QDebug sets up for every line.
#define RECORD_DEBUG_LINE(line)                                                                                        \
    qt_message_output(QtDebugMsg,                                                                                      \
                      QMessageLogContext(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default"), line)

// The statement cache's key for writing `columns` of `table` on `db`: the connection's
// name first, as the cache forgets a connection's statements by it.
QString statementKey(const QSqlDatabase &db, QLatin1Char kind, const QString &table, const QStringList &columns)
{
    const QString connectionName = db.connectionName();
    int size = connectionName.size() + 2 + table.size();
    for (const QString &column : columns)
        size += column.size() + 1;
    QString key;
    key.reserve(size);
    key += connectionName;
    key += QLatin1Char('\n');
    key += kind;
    key += table;
    for (const QString &column : columns) {
        key += QLatin1Char('\n');
        key += column;
    }
    return key;
}

QString insertSql(const QSqlDriver *driver, const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList placeholders;
    for (const QString &column : columns) {
        // Quoted, as in updates: columns such as "change", "group", "key" and "signal"
        // are reserved words.
        names << driver->escapeIdentifier(column, QSqlDriver::FieldName);
        placeholders << QLatin1Char(':') + column;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES(%3)")
        .arg(driver->escapeIdentifier(table, QSqlDriver::TableName), names.join(QLatin1String(", ")),
             placeholders.join(QLatin1String(", ")));
}

// The value a column is written with. SQLite has no date-time type: the driver reports
// such columns as text and would write a local time without its offset, so date-times go
// in as offset text.
QVariant writtenValue(const QVariant &v, int columnType, bool sqlite)
{
    if (!sqlite || !v.isValid())
        return v;
    const bool dateTimeValue = v.userType() == QMetaType::QDateTime;
    if (!dateTimeValue && columnType != QMetaType::QDateTime)
        return v;
    const QDateTime dt = v.toDateTime();
    if (dt.isValid())
        return Record::isoDateTime(dt);
    // An empty date-time is NULL; a text that reads as no date-time stays as it is.
    return dateTimeValue ? QVariant(QVariant::String) : v;
}

// The pending changes of a row that are columns of its table, in ascending name order,
// with their values (pointing into the changes, which must stay as they are while these
// are used) and column types.
struct PendingColumns
{
    QStringList names;
    QVarLengthArray<const QVariant *, 32> values;
    QVarLengthArray<int, 32> types;
};

// An id that is no real key (none, 0, or a model's temporary negative number) never
// reaches the table: the database assigns one and the insert takes it back.
bool insertsId(const QMap<QString, QVariant> &changes)
{
    return changes.value(QStringLiteral("id")).toInt() > 0;
}

PendingColumns pendingColumnsOf(const QMap<QString, QVariant> &changes, const QString &table, bool withId)
{
    const QHash<QString, int> columns = tableColumns(table);
    PendingColumns pending;
    pending.names.reserve(changes.size());
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const auto column = columns.constFind(it.key());
        if (column == columns.constEnd() || (!withId && it.key() == QLatin1String("id")))
            continue;
        pending.names << it.key();
        pending.values.append(&it.value());
        pending.types.append(column.value());
    }
    return pending;
}

} // namespace

QStringList Record::pendingColumns() const
{
    return pendingColumnsOf(changes, table, true).names;
}

QVariant Record::boundValue(const QString &column, bool sqlite) const
{
    return writtenValue(value(column), sqlite ? fieldMetaType(table, column) : 0, sqlite);
}

QStringList Record::insertColumns() const
{
    return pendingColumnsOf(changes, table, insertsId(changes)).names;
}

bool Record::insertsColumns(const QStringList &columns) const
{
    // Pending names that are the list itself, in its order, are all columns of the table:
    // the insert writes them all, an id only when it is a real key.
    if (changes.size() == columns.size()) {
        auto column = columns.constBegin();
        bool withId = false;
        for (auto key = changes.keyBegin(); key != changes.keyEnd(); ++key, ++column) {
            if (compareKeys(*key, *column) != 0)
                return insertColumns() == columns;
            withId = withId || *key == QLatin1String("id");
        }
        return !withId || insertsId(changes);
    }
    return insertColumns() == columns;
}

QString Record::insertStatement(const QSqlDatabase &db) const
{
    return insertSql(db.driver(), table, insertColumns());
}

SqlQuery *Record::prepareInsert()
{
    QSqlDatabase db = connection();
    auto *query = new SqlQuery(db);
    query->prepare(insertStatement(db));
    return query;
}

void Record::logWriteFailure(const QSqlDatabase &db, const SqlQuery &query, bool debugFirst)
{
    // Everything is read off the query before the record's JSON form is made: a record
    // class's toJsonObject may run statements of its own.
    const QSqlError error = query.lastError();
    const QString executed = query.executedQuery();
    lastError = error.text();
    auto warning = [&] {
        qWarning().noquote() << tableLabel(table) << id() << name() << QStringLiteral(", SQL Greska: ") + lastError;
    };
    auto details = [&] {
        qDebug().noquote() << "Greška čuvanja zapisa " << id() << name() << "\r\nData: " << loggable(*this)
                           << "\r\nConnection: " << db.connectionName() << "\r\nExecutedQuery: " << executed
                           << "\r\nError: " << lastError << "\r\nErrorNumber: " << error.nativeErrorCode();
    };
    if (debugFirst) {
        details();
        warning();
    } else {
        warning();
        details();
    }
}

bool Record::dbInsert(SqlQuery *query)
{
    // A statement handed in runs on the thread's connection already: its driver tells what
    // is needed, and the connection is looked up only to report a failure.
    QSqlDatabase db = query ? QSqlDatabase() : connection();
    const QSqlDriver::DbmsType dbms = (query ? query->driver() : db.driver())->dbmsType();
    const bool sqlite = dbms == QSqlDriver::SQLite;
    const PendingColumns pending = pendingColumnsOf(changes, table, insertsId(changes));
    const QStringList &inserted = pending.names;
    auto bind = [&](SqlQuery &q) {
        for (int i = 0; i < inserted.size(); ++i)
            q.bindValue(i, writtenValue(*pending.values[i], pending.types[i], sqlite));
    };
    bool executed = false;
    std::shared_ptr<SqlQuery> own;
    if (query) {
        bind(*query);
        executed = query->exec();
    } else {
        own = StatementCache::run(
            db, statementKey(db, QLatin1Char('I'), table, inserted),
            [&] { return insertSql(db.driver(), table, inserted); }, bind, &executed);
        query = own.get();
    }
    if (!executed) {
        logWriteFailure(db.isValid() ? db : connection(), *query, true);
        return false;
    }

    // A row inserted under an id of its own (a server's row) keeps it: SQLite answers with
    // the rowid, which is another number when the key is no INTEGER PRIMARY KEY.
    const QString idColumn = QStringLiteral("id");
    QVariant newId;
    if (inserted.contains(idColumn)) {
        newId = changes.value(idColumn);
    } else if (dbms == QSqlDriver::PostgreSQL) {
        if (!db.isValid())
            db = connection();
        const QString sequence
            = db.driver()->escapeIdentifier(table + QStringLiteral("_id_seq"), QSqlDriver::FieldName);
        SqlQuery current(db);
        if (!current.exec(QStringLiteral("SELECT CURRVAL('%1')").arg(sequence)) || !current.next()) {
            qWarning() << "unable to generate sequence " << sequence;
            return false;
        }
        newId = current.value(0);
    } else {
        newId = query->lastInsertId();
    }
    if (newId.toInt() != 0)
        insert(QStringLiteral("id"), newId.toInt());
    else if (id() == 0)
        qWarning() << table << "Zapis nema ID";

    storeChanges();
    m_saveState = Saved;
    if (debugEnabled())
        RECORD_DEBUG_LINE(
            QString(QLatin1String("Kreiran zapis  ") % tableLabel(table) % QLatin1Char(' ') % loggable(*this)));
    return true;
}

bool Record::dbUpdate()
{
    const PendingColumns pending = pendingColumnsOf(changes, table, true);
    const QStringList &columns = pending.names;
    if (columns.isEmpty())
        return true;
    QSqlDatabase db = connection();
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    auto sql = [&] {
        const QSqlDriver *driver = db.driver();
        QStringList assignments;
        for (const QString &column : columns)
            assignments << driver->escapeIdentifier(column, QSqlDriver::FieldName) + QStringLiteral(" = ?");
        // The id is bound too, so one statement serves every row written with these columns.
        return QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
            .arg(driver->escapeIdentifier(table, QSqlDriver::TableName), assignments.join(QLatin1String(", ")));
    };
    const int rowId = id();
    bool executed = false;
    auto bind = [&](SqlQuery &q) {
        for (int i = 0; i < columns.size(); ++i)
            q.bindValue(i, writtenValue(*pending.values[i], pending.types[i], sqlite));
        q.bindValue(columns.size(), rowId);
    };
    const auto query
        = StatementCache::run(db, statementKey(db, QLatin1Char('U'), table, columns), sql, bind, &executed);
    if (!executed) {
        logWriteFailure(db, *query, false);
        return false;
    }
    if (debugEnabled())
        qDebug().noquote() << tableLabel(table) << "Ažuriran zapis" << id() << columns << loggable(changes);
    storeChanges();
    return true;
}

void Record::storeChanges()
{
    RecordStoreWatcher *watcher = RecordStoreWatcher::current();
    if (watcher)
        watcher->aboutToStore(this);
    // One walk over both sorted maps: a stored column takes its change in place, a new one
    // goes in at the place the walk has reached.
    auto stored = values.begin();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        int order = -1;
        while (stored != values.end() && (order = compareKeys(stored.key(), it.key())) < 0)
            ++stored;
        if (stored != values.end() && order == 0)
            stored.value() = it.value();
        else
            stored = values.insert(stored, it.key(), it.value());
        ++stored;
    }
    changes.clear();
    if (watcher)
        watcher->stored(this);
}

namespace {
thread_local RecordStoreWatcher *t_recordStoreWatcher = nullptr;
} // namespace

RecordStoreWatcher::~RecordStoreWatcher() = default;

RecordStoreWatcher *RecordStoreWatcher::current()
{
    return t_recordStoreWatcher;
}

RecordStoreWatcher *RecordStoreWatcher::set(RecordStoreWatcher *watcher)
{
    RecordStoreWatcher *previous = t_recordStoreWatcher;
    t_recordStoreWatcher = watcher;
    return previous;
}

QMap<QString, QVariant> &RecordStoreWatcher::storedValues(Record &record)
{
    return record.values;
}

const QMap<QString, QVariant> &RecordStoreWatcher::pendingChanges(const Record &record)
{
    return record.changes;
}

bool Record::dbSave()
{
    return m_saveState == New ? dbInsert(nullptr) : dbUpdate();
}

bool Record::dbDelete()
{
    if (m_saveState == New) {
        qDebug() << "Preskacem upit dbDelete " << table << "Zapis nije ucitan iz baze";
        return true;
    }
    SqlQuery query(connection());
    query.exec(QStringLiteral("DELETE FROM %1 WHERE ID = %2").arg(table).arg(id()));
    if (query.numRowsAffected() < 1) {
        lastError = QStringLiteral(" greska brisanja zapisa ") + QString::number(id()) + QLatin1Char(' ')
            + query.lastError().text();
        qWarning() << table << lastError;
        return false;
    }
    qDebug() << "Obrisan zapis " << table << loggable(*this);
    values.clear();
    changes.clear();
    return true;
}

void Record::dbSelect(int id)
{
    SqlQuery query(connection());
    // A read that failed (the server away) says nothing of the row: the record stays as
    // it was, stored or not, so that no later save inserts what is there already.
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE ID = %2").arg(table).arg(id))) {
        lastError = query.lastError().text();
        qWarning() << table << id << "nije procitan" << lastError;
        return;
    }
    if (query.next()) {
        loadRecord(query.record());
        m_saveState = Saved;
        return;
    }
    // A document not fiscalised (yet) has no fiscal row: that is no fault to report.
    if (query.lastError().isValid() || table != QLatin1String("fiscal"))
        qWarning() << table << id << "not found" << query.lastQuery() << query.lastError().text();
    m_saveState = New;
}

void Record::dbSelectWhere(QString condition)
{
    SqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY id DESC").arg(table, condition))) {
        lastError = query.lastError().text();
        qWarning() << table << condition << "nije procitan" << lastError;
        return;
    }
    if (query.next()) {
        loadRecord(query.record());
        m_saveState = Saved;
        return;
    }
    qWarning() << table << condition << "not found" << query.lastQuery() << query.lastError().text();
    m_saveState = New;
}

void Record::dbSelectLast()
{
    SqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE ID = (SELECT MAX(ID) FROM %1)").arg(table))) {
        qWarning() << table << "Greska odabira poslednjeg unosa" << query.lastError().text();
        return;
    }
    if (!query.next()) {
        qWarning() << table << " last record not found" << query.lastError().text();
        return;
    }
    loadRecord(query.record());
}

void Record::loadRecord(QSqlRecord row)
{
    changes.clear();
    values.clear();
    for (int i = 0; i < row.count(); ++i)
        values.insert(row.fieldName(i), row.isNull(i) ? QVariant() : row.value(i));
    m_saveState = Saved;
}

void Record::dbDetach()
{
    remove(QStringLiteral("id"));
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        values.remove(it.key());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        changes.insert(it.key(), it.value());
    values.clear();
    m_saveState = New;
}
