#include "pushbatch.h"

#include "db/sqlquery.h"
#include "fiscal/framework/fiscalizer.h"
#include "fiscal/framework/fiscalprinter.h"
#include "trade/documents/document.h"
#include "trade/documents/fiscalclosure.h"
#include "trade/users/shift.h"

#include <QDebug>
#include <QSqlError>

#include <climits>

const QString PushBatch::markerTable = QStringLiteral("document_resend");

namespace {
const QString kJoins = QStringLiteral(" INNER JOIN document_type ON document.type_id = document_type.id where "
                                      "status = 'ok' and document_type.sync != 0");
const QString kUnsent = QStringLiteral("  AND status = 'ok' and remote_id IS NULL");

// A document's row as a push read it, with its fiscal row: what tells a held document
// from one that got its number, its fiscal data or a status since it was read.
void addToPrint(QByteArray &print, const QSqlRecord &row)
{
    for (int i = 0; i < row.count(); ++i) {
        print += row.isNull(i) ? QByteArray("\x1e") : row.value(i).toString().toUtf8();
        print += '\x1f';
    }
    print += '\x1d';
}

// The rows a push sends, for its one log line: how many, and the range of their ids.
QString idRange(const QJsonArray &rows)
{
    if (rows.isEmpty())
        return QStringLiteral("0");
    int low = INT_MAX;
    int high = INT_MIN;
    for (const QJsonValue &row : rows) {
        const int id = row.toObject().value(QStringLiteral("id")).toInt();
        low = qMin(low, id);
        high = qMax(high, id);
    }
    return QStringLiteral("%1 (id %2-%3)").arg(rows.size()).arg(low).arg(high);
}

bool failed(const SqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}
} // namespace

PushBatch::PushBatch(const QSqlDatabase &db, bool all, bool numbersFirst, const QDateTime &now)
    : m_db(db)
    , m_all(all)
    , m_numbersFirst(numbersFirst)
    , m_now(now)
{
}

PushBatch::~PushBatch() = default;

QString PushBatch::documentStatement(bool all)
{
    return QStringLiteral("select document.* from document") + kJoins + (all ? QString() : kUnsent);
}

QString PushBatch::markedStatement()
{
    // CROSS JOIN keeps SQLite's planner, which has no statistics of either table, from
    // reading every document to find the few marked; to MariaDB it is the inner join.
    return QStringLiteral("select document.* from %1 CROSS JOIN document ON document.id = %1.document_id INNER JOIN "
                          "document_type ON document.type_id = document_type.id where status = 'ok' and "
                          "document_type.sync != 0 and remote_id IS NOT NULL")
        .arg(markerTable);
}

bool PushBatch::holdsNumber(const QVariant &fiscalId)
{
    if (fiscalId.isNull())
        return false;
    const int id = fiscalId.toInt();
    return id != 0 && id != kFiscalNumberUnknown;
}

bool PushBatch::numberAwaited(bool numbersFirst, int fiscalKind, int periodId)
{
    return numbersFirst && fiscalKind >= 1 && fiscalKind <= 3 && periodId > 0;
}

