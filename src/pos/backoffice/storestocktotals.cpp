#include "pos/backoffice/storestocktotals.h"

#include "db/schemaindex.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

namespace {
const char *const kTable = "store_stock_total";
const char *const kTriggers[] = { "store_stock_total__document_bu", "store_stock_total__document_au",
                                  "store_stock_total__document_bd", "store_stock_total__line_ai",
                                  "store_stock_total__line_ad",     "store_stock_total__line_au" };

bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

QString upsert(const QSqlDatabase &db)
{
    return isSqlite(db) ? QStringLiteral(" ON CONFLICT (subject_id, item_id) DO UPDATE SET quantity = quantity + "
                                         "excluded.quantity, line_count = line_count + excluded.line_count")
                        : QStringLiteral(" ON DUPLICATE KEY UPDATE quantity = quantity + VALUES(quantity), line_count "
                                         "= line_count + VALUES(line_count)");
}

/// Adds (`sign` 1) or takes back (-1) what the lines of document `id` count for its
/// customer `customer` and supplier `supplier` (expressions of the trigger's row).
QString documentChange(const QSqlDatabase &db, const QString &id, const QString &customer, const QString &supplier,
                       int sign)
{
    return QStringLiteral("INSERT INTO store_stock_total (subject_id, item_id, quantity, line_count) SELECT "
                          "p.subject_id, di.item_id, %4 * SUM(p.direction * di.quantity), %4 * COUNT(*) FROM "
                          "document_item di CROSS JOIN (SELECT %2 AS subject_id, 1 AS direction UNION ALL SELECT %3, "
                          "-1) p WHERE di.document_id = %1 AND di.item_id IS NOT NULL AND p.subject_id IS NOT NULL "
                          "GROUP BY p.subject_id, di.item_id")
               .arg(id, customer, supplier)
               .arg(sign)
        + upsert(db);
}

/// Adds (1) or takes back (-1) what line `line` (NEW or OLD) counts, when its document is closed.
QString lineChange(const QSqlDatabase &db, const QString &line, int sign)
{
    const QString part = QStringLiteral("SELECT d.%2, %1.item_id, %3 * %1.quantity, %4 FROM document d WHERE d.id = "
                                        "%1.document_id AND d.status = 'ok' AND d.%2 IS NOT NULL AND %1.item_id IS "
                                        "NOT NULL");
    return QStringLiteral("INSERT INTO store_stock_total (subject_id, item_id, quantity, line_count) ")
        + part.arg(line, QStringLiteral("customer_id")).arg(sign).arg(sign) + QStringLiteral(" UNION ALL ")
        + part.arg(line, QStringLiteral("supplier_id")).arg(-sign).arg(sign) + upsert(db);
}

/// The triggers, in the order of kTriggers.
QStringList triggers(const QSqlDatabase &db)
{
    const bool sqlite = isSqlite(db);
    // A change of a document's parties, status or id: what it counted goes before the
    // change (its lines still under the old id), what it counts comes after (MariaDB has
    // moved its lines to a new id by then; SQLite, without foreign keys, leaves them).
    const QString partiesChanged
        = sqlite ? QStringLiteral("OLD.status IS NOT NEW.status OR OLD.customer_id IS NOT NEW.customer_id OR "
                                  "OLD.supplier_id IS NOT NEW.supplier_id OR OLD.id IS NOT NEW.id")
                 : QStringLiteral("NOT (OLD.status <=> NEW.status AND OLD.customer_id <=> NEW.customer_id AND "
                                  "OLD.supplier_id <=> NEW.supplier_id AND OLD.id <=> NEW.id)");
    const QString lineChanged = sqlite ? QStringLiteral("OLD.item_id IS NOT NEW.item_id OR OLD.quantity IS NOT "
                                                        "NEW.quantity OR OLD.document_id IS NOT NEW.document_id")
                                       : QStringLiteral("NOT (OLD.item_id <=> NEW.item_id AND OLD.quantity <=> "
                                                        "NEW.quantity AND OLD.document_id <=> NEW.document_id)");
    struct Trigger
    {
        const char *timing;
        const char *table;
        QString when;
        QStringList body;
    };
    const QString oldClosed = QStringLiteral("OLD.status = 'ok'");
    const QString newClosed = QStringLiteral("NEW.status = 'ok'");
    const Trigger list[] = {
        { "BEFORE UPDATE", "document", QStringLiteral("(%1) AND %2").arg(partiesChanged, oldClosed),
          { documentChange(db, QStringLiteral("OLD.id"), QStringLiteral("OLD.customer_id"),
                           QStringLiteral("OLD.supplier_id"), -1) } },
        { "AFTER UPDATE", "document", QStringLiteral("(%1) AND %2").arg(partiesChanged, newClosed),
          { documentChange(db, QStringLiteral("NEW.id"), QStringLiteral("NEW.customer_id"),
                           QStringLiteral("NEW.supplier_id"), 1) } },
        { "BEFORE DELETE", "document", oldClosed,
          { documentChange(db, QStringLiteral("OLD.id"), QStringLiteral("OLD.customer_id"),
                           QStringLiteral("OLD.supplier_id"), -1) } },
        { "AFTER INSERT", "document_item", QStringLiteral("NEW.item_id IS NOT NULL"),
          { lineChange(db, QStringLiteral("NEW"), 1) } },
        { "AFTER DELETE", "document_item", QStringLiteral("OLD.item_id IS NOT NULL"),
          { lineChange(db, QStringLiteral("OLD"), -1) } },
        { "AFTER UPDATE", "document_item", lineChanged,
          { lineChange(db, QStringLiteral("OLD"), -1), lineChange(db, QStringLiteral("NEW"), 1) } },
    };
    QStringList statements;
    for (int i = 0; i < 6; ++i) {
        const Trigger &t = list[i];
        if (sqlite) {
            statements << QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW WHEN %4 BEGIN %5; END")
                              .arg(QLatin1String(kTriggers[i]), QLatin1String(t.timing), QLatin1String(t.table), t.when,
                                   t.body.join(QStringLiteral("; ")));
        } else {
            statements << QStringLiteral("CREATE OR REPLACE TRIGGER %1 %2 ON %3 FOR EACH ROW BEGIN IF %4 THEN %5; "
                                         "END IF; END")
                              .arg(QLatin1String(kTriggers[i]), QLatin1String(t.timing), QLatin1String(t.table), t.when,
                                   t.body.join(QStringLiteral("; ")));
        }
    }
    return statements;
}

} // namespace

