#include "trade/partners/localsubjects.h"

#include "db/baza.h"
#include "db/record.h"
#include "db/schemaindex.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/partners/subject.h"

#include <QDebug>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

const QString LocalSubjects::column = QStringLiteral("local_only");

namespace {
// The columns of table "subject" unique in both schemas: the tax or personal number. The
// row under its old id gives them up before the row under the new id takes them.
const char *const kUniqueColumns[] = { "code" };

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

// Whether `db` holds `table`.`column`: the access tables of a shop, or a column whose
// start-up step failed, are left out of a move.
bool holds(const QSqlDatabase &db, const QStringList &tables, const QString &table, const QString &column)
{
    return tables.contains(table) && db.record(table).contains(column);
}

// Points every reference to `from` at `to`: the columns the modules named. Of a table with
// one row per subject the row of `to` gives way to the one of `from`, the partner that
// moves being the one the cashier just entered. Each column is indexed, so a move reads
// only the rows it changes.
bool repoint(const QSqlDatabase &db, int from, int to, QString *error)
{
    const QStringList tables = db.tables();
    for (const SchemaSteps::SubjectColumn &reference : SchemaSteps::subjectColumns()) {
        if (!holds(db, tables, reference.table, reference.column))
            continue;
        const QString table = db.driver()->escapeIdentifier(reference.table, QSqlDriver::TableName);
        const QString name = quoted(db, reference.column);
        if (reference.onePerSubject) {
            SqlQuery own(db);
            own.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, name));
            own.bindValue(0, from);
            if (!own.exec() || !own.next())
                return failed(own, error);
            if (own.value(0).toInt() > 0
                && !SqlQuery::run(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, name), { to }, error))
                return false;
        }
        if (!SqlQuery::run(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(table, name), { to, from },
                           error))
            return false;
    }
    // The documents' triggers moved the stock totals with the documents' parties: the rows
    // of the old id are left at nothing.
    if (holds(db, tables, QStringLiteral("store_stock_total"), QStringLiteral("subject_id")))
        return SqlQuery::run(db,
                             QStringLiteral("DELETE FROM store_stock_total WHERE subject_id = ? AND quantity = 0 AND "
                                            "line_count = 0"),
                             { from }, error);
    return true;
}

// Moves row `from` with the values `row` to `to` and deletes it under its old id. The old
// row gives up its unique values first, so the row under the new id can take them. MariaDB's
// keys on the documents and access records refuse an update of the id, and a delete before
// the references moved would be refused, or on a cascading key take the partner's addresses
// and cards with it: so the new row comes first, then the references, then the delete.
bool relocate(const QSqlDatabase &db, int from, int to, const QSqlRecord &row, bool exists, QString *error)
{
    QStringList cleared;
    for (const char *unique : kUniqueColumns) {
        if (row.contains(QLatin1String(unique)))
            cleared << quoted(db, QLatin1String(unique)) + QStringLiteral(" = NULL");
    }
    if (!cleared.isEmpty()
        && !SqlQuery::run(db,
                          QStringLiteral("UPDATE subject SET %1 WHERE id = ?").arg(cleared.join(QLatin1String(", "))),
                          { from }, error))
        return false;
    if (!writeRow(db, to, row, exists, error) || !repoint(db, from, to, error))
        return false;
    return SqlQuery::run(db, QStringLiteral("DELETE FROM subject WHERE id = ?"), { from }, error);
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
    for (const SchemaSteps::SubjectColumn &reference : SchemaSteps::subjectColumns()) {
        if (reference.table == QLatin1String("document"))
            columns << reference.column;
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
    QList<QPair<int, int>> made;
    bool moved = false;
    if (serverId <= 0) {
        reason = QStringLiteral("Server nije dao id subjekta");
    } else if (SchemaSteps::subjectColumns().isEmpty()) {
        // Without the modules' columns a move would leave every sale naming a partner gone.
        reason = QStringLiteral("Nije poznato koje kolone upucuju na subjekat");
    } else {
        QSqlDatabase db = Baza::instance()->threadConnection();
        if (SqlWrite::begin(db, &reason)) {
            if (!moveInTransaction(db, localId, serverId, serverRow, made, &reason))
                SqlWrite::rollback(db);
            else
                moved = SqlWrite::commit(db, &reason) == SqlWrite::Commit::Done;
        }
    }
    if (!moved) {
        if (reason.isEmpty())
            reason = QStringLiteral("Prebacivanje nije potvrdjeno");
        // Every push tries again, each synchroniser on its own thread: the window of
        // critical lines hears of each failure once.
        static QMutex sayLock;
        static QSet<QString> said;
        const QString line
            = QStringLiteral("Subjekat %1 nije prebacen na id servera %2: %3").arg(localId).arg(serverId).arg(reason);
        QMutexLocker locker(&sayLock);
        if (!said.contains(line)) {
            said.insert(line);
            qCritical().noquote() << line;
        }
        *error = reason;
        return false;
    }
    if (moves)
        *moves += made;
    return true;
}
