#include "unsentbarcodes.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/catalogue/itembarcode.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

const QString UnsentBarcodes::table = QStringLiteral("item_barcode_unsent");

namespace {
bool hasTable(const QSqlDatabase &db)
{
    return db.tables().contains(UnsentBarcodes::table);
}

// Commits what `ok` says went through, else rolls it back.
bool finish(const QSqlDatabase &db, bool ok, QString *error)
{
    if (!ok) {
        SqlWrite::rollback(db);
        return false;
    }
    return SqlWrite::commit(db, error) == SqlWrite::Commit::Done;
}

bool isMarked(const QSqlDatabase &db, int id, bool *marked, QString *error)
{
    SqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE item_barcode_id = ?").arg(UnsentBarcodes::table));
    query.bindValue(0, id);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    *marked = query.next();
    return true;
}

// A barcode of the till's own under the server's id steps aside to the first id after the
// table's last.
bool moveAside(const QSqlDatabase &db, int id, int *aside, QString *error)
{
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM item_barcode")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *aside = query.value(0).toInt() + 1;
    return SqlQuery::run(db, QStringLiteral("UPDATE item_barcode SET id = ? WHERE id = ?"), { *aside, id }, error)
        && SqlQuery::run(
               db,
               QStringLiteral("UPDATE %1 SET item_barcode_id = ? WHERE item_barcode_id = ?").arg(UnsentBarcodes::table),
               { *aside, id }, error);
}
} // namespace

SchemaSteps::Outcome UnsentBarcodes::ensureTable(const QSqlDatabase &db)
{
    if (hasTable(db))
        return SchemaSteps::Outcome::done();
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    SqlQuery query(db);
    if (!query.exec(sqlite
                        ? QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (item_barcode_id INTEGER NOT NULL PRIMARY KEY)")
                              .arg(table)
                        : QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (item_barcode_id INT NOT NULL PRIMARY KEY) "
                                         "ENGINE=InnoDB")
                              .arg(table)))
        return SchemaSteps::Outcome::failed(query.lastError().text());
    return SchemaSteps::Outcome::made(QStringLiteral("tabela %1 napravljena").arg(table));
}

bool UnsentBarcodes::saveMarked(ItemBarcode *barcode, QString *error)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    if (!hasTable(db)) {
        qWarning() << "Barkod se cuva bez oznake za slanje serveru, nema tabele" << table;
        if (barcode->dbSave())
            return true;
        *error = barcode->lastError;
        return false;
    }
    if (!SqlWrite::begin(db, error))
        return false;
    if (!barcode->dbSave()) {
        *error = barcode->lastError;
        SqlWrite::rollback(db);
        return false;
    }
    const bool marked = SqlQuery::run(db, QStringLiteral("INSERT INTO %1 (item_barcode_id) VALUES (?)").arg(table),
                                      { barcode->id() }, error);
    if (finish(db, marked, error))
        return true;
    // Not stored after all: a later save of the same record inserts it again.
    barcode->setSaveState(Record::New);
    return false;
}

bool UnsentBarcodes::read(const QSqlDatabase &db, QList<Unsent> *unsent, QString *error)
{
    unsent->clear();
    // Every push asks: from the marks, each barcode by its key, so a push with none costs
    // one lookup in an empty table.
    SqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT item_barcode.* FROM %1 INNER JOIN item_barcode ON item_barcode.id = "
                                   "%1.item_barcode_id ORDER BY item_barcode.id")
                        .arg(table))) {
        // Without the marks' table (its start-up step failed) nothing is marked.
        if (!hasTable(db))
            return true;
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        ItemBarcode row;
        row.loadRecord(query.record());
        unsent->append({ row.id(), row.toJsonObject() });
    }
    return true;
}

QJsonObject UnsentBarcodes::pushForm(const QJsonObject &row)
{
    QJsonObject form;
    for (const QString &member : { QStringLiteral("barcode"), QStringLiteral("item_id"), QStringLiteral("quantity") }) {
        if (row.contains(member))
            form.insert(member, row.value(member));
    }
    return form;
}

bool UnsentBarcodes::isSaved(const QJsonObject &serverRow)
{
    return serverRow.value(QStringLiteral("id")).toInt() > 0;
}

bool UnsentBarcodes::settle(int localId, const QJsonObject &serverRow, QList<QPair<int, int>> *moves, QString *error)
{
    const int serverId = serverRow.value(QStringLiteral("id")).toInt();
    if (serverId <= 0) {
        *error = QStringLiteral("Server nije dao id barkoda");
        return false;
    }
    QSqlDatabase db = Baza::instance()->threadConnection();
    if (!SqlWrite::begin(db, error))
        return false;
    QList<QPair<int, int>> made;
    bool ok = true;
    if (serverId != localId) {
        bool occupied = false;
        int aside = 0;
        ok = isMarked(db, serverId, &occupied, error) && (!occupied || moveAside(db, serverId, &aside, error));
        if (ok && occupied)
            made.append({ serverId, aside });
    }
    // The till's row goes before the server's comes: both hold the same barcode, which the
    // table keeps unique.
    ok = ok
        && SqlQuery::run(db, QStringLiteral("DELETE FROM item_barcode WHERE id = ? OR id = ?"), { localId, serverId },
                         error)
        && SqlQuery::run(db, QStringLiteral("DELETE FROM %1 WHERE item_barcode_id = ?").arg(table), { localId }, error);
    if (ok) {
        ItemBarcode saved;
        saved.loadJsonObject(serverRow);
        ok = saved.dbSave();
        if (!ok)
            *error = saved.lastError;
    }
    if (!finish(db, ok, error))
        return false;
    if (serverId != localId)
        made.append({ localId, serverId });
    *moves += made;
    return true;
}

bool UnsentBarcodes::forget(int localId, QString *error)
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    return SqlQuery::run(db, QStringLiteral("DELETE FROM %1 WHERE item_barcode_id = ?").arg(table), { localId }, error);
}
