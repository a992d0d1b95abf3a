#include "pos/backoffice/storestocktotals.h"

#include "db/schemaindex.h"
#include "db/serverlock.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace {
const char *const kTable = "store_stock_total";
// One row once a fill has written its last slice: the totals are whole from then on.
const char *const kMark = "store_stock_total_filled";
const char *const kTriggers[] = { "store_stock_total__document_bu", "store_stock_total__document_au",
                                  "store_stock_total__document_bd", "store_stock_total__line_ai",
                                  "store_stock_total__line_ad",     "store_stock_total__line_au" };

// Totals written per slice: four values each, under SQLite's oldest limit of 999 bound
// values, and few enough rows that a sale's trigger waits for a slice only a moment.
constexpr int kSliceRows = 200;
// A slice that lost a lock to a sale (a deadlock's victim) is written again.
constexpr int kSliceTries = 3;
// The trigger definitions wait for every open transaction on the documents' tables, and
// every sale that comes meanwhile waits behind them: they wait briefly, or not at all.
constexpr int kDefinitionWaitSeconds = 1;
// A second till starting at once waits for the first one's fill, then finds it made.
constexpr int kFillLockWaitSeconds = 10 * 60;

StoreStockTotals::SliceHook &sliceHook()
{
    static StoreStockTotals::SliceHook hook;
    return hook;
}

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

/// The names of the table, the mark and the triggers that `db` has.
QStringList madeNames(const QSqlDatabase &db, bool *known, QString *error)
{
    QSqlQuery query(db);
    *known
        = query.exec(isSqlite(db) ? QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                                   "AND name LIKE 'store!_stock!_total%' ESCAPE '!'")
                                  : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                   "table_schema = DATABASE() AND table_name LIKE "
                                                   "'store!_stock!_total%' ESCAPE '!' UNION ALL SELECT trigger_name "
                                                   "FROM information_schema.triggers WHERE trigger_schema = "
                                                   "DATABASE() AND trigger_name LIKE 'store!_stock!_total%' ESCAPE "
                                                   "'!'"));
    QStringList names;
    if (!*known) {
        *error = query.lastError().text();
        return names;
    }
    while (query.next())
        names << query.value(0).toString();
    return names;
}

bool allTriggers(const QStringList &names)
{
    for (const char *name : kTriggers) {
        if (!names.contains(QLatin1String(name)))
            return false;
    }
    return true;
}

/// Whether the fill's mark is written; false with `error` set when it cannot be read.
bool marked(const QSqlDatabase &db, bool *known, QString *error)
{
    QSqlQuery query(db);
    *known = query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kMark))) && query.next();
    if (!*known) {
        *error = query.lastError().text();
        return false;
    }
    return query.value(0).toInt() > 0;
}
} // namespace

bool StoreStockTotals::present(const QSqlDatabase &db, bool *known, QString *error)
{
    const QStringList names = madeNames(db, known, error);
    if (!*known || !names.contains(QLatin1String(kTable)) || !names.contains(QLatin1String(kMark))
        || !allTriggers(names))
        return false;
    return marked(db, known, error);
}

void StoreStockTotals::setSliceHook(const SliceHook &hook)
{
    sliceHook() = hook;
}