bool PushBatch::hasMarkerTable()
{
    SqlQuery query(m_db);
    query.prepare(m_db.driverName() == QLatin1String("QSQLITE")
                      ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")
                      : QStringLiteral("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                                       "TABLE_NAME = ?"));
    query.addBindValue(markerTable);
    return query.exec() && query.next();
}

SchemaSteps::Outcome PushBatch::ensureMarkerTable(const QSqlDatabase &db)
{
    PushBatch probe(db, false, false, QDateTime());
    if (probe.hasMarkerTable())
        return SchemaSteps::Outcome::done();
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    SqlQuery query(db);
    if (!query.exec(sqlite ? QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (document_id INTEGER NOT NULL PRIMARY KEY)")
                                 .arg(markerTable)
                           : QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (document_id INT NOT NULL PRIMARY KEY) "
                                            "ENGINE=InnoDB")
                                 .arg(markerTable)))
        return SchemaSteps::Outcome::failed(query.lastError().text());
    return SchemaSteps::Outcome::made(QStringLiteral("tabela %1 napravljena").arg(markerTable));
}

bool PushBatch::readShifts(QList<Shift *> *shifts, QString *error)
{
    SqlQuery query(m_db);
    if (!query.exec(m_all ? QStringLiteral("select * from shift")
                          : QStringLiteral("select * from shift where remote_version IS NULL")))
        return failed(query, error);
    while (query.next()) {
        auto *shift = new Shift;
        shift->loadRecord(query.record());
        shifts->append(shift);
    }
    return true;
}

bool PushBatch::readFiscalKinds(QString *error)
{
    if (!m_numbersFirst)
        return true;
    SqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT id, fiscal FROM document_type")))
        return failed(query, error);
    while (query.next())
        m_fiscalKinds.insert(query.value(0).toInt(), query.value(1).toInt());
    return true;
}

bool PushBatch::periodClosed(int periodId)
{
    const auto known = m_periodClosed.constFind(periodId);
    if (known != m_periodClosed.constEnd())
        return known.value();
    SqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT * FROM fiscal_closure WHERE id = ?"));
    query.addBindValue(periodId);
    bool closed = false;
    if (!query.exec()) {
        // Unreadable now: the document waits for a push that can tell.
        qWarning() << "Fiskalni period" << periodId << "nije procitan:" << query.lastError().text();
    } else if (!query.next()) {
        // A period nobody keeps numbers nothing: its documents go as they are.
        closed = true;
    } else {
        FiscalClosure period;
        period.loadRecord(query.record());
        const QDateTime at = period.closedAt();
        closed = at.isValid() && at <= m_now;
    }
    m_periodClosed.insert(periodId, closed);
    return closed;
}

bool PushBatch::waitsForNumber(const QSqlRecord &row)
{
    const int periodId = row.value(QStringLiteral("fiscal_closure_id")).toInt();
    const int kind = m_fiscalKinds.value(row.value(QStringLiteral("type_id")).toInt());
    if (!numberAwaited(m_numbersFirst, kind, periodId) || holdsNumber(row.value(QStringLiteral("fiscal_id"))))
        return false;
    // The start-up journal match may still give it its number, whether or not its period
    // has closed meanwhile.
    return FiscalPrinter::inJournalMatch(row.value(QStringLiteral("id")).toInt()) || !periodClosed(periodId);
}

void PushBatch::take(const QSqlRecord &row, bool marked, const std::function<bool(const QSqlRecord &)> &heldBack)
{
    const int id = row.value(QStringLiteral("id")).toInt();
    if (marked) {
        m_marked.insert(id);
        // Sent already as it was: again only with its number, and once per push.
        if (m_rows.contains(id) || !holdsNumber(row.value(QStringLiteral("fiscal_id"))))
            return;
    }
    if (heldBack && heldBack(row)) {
        ++m_waitingForPartner;
        return;
    }
    if (!marked && waitsForNumber(row)) {
        ++m_waitingForNumber;
        return;
    }
    m_rows.insert(id, row);
    addToPrint(m_prints[id], row);
}

bool PushBatch::addFiscalRows(const QString &statement, const QVariantList &values, QString *error)
{
    SqlQuery fiscalRows(m_db);
    fiscalRows.prepare(statement);
    for (const QVariant &value : values)
        fiscalRows.addBindValue(value);
    if (!fiscalRows.exec())
        return failed(fiscalRows, error);
    while (fiscalRows.next()) {
        const QSqlRecord row = fiscalRows.record();
        const auto it = m_prints.find(row.value(QStringLiteral("id")).toInt());
        if (it != m_prints.end())
            addToPrint(it.value(), row);
    }
    return true;
}

bool PushBatch::readDocuments(const std::function<bool(const QSqlRecord &)> &heldBack, QString *error)
{
    if (!readFiscalKinds(error))
        return false;
    {
        SqlQuery documents(m_db);
        if (!documents.exec(documentStatement(m_all)))
            return failed(documents, error);
        while (documents.next())
            take(documents.record(), false, heldBack);
    }
    const bool marks = hasMarkerTable();
    if (marks) {
        SqlQuery documents(m_db);
        if (!documents.exec(markedStatement()))
            return failed(documents, error);
        while (documents.next())
            take(documents.record(), true, heldBack);
    }
    // Read after the documents: a fiscal row written in between is in the print, and the
    // document's next read shows the change.
    if (!addFiscalRows(QStringLiteral("select fiscal.* from fiscal INNER JOIN document ON fiscal.id = document.id")
                           + kJoins + (m_all ? QString() : kUnsent),
                       QVariantList(), error))
        return false;
    // The fiscal rows of the marked documents that go again, each by its key.
    QVariantList again;
    for (const int id : qAsConst(m_marked)) {
        if (m_rows.contains(id))
            again << id;
    }
    if (again.isEmpty())
        return true;
    const QString placeholders = QStringLiteral("?,").repeated(again.size()).chopped(1);
    return addFiscalRows(QStringLiteral("select fiscal.* from fiscal where id IN (%1)").arg(placeholders), again,
                         error);
}

QList<Document *> PushBatch::load(const QList<int> &ids, QThread *thread) const
{
    QList<Document *> documents;
    for (const int id : ids) {
        auto *document = new Document;
        document->loadRecord(m_rows.value(id));
        document->moveToThread(thread);
        documents.append(document);
    }
    return documents;
}

std::function<bool(const QSqlRecord &)> PushBatch::namingAnyOf(const QSet<int> &partners, const QStringList &columns)
{
    if (partners.isEmpty())
        return {};
    return [partners, columns](const QSqlRecord &row) {
        for (const QString &name : columns) {
            if (partners.contains(row.value(name).toInt()))
                return true;
        }
        return false;
    };
}

QString PushBatch::logLine(const QJsonArray &shifts, const QJsonArray &documents, int waitingForNumber)
{
    return QStringLiteral("Slanje na server: smjena %1 dokumenata %2 ceka fiskalni broj %3")
        .arg(idRange(shifts), idRange(documents))
        .arg(waitingForNumber);
}

bool PushBatch::noteConfirmed(const QSqlDatabase &db, int id, bool unnumbered, bool wasMarked, QString *error)
{
    if (!unnumbered && !wasMarked)
        return true;
    if (!unnumbered) {
        SqlQuery drop(db);
        drop.prepare(QStringLiteral("DELETE FROM %1 WHERE document_id = ?").arg(markerTable));
        drop.addBindValue(id);
        return drop.exec() || failed(drop, error);
    }
    const auto isMarked = [&db, id] {
        SqlQuery query(db);
        query.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE document_id = ?").arg(markerTable));
        query.addBindValue(id);
        return query.exec() && query.next();
    };
    if (wasMarked || isMarked())
        return true;
    SqlQuery mark(db);
    mark.prepare(QStringLiteral("INSERT INTO %1 (document_id) VALUES (?)").arg(markerTable));
    mark.addBindValue(id);
    // The other till's push may have marked it meanwhile.
    return mark.exec() || isMarked() || failed(mark, error);
}
