#include "trade/partners/localsubjects.h"

#include "db/baza.h"
#include "db/record.h"
#include "db/schemaindex.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/partners/subject.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

const QString LocalSubjects::column = QStringLiteral("local_only");

namespace {
// Every column that holds a subject's id: the foreign keys of both schemas, and the
// partner's own properties. Each is indexed, so a move reads only the rows it changes.
const char *const kReferences[][2] = {
    { "document", "customer_id" },   { "document", "guarantor_id" },     { "document", "company_id" },
    { "document", "supplier_id" },   { "payment", "guarantor_id" },      { "card", "subject_id" },
    { "card", "vendor_id" },         { "address", "subject_id" },        { "bank", "subject_id" },
    { "item_stock", "subject_id" },  { "item_log", "source_id" },        { "item_log", "destination_id" },
    { "subject_graph", "parent_id" }, { "subject_graph", "child_id" },   { "subject_property", "subject_id" },
    { "access", "subject_id" },      { "access", "checkpoint_id" },      { "access", "enter_area_id" },
    { "access", "leave_area_id" },   { "access", "user_id" },
};

QString quoted(const QSqlDatabase &db, const QString &name)
{
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

bool failed(SqlQuery &query, QString *error)
{
    *error = query.lastError().text();
    return false;
}

// Reads row `id` into `row` (left empty when there is none); false when the read failed.
bool readRow(const QSqlDatabase &db, int id, QSqlRecord *row, QString *error)
{
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM subject WHERE id = ?"));
    query.bindValue(0, id);
    if (!query.exec())
        return failed(query, error);
    *row = query.next() ? query.record() : QSqlRecord();
    return true;
}

// Writes `row` under `id`: a new row, or over the one stored there.
bool writeRow(const QSqlDatabase &db, int id, QSqlRecord row, bool exists, QString *error)
{
    row.setValue(QStringLiteral("id"), id);
    QStringList names;
    QStringList marks;
    for (int i = 0; i < row.count(); ++i) {
        if (exists && row.fieldName(i) == QLatin1String("id"))
            continue;
        names << quoted(db, row.fieldName(i));
        marks << (exists ? quoted(db, row.fieldName(i)) + QStringLiteral(" = ?") : QStringLiteral("?"));
    }
    SqlQuery query(db);
    query.prepare(exists ? QStringLiteral("UPDATE subject SET %1 WHERE id = ?").arg(marks.join(QLatin1String(", ")))
                         : QStringLiteral("INSERT INTO subject (%1) VALUES (%2)")
                               .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    int bound = 0;
    for (int i = 0; i < row.count(); ++i) {
        if (exists && row.fieldName(i) == QLatin1String("id"))
            continue;
        query.bindValue(bound++, row.value(i));
    }
    if (exists)
        query.bindValue(bound, id);
    return query.exec() || failed(query, error);
}

// Points every reference to `from` at `to`. Tables an installation lacks (the access
// tables of a shop) are left out.
bool repoint(const QSqlDatabase &db, int from, int to, QString *error)
{
    const QStringList tables = db.tables();
    for (const auto &reference : kReferences) {
        const QString table = QLatin1String(reference[0]);
        const QString name = QLatin1String(reference[1]);
        if (!tables.contains(table) || !db.record(table).contains(name))
            continue;
        SqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                          .arg(db.driver()->escapeIdentifier(table, QSqlDriver::TableName), quoted(db, name)));
        query.bindValue(0, to);
        query.bindValue(1, from);
        if (!query.exec())
            return failed(query, error);
    }
    return true;
}

// Moves row `from` with the values `row` to `to` and deletes it under its old id. The
// references move before the delete, so neither a restricting key refuses it nor a
// cascading one takes the partner's addresses and cards with it.
bool relocate(const QSqlDatabase &db, int from, int to, const QSqlRecord &row, bool exists, QString *error)
{
    if (!writeRow(db, to, row, exists, error) || !repoint(db, from, to, error))
        return false;
    SqlQuery drop(db);
    drop.prepare(QStringLiteral("DELETE FROM subject WHERE id = ?"));
    drop.bindValue(0, from);
    return drop.exec() || failed(drop, error);
}

// An id no row has: above every stored one.
int freeId(const QSqlDatabase &db, QString *error)
{
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM subject")) || !query.next()) {
        *error = query.lastError().text();
        return 0;
    }
    return query.value(0).toInt() + 1;
}

bool moveInTransaction(const QSqlDatabase &db, int localId, int serverId, const QJsonObject &serverRow,
                       QList<QPair<int, int>> &moves, QString *error)
{
    QSqlRecord row;
    if (!readRow(db, localId, &row, error))
        return false;
    if (row.isEmpty()) {
        *error = QStringLiteral("Subjekat %1 nije u bazi").arg(localId);
        return false;
    }
    // The server's answer wins; a column it leaves out keeps what the cashier entered.
    for (int i = 0; i < row.count(); ++i) {
        const QString name = row.fieldName(i);
        if (name != QLatin1String("id") && serverRow.contains(name))
            row.setValue(i, serverRow.value(name).toVariant());
    }
    row.setNull(LocalSubjects::column);
    if (row.contains(QStringLiteral("remote_id")))
        row.setValue(QStringLiteral("remote_id"), serverRow.value(QStringLiteral("remote_id")).toVariant());
    if (serverId == localId)
        return writeRow(db, localId, row, true, error);

    QSqlRecord occupant;
    if (!readRow(db, serverId, &occupant, error))
        return false;
    bool exists = !occupant.isEmpty();
    // Another partner the till entered holds the id: it moves aside and waits for its own push.
    if (exists && occupant.value(LocalSubjects::column).toInt() == 1) {
        const int aside = freeId(db, error);
        if (!aside || !relocate(db, serverId, aside, occupant, false, error))
            return false;
        moves.append({ serverId, aside });
        exists = false;
    }
    // A row of the server's already under that id is the server's older copy of it.
    if (!relocate(db, localId, serverId, row, exists, error))
        return false;
    moves.append({ localId, serverId });
    return true;
}
} // namespace