namespace {
/// One total's correction: what the documents say less what the table holds.
struct Correction
{
    QVariant subject;
    QVariant item;
    // As the server gives it (text of a decimal on MariaDB), so that it is added exactly.
    QVariant quantity;
    QVariant lines;
};

/// Reads, in one snapshot, how far every total is from the closed documents' lines: plain
/// reads that lock nothing, the documents and the table at the same moment. A sale
/// committed after the snapshot is in neither, and its triggers add its own increments on
/// top of whatever the slices write. False with `error` set when the read failed.
bool readCorrections(const QSqlDatabase &db, QVector<Correction> *corrections, QString *error)
{
    const bool sqlite = isSqlite(db);
    // SQLite in WAL: one read transaction sees one moment while writers go on.
    const QStringList begin = sqlite ? QStringList { QStringLiteral("BEGIN") }
                                     : QStringList { QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"),
                                                     QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT") };
    if (!SchemaSteps::execAll(db, begin, error))
        return false;
    // The view's definition of the numbers: every closed document's lines with an item, in
    // for its customer, out for its supplier; less what the table holds. The lines are read
    // once, summed by document parties and item, and each sum counted for both parties.
    // SQLite keeps the quantities as floating point: a difference below the documents'
    // three decimals is none.
    const QString difference = QStringLiteral(
        "SELECT t.subject_id, t.item_id, ROUND(SUM(t.quantity), 3), SUM(t.line_count) FROM (SELECT CASE WHEN s.k = 1 "
        "THEN p.customer_id ELSE p.supplier_id END AS subject_id, p.item_id AS item_id, s.k * p.quantity AS quantity, "
        "p.line_count AS line_count FROM (SELECT d.customer_id, d.supplier_id, di.item_id, SUM(di.quantity) AS "
        "quantity, COUNT(*) AS line_count FROM document d INNER JOIN document_item di ON d.id = di.document_id WHERE "
        "d.status = 'ok' AND di.item_id IS NOT NULL GROUP BY d.customer_id, d.supplier_id, di.item_id) p CROSS JOIN "
        "(SELECT 1 AS k UNION ALL SELECT -1) s WHERE CASE WHEN s.k = 1 THEN p.customer_id ELSE p.supplier_id END IS "
        "NOT NULL UNION ALL SELECT subject_id, item_id, -quantity, -line_count FROM store_stock_total) t GROUP BY "
        "t.subject_id, t.item_id HAVING ROUND(SUM(t.quantity), 3) <> 0 OR SUM(t.line_count) <> 0");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    const bool read = query.exec(difference);
    if (read) {
        while (query.next())
            corrections->append({ query.value(0), query.value(1), query.value(2), query.value(3) });
    }
    if (!read || query.lastError().isValid()) {
        *error = difference + QStringLiteral(": ") + query.lastError().text();
        QString ignored;
        SchemaSteps::execAll(db, { QStringLiteral("ROLLBACK") }, &ignored);
        return false;
    }
    query.finish();
    return SchemaSteps::execAll(db, { QStringLiteral("COMMIT") }, error);
}

/// Adds corrections `from` .. `from + count - 1` to the totals in a transaction of its own,
/// with the mark when `last`.
bool writeSlice(const QSqlDatabase &db, const QVector<Correction> &corrections, int from, int count, bool last,
                QString *error)
{
    QSqlDatabase connection = db;
    if (!connection.transaction()) {
        *error = connection.lastError().text();
        return false;
    }
    bool ok = true;
    if (count > 0) {
        QStringList rows;
        for (int i = 0; i < count; ++i)
            rows << QStringLiteral("(?, ?, ?, ?)");
        QSqlQuery insert(db);
        ok = insert.prepare(QStringLiteral("INSERT INTO store_stock_total (subject_id, item_id, quantity, line_count) "
                                           "VALUES ")
                            + rows.join(QStringLiteral(", ")) + upsert(db));
        for (int i = from; ok && i < from + count; ++i) {
            const Correction &c = corrections.at(i);
            for (const QVariant &value : { c.subject, c.item, c.quantity, c.lines })
                insert.addBindValue(value);
        }
        ok = ok && insert.exec();
        if (!ok)
            *error = insert.lastError().text();
    }
    if (ok && last)
        ok = SchemaSteps::execAll(db, { QStringLiteral("REPLACE INTO %1 (id) VALUES (1)").arg(QLatin1String(kMark)) },
                                  error);
    if (ok && !connection.commit()) {
        *error = connection.lastError().text();
        ok = false;
    }
    if (!ok)
        connection.rollback();
    return ok;
}

/// Brings every total to what the closed documents' lines say, the triggers in place; the
/// number of totals corrected, or -1.
int fill(const QSqlDatabase &db, QString *error)
{
    QVector<Correction> corrections;
    if (!readCorrections(db, &corrections, error))
        return -1;
    // At least one slice: the mark is written with the last, even when nothing was to correct.
    const int slices = qMax(1, int((corrections.size() + kSliceRows - 1) / kSliceRows));
    for (int slice = 0; slice < slices; ++slice) {
        if (sliceHook() && !sliceHook()(slice)) {
            *error = QStringLiteral("racunanje zaliha prekinuto");
            return -1;
        }
        const int from = slice * kSliceRows;
        const int count = qMin(kSliceRows, corrections.size() - from);
        bool written = false;
        for (int attempt = 0; attempt < kSliceTries && !written; ++attempt)
            written = writeSlice(db, corrections, from, count, slice == slices - 1, error);
        if (!written)
            return -1;
    }
    return corrections.size();
}

/// Makes the triggers in place of any there. On MariaDB each definition waits for every
/// open transaction on its table and holds up the sales that come meanwhile: it waits
/// `kDefinitionWaitSeconds` at most and the step is tried again at the next start.
bool makeTriggers(const QSqlDatabase &db, QString *error)
{
    if (isSqlite(db)) {
        // The old triggers go and the new come in one transaction.
        QStringList statements { QStringLiteral("BEGIN IMMEDIATE") };
        for (const char *name : kTriggers)
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name));
        statements += triggers(db);
        statements << QStringLiteral("COMMIT");
        if (SchemaSteps::execAll(db, statements, error))
            return true;
        QString ignored;
        SchemaSteps::execAll(db, { QStringLiteral("ROLLBACK") }, &ignored);
        return false;
    }
    QSqlQuery wait(db);
    if (!wait.exec(QStringLiteral("SELECT @@SESSION.lock_wait_timeout")) || !wait.next()) {
        *error = wait.lastError().text();
        return false;
    }
    const QString previous = QString::number(wait.value(0).toLongLong());
    // CREATE OR REPLACE swaps a trigger at once: no sale runs between the old and the new.
    const bool made = SchemaSteps::execAll(
        db,
        QStringList { QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(kDefinitionWaitSeconds) } + triggers(db),
        error);
    QString restoreError;
    const bool restored = SchemaSteps::execAll(
        db, { QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(previous) }, &restoreError);
    if (made && !restored)
        *error = restoreError;
    return made && restored;
}
} // namespace

