#include "db/itemstockkey.h"

#include "db/schemasteps.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {
// The key was once added by a migration version of this number. The back office and the
// update service know no such version, so a database that recorded it forgets it again.
const char *const kRetiredVersion = "20261217194500";
// MySQL keeps no order of its own in a table without a key but the order rows were
// written in; a column counted in that order says which of two entries came first.
const char *const kEntryOrder = "kelvora_entry_order";

bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

/// The first column of the first row of `sql`, or an invalid value (error in `error`).
QVariant firstValue(const QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        *error = sql + QStringLiteral(": ") + query.lastError().text();
        return QVariant();
    }
    return query.next() ? query.value(0) : QVariant();
}

bool hasKey(const QSqlDatabase &db, bool *known, QString *error)
{
    QSqlQuery query(db);
    *known = false;
    if (isSqlite(db)) {
        if (!query.exec(QStringLiteral("PRAGMA table_info(item_stock)"))) {
            *error = query.lastError().text();
            return false;
        }
        bool key = false;
        while (query.next()) {
            if (query.value(1).toString().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                key = query.value(5).toInt() > 0;
        }
        *known = true;
        return key;
    }
    const QVariant keys = firstValue(db,
                                     QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics WHERE "
                                                    "table_schema = DATABASE() AND table_name = 'item_stock' AND "
                                                    "index_name = 'PRIMARY'"),
                                     error);
    *known = keys.isValid();
    return keys.toInt() > 0;
}

/// Gives every entry that shares its id with an earlier one (earlier by `order`) a new id
/// above the greatest, in the order the entries came; the number renumbered, or -1.
int renumberShared(const QSqlDatabase &db, const QString &order, QString *error)
{
    QSqlQuery later(db);
    const QString sql = QStringLiteral("SELECT s.%1 FROM item_stock s WHERE EXISTS (SELECT 1 FROM item_stock o WHERE "
                                       "o.id = s.id AND o.%1 < s.%1) ORDER BY s.%1")
                            .arg(order);
    if (!later.exec(sql)) {
        *error = sql + QStringLiteral(": ") + later.lastError().text();
        return -1;
    }
    QList<qint64> entries;
    while (later.next())
        entries << later.value(0).toLongLong();
    if (entries.isEmpty())
        return 0;
    qint64 next = firstValue(db, QStringLiteral("SELECT MAX(id) FROM item_stock"), error).toLongLong();
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE item_stock SET id = ? WHERE %1 = ?").arg(order));
    for (qint64 entry : qAsConst(entries)) {
        update.addBindValue(++next);
        update.addBindValue(entry);
        if (!update.exec()) {
            *error = update.lastQuery() + QStringLiteral(": ") + update.lastError().text();
            return -1;
        }
    }
    return entries.size();
}

/// SQLite adds no key to a table in place: the table is made again from its own
/// definition with `id` as the key, every row copied in the order it was written, and
/// its indexes made anew, all in one transaction.
int keySqlite(const QSqlDatabase &db, QString *error)
{
    const QString definition =
        firstValue(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'item_stock'"),
                   error)
            .toString();
    QString created = definition;
    created.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?[\"`\\[]?"
                                                      "item_stock[\"`\\]]?"),
                                       QRegularExpression::CaseInsensitiveOption),
                    QStringLiteral("CREATE TABLE \"item_stock_new\""));
    const QString keyed = created;
    created.replace(QRegularExpression(QStringLiteral("([(,]\\s*)[\"`\\[]?id[\"`\\]]?\\s+INT(EGER)?\\b[^,)]*"),
                                       QRegularExpression::CaseInsensitiveOption),
                    QStringLiteral("\\1\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT"));
    if (definition.isEmpty() || keyed == definition || created == keyed) {
        *error = QStringLiteral("neprepoznata definicija tabele: ") + definition;
        return -1;
    }
    QStringList columns;
    const QSqlRecord record = db.record(QStringLiteral("item_stock"));
    for (int i = 0; i < record.count(); ++i)
        columns << QLatin1Char('"') + record.fieldName(i) + QLatin1Char('"');
    QStringList indexes;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'item_stock' AND sql IS NOT NULL"))) {
        *error = query.lastError().text();
        return -1;
    }
    while (query.next())
        indexes << query.value(0).toString();
    query.finish();

    if (!SchemaSteps::execAll(db, { QStringLiteral("BEGIN IMMEDIATE") }, error))
        return -1;
    const int renumbered = renumberShared(db, QStringLiteral("rowid"), error);
    const QString list = columns.join(QLatin1Char(','));
    const bool copied = renumbered >= 0
        && SchemaSteps::execAll(db,
                   QStringList { QStringLiteral("DROP TABLE IF EXISTS \"item_stock_new\""), created,
                                 QStringLiteral("INSERT INTO \"item_stock_new\" (%1) SELECT %1 FROM item_stock ORDER "
                                                "BY rowid")
                                     .arg(list),
                                 QStringLiteral("DROP TABLE item_stock"),
                                 QStringLiteral("ALTER TABLE \"item_stock_new\" RENAME TO \"item_stock\"") }
                       + indexes,
                   error);
    if (copied && SchemaSteps::execAll(db, { QStringLiteral("COMMIT") }, error))
        return renumbered;
    QString ignored;
    SchemaSteps::execAll(db, { QStringLiteral("ROLLBACK") }, &ignored);
    return -1;
}