namespace {
SchemaSteps::Outcome addColumn(const QSqlDatabase &db)
{
    if (db.record(QStringLiteral("subject")).contains(LocalSubjects::column))
        return SchemaSteps::Outcome::done();
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("ALTER TABLE subject ADD COLUMN %1 INT").arg(LocalSubjects::column))) {
        // A second till on the same server may have added it meanwhile.
        if (db.record(QStringLiteral("subject")).contains(LocalSubjects::column))
            return SchemaSteps::Outcome::done();
        return SchemaSteps::Outcome::failed(query.lastError().text());
    }
    Record::loadTableInfo(QStringLiteral("subject"));
    return SchemaSteps::Outcome::made(QStringLiteral("subject.%1 dodata").arg(LocalSubjects::column));
}

// Every push looks for the marked rows: the index keeps that one lookup on a table of
// years of customers. On SQLite it holds the marked rows alone.
const SchemaIndex kMarkerIndex(QStringLiteral("subject__local_only"), QStringLiteral("subject"),
                               QStringLiteral("(local_only) WHERE local_only = 1"), QStringLiteral("(local_only)"));
} // namespace

SchemaSteps::Outcome LocalSubjects::ensureColumn(const QSqlDatabase &db)
{
    const SchemaSteps::Outcome added = addColumn(db);
    if (!added.error.isEmpty())
        return added;
    const SchemaSteps::Outcome indexed = kMarkerIndex.ensure(db);
    if (!indexed.error.isEmpty() || added.changed.isEmpty())
        return indexed;
    if (indexed.changed.isEmpty())
        return added;
    return SchemaSteps::Outcome::made(added.changed + QStringLiteral(", ") + indexed.changed);
}

bool LocalSubjects::localIds(const QSqlDatabase &db, QSet<int> *ids, QString *error)
{
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT id FROM subject WHERE %1 = 1").arg(column))) {
        // A table whose start-up step failed has no marker, and so no partner marked.
        if (!db.record(QStringLiteral("subject")).contains(column)) {
            ids->clear();
            return true;
        }
        return failed(query, error);
    }
    QSet<int> found;
    while (query.next())
        found.insert(query.value(0).toInt());
    *ids = found;
    return true;
}

QStringList LocalSubjects::documentColumns()
{
    QStringList columns;
    for (const auto &reference : kReferences) {
        if (qstrcmp(reference[0], "document") == 0)
            columns << QLatin1String(reference[1]);
    }
    return columns;
}

void LocalSubjects::mark(Subject *subject)
{
    if (subject && Record::fields(QStringLiteral("subject")).contains(column))
        subject->insert(column, 1);
}

bool LocalSubjects::isLocal(const Record *subject)
{
    return subject && subject->value(column).toInt() == 1;
}

bool LocalSubjects::stillLocal(int id, int *serverId)
{
    *serverId = 0;
    QSqlRecord row;
    QString error;
    if (!readRow(Baza::instance()->threadConnection(), id, &row, &error)) {
        qWarning() << "Subjekat" << id << "nije procitan" << error;
        return false;
    }
    if (row.isEmpty() || row.value(column).toInt() != 1)
        return false;
    *serverId = row.value(QStringLiteral("remote_id")).toInt();
    return true;
}

QJsonObject LocalSubjects::pushForm(const Record *subject)
{
    QJsonObject form = subject->toJsonObject();
    for (const QString &member : { QStringLiteral("id"), column, QStringLiteral("remote_id"), QStringLiteral("version") })
        form.remove(member);
    return form;
}

bool LocalSubjects::moveTo(int localId, int serverId, const QJsonObject &serverRow, QList<QPair<int, int>> *moves,
                           QString *error)
{
    QString reason;
    if (serverId <= 0) {
        *error = QStringLiteral("Server nije dao id subjekta");
        return false;
    }
    QSqlDatabase db = Baza::instance()->threadConnection();
    if (!SqlWrite::begin(db, &reason)) {
        *error = reason;
        return false;
    }
    QList<QPair<int, int>> made;
    if (!moveInTransaction(db, localId, serverId, serverRow, made, &reason)) {
        SqlWrite::rollback(db);
        *error = reason;
        return false;
    }
    if (SqlWrite::commit(db, &reason) != SqlWrite::Commit::Done) {
        *error = reason;
        return false;
    }
    if (moves)
        *moves += made;
    return true;
}