bool StoreStockTotals::present(const QSqlDatabase &db, bool *known, QString *error)
{
    QSqlQuery query(db);
    const bool sqlite = isSqlite(db);
    *known = query.exec(sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                                "AND name LIKE 'store!_stock!_total%' ESCAPE '!'")
                               : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                                "DATABASE() AND table_name = 'store_stock_total' UNION ALL SELECT "
                                                "trigger_name FROM information_schema.triggers WHERE trigger_schema = "
                                                "DATABASE() AND trigger_name LIKE 'store!_stock!_total%' ESCAPE '!'"));
    if (!*known) {
        *error = query.lastError().text();
        return false;
    }
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    bool all = names.contains(QLatin1String(kTable));
    for (const char *name : kTriggers)
        all = all && names.contains(QLatin1String(name));
    return all;
}

namespace {
/// Sets every total from the closed documents' lines inside the caller's transaction; the
/// number of totals, or -1.
int fill(const QSqlDatabase &db, QString *error)
{
    // The view's definition of the numbers: every closed document's lines with an item,
    // in for its customer, out for its supplier.
    const QString totals = QStringLiteral(
        "INSERT INTO store_stock_total (subject_id, item_id, quantity, line_count) SELECT t.subject_id, t.item_id, "
        "SUM(t.quantity), COUNT(*) FROM (SELECT d.customer_id AS subject_id, di.item_id AS item_id, di.quantity AS "
        "quantity FROM document d INNER JOIN document_item di ON d.id = di.document_id WHERE d.status = 'ok' AND "
        "d.customer_id IS NOT NULL AND di.item_id IS NOT NULL UNION ALL SELECT d.supplier_id, di.item_id, "
        "-di.quantity FROM document d INNER JOIN document_item di ON d.id = di.document_id WHERE d.status = 'ok' AND "
        "d.supplier_id IS NOT NULL AND di.item_id IS NOT NULL) t GROUP BY t.subject_id, t.item_id");
    if (!SchemaSteps::execAll(db, { QStringLiteral("DELETE FROM store_stock_total"), totals }, error))
        return -1;
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM store_stock_total")) || !count.next()) {
        *error = count.lastError().text();
        return -1;
    }
    return count.value(0).toInt();
}
} // namespace