int StoreStockTotals::rebuild(const QSqlDatabase &db, QString *error)
{
    // Two fills at once would both add the same difference.
    ServerLock lock(db, QStringLiteral("stock totals"));
    if (!lock.take(kFillLockWaitSeconds)) {
        *error = QStringLiteral("drugi uredjaj racuna zalihe po magacinima");
        return -1;
    }
    return fill(db, error);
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
    ServerLock lock(db, QStringLiteral("stock totals"));
    if (!lock.take(kFillLockWaitSeconds))
        return SchemaSteps::Outcome::failed(QStringLiteral("drugi uredjaj predugo racuna zalihe po magacinima"));
    // A till that started at the same moment may have made them while this one waited.
    if (present(db, &known, &error))
        return SchemaSteps::Outcome::done();
    const QStringList names = madeNames(db, &known, &error);
    if (!known)
        return SchemaSteps::Outcome::failed(QStringLiteral("tabela store_stock_total nije provjerena: ") + error);
    const qint64 lines = SchemaIndex::estimatedRows(db, QStringLiteral("document_item"));
    if (lines > SchemaIndex::largeTable)
        SchemaSteps::progress(QStringLiteral("Racunaju se zalihe po magacinima iz oko %1 stavki dokumenata, to moze "
                                             "potrajati")
                                  .arg(lines));
    const bool sqlite = isSqlite(db);
    // The mark goes before any trigger is made again: totals a missing trigger let drift
    // are not read until the fill has corrected them.
    const QStringList tables {
        sqlite
            ? QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total (subject_id INT NOT NULL, item_id INT NOT "
                             "NULL, quantity FLOAT(15,3) NOT NULL DEFAULT 0, line_count INT NOT NULL DEFAULT 0, "
                             "PRIMARY KEY (subject_id, item_id))")
            : QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total (subject_id int NOT NULL, item_id int NOT "
                             "NULL, quantity decimal(15,3) NOT NULL DEFAULT 0, line_count int NOT NULL DEFAULT 0, "
                             "PRIMARY KEY (subject_id, item_id)) ENGINE=InnoDB"),
        sqlite ? QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total_filled (id INT NOT NULL PRIMARY KEY)")
               : QStringLiteral("CREATE TABLE IF NOT EXISTS store_stock_total_filled (id int NOT NULL PRIMARY KEY) "
                                "ENGINE=InnoDB"),
        QStringLiteral("DELETE FROM store_stock_total_filled"),
    };
    if (!SchemaSteps::execAll(db, tables, &error))
        return SchemaSteps::Outcome::failed(error);
    if (!allTriggers(names) && !makeTriggers(db, &error))
        return SchemaSteps::Outcome::failed(
            QStringLiteral("okidaci tabele store_stock_total nisu napravljeni, pokusace se pri sljedecem pokretanju: ")
            + error);
    const int corrected = fill(db, &error);
    if (corrected < 0)
        return SchemaSteps::Outcome::failed(error);
    return SchemaSteps::Outcome::made(
        QStringLiteral("zalihe po magacinima izracunate iz dokumenata (%1 zapisa ispravljeno), odrzavaju ih okidaci")
            .arg(corrected));
}