// Tills starting together on one server: one keys the table while the others wait for it
// (renumbering a large table takes a while), then find the key made. The server's named
// lock, held by this connection.
const char *const kKeyLock = "kelvora_item_stock_key";

bool lockKey(const QSqlDatabase &db, QString *error)
{
    const QVariant locked
        = firstValue(db, QStringLiteral("SELECT GET_LOCK('%1', 600)").arg(QLatin1String(kKeyLock)), error);
    if (locked.toInt() == 1)
        return true;
    if (error->isEmpty())
        *error = QStringLiteral("druga kasa i dalje mijenja kljuc");
    return false;
}

void unlockKey(const QSqlDatabase &db)
{
    QString ignored;
    SchemaSteps::execAll(db, { QStringLiteral("DO RELEASE_LOCK('%1')").arg(QLatin1String(kKeyLock)) }, &ignored);
}

int keyMysql(const QSqlDatabase &db, QString *error)
{
    const QVariant shared =
        firstValue(db, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT id) FROM item_stock"), error);
    if (!shared.isValid())
        return -1;
    int renumbered = 0;
    if (shared.toInt() > 0) {
        const QString order = QLatin1String(kEntryOrder);
        if (!SchemaSteps::execAll(db,
                     { QStringLiteral("ALTER TABLE item_stock ADD COLUMN %1 BIGINT NOT NULL AUTO_INCREMENT UNIQUE")
                           .arg(order) },
                     error))
            return -1;
        renumbered = renumberShared(db, order, error);
        QString dropError;
        const bool dropped =
            SchemaSteps::execAll(db, { QStringLiteral("ALTER TABLE item_stock DROP COLUMN %1").arg(order) }, &dropError);
        if (renumbered < 0)
            return -1;
        if (!dropped) {
            *error = dropError;
            return -1;
        }
    }
    // An entry stored under id 0 keeps it: without this mode MySQL would number it anew
    // when the column becomes an auto-increment one.
    const bool keyed = SchemaSteps::execAll(db,
                               { QStringLiteral("SET @kelvora_sql_mode = @@SESSION.sql_mode"),
                                 QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                                                "'NO_AUTO_VALUE_ON_ZERO')"),
                                 QStringLiteral("ALTER TABLE item_stock MODIFY id int NOT NULL AUTO_INCREMENT, ADD "
                                                "PRIMARY KEY (id)") },
                               error);
    QString ignored;
    SchemaSteps::execAll(db, { QStringLiteral("SET SESSION sql_mode = @kelvora_sql_mode") }, &ignored);
    return keyed ? renumbered : -1;
}
} // namespace

SchemaSteps::Outcome ItemStockKey::ensure(const QSqlDatabase &db)
{
    QStringList done;
    QString error;
    // Some installations' own small schemas have no stock at all.
    if (!db.record(QStringLiteral("item_stock")).isEmpty()) {
        bool known = false;
        const bool keyPresent = hasKey(db, &known, &error);
        if (!known)
            return SchemaSteps::Outcome::failed(QStringLiteral("kljuc tabele item_stock nije provjeren: ") + error);
        if (!keyPresent) {
            int renumbered = -1;
            bool keyedMeanwhile = false;
            if (isSqlite(db)) {
                renumbered = keySqlite(db, &error);
            } else if (lockKey(db, &error)) {
                // A till that waited for the lock finds the key the one before it made.
                keyedMeanwhile = hasKey(db, &known, &error);
                if (known)
                    renumbered = keyedMeanwhile ? 0 : keyMysql(db, &error);
                unlockKey(db);
            }
            if (renumbered < 0)
                return SchemaSteps::Outcome::failed(QStringLiteral("tabeli item_stock nije dodan kljuc id: ") + error);
            if (!keyedMeanwhile)
                done << QStringLiteral("tabeli item_stock dodan kljuc id, novi id dobilo %1 zapisa sa ponovljenim id")
                            .arg(renumbered);
        }
    }
    if (!db.record(QStringLiteral("migration")).isEmpty()) {
        QSqlQuery forget(db);
        forget.prepare(QStringLiteral("DELETE FROM migration WHERE version = ?"));
        forget.addBindValue(QLatin1String(kRetiredVersion));
        if (!forget.exec())
            return SchemaSteps::Outcome::failed(
                (done
                 + QStringList { QStringLiteral("verzija %1 nije uklonjena: %2")
                                     .arg(QLatin1String(kRetiredVersion), forget.lastError().text()) })
                    .join(QStringLiteral("; ")));
        if (forget.numRowsAffected() > 0)
            done << QStringLiteral("iz tabele migration uklonjena verzija %1").arg(QLatin1String(kRetiredVersion));
    }
    return done.isEmpty() ? SchemaSteps::Outcome::done() : SchemaSteps::Outcome::made(done.join(QStringLiteral("; ")));
}