int StoreStockTotals::rebuild(const QSqlDatabase &db, QString *error)
{
    QSqlDatabase connection = db;
    if (!connection.transaction()) {
        *error = connection.lastError().text();
        return -1;
    }
    const int written = fill(db, error);
    if (written < 0 || !connection.commit()) {
        if (written >= 0)
            *error = connection.lastError().text();
        connection.rollback();
        return -1;
    }
    return written;
}

SchemaSteps::Outcome StoreStockTotals::ensure(const QSqlDatabase &db)
{
    bool known = false;
    QString error;
    if (present(db, &known, &error))
        return SchemaSteps::Outcome::done();
    if (!known)
        return SchemaSteps::Outcome::failed(QStringLiteral("tabela store_stock_total nije provjerena: ") + error);
    // Some installations' own small schemas keep no documents.
    if (db.record(QStringLiteral("document_item")).isEmpty() || db.record(QStringLiteral("document")).isEmpty())
        return SchemaSteps::Outcome::done();
    const qint64 lines = SchemaIndex::estimatedRows(db, QStringLiteral("document_item"));
    if (lines > SchemaIndex::largeTable)
        SchemaSteps::progress(QStringLiteral("Racunaju se zalihe po magacinima iz oko %1 stavki dokumenata, to moze "
                                             "potrajati")
                                  .arg(lines));
    const bool sqlite = isSqlite(db);
    QStringList statements { sqlite ? QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total (subject_id INT NOT "
                                                     "NULL, item_id INT NOT NULL, quantity FLOAT(15,3) NOT NULL DEFAULT "
                                                     "0, line_count INT NOT NULL DEFAULT 0, PRIMARY KEY (subject_id, "
                                                     "item_id))")
                                    : QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total (subject_id int NOT "
                                                     "NULL, item_id int NOT NULL, quantity decimal(15,3) NOT NULL "
                                                     "DEFAULT 0, line_count int NOT NULL DEFAULT 0, PRIMARY KEY "
                                                     "(subject_id, item_id)) ENGINE=InnoDB") };
    int written = -1;
    if (sqlite) {
        // The triggers come and the totals are set in one transaction.
        for (const char *name : kTriggers)
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name));
        statements += triggers(db);
        if (!SchemaSteps::execAll(db, { QStringLiteral("BEGIN IMMEDIATE") }, &error))
            return SchemaSteps::Outcome::failed(error);
        if (SchemaSteps::execAll(db, statements, &error))
            written = fill(db, &error);
        QString ignored;
        if (written < 0 || !SchemaSteps::execAll(db, { QStringLiteral("COMMIT") }, &error)) {
            SchemaSteps::execAll(db, { QStringLiteral("ROLLBACK") }, &ignored);
            return SchemaSteps::Outcome::failed(error);
        }
    } else {
        // MariaDB commits each definition by itself; a second till starting at once
        // replaces the triggers with the same ones, and its totals, set in a transaction
        // of their own, are the same.
        statements += triggers(db);
        if (!SchemaSteps::execAll(db, statements, &error))
            return SchemaSteps::Outcome::failed(error);
        written = rebuild(db, &error);
        if (written < 0)
            return SchemaSteps::Outcome::failed(error);
    }
    return SchemaSteps::Outcome::made(
        QStringLiteral("zalihe po magacinima izracunate iz dokumenata (%1 zapisa), odrzavaju ih okidaci").arg(written));
}
