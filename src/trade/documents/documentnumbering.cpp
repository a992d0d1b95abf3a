// Numbering a closed document within its series and year.
#include "trade/documents/document.h"

#include "db/baza.h"
#include "db/schemaindex.h"
#include "db/sequence.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

bool Document::generateDocumentNumber()
{
    const DocumentType *type = documentType();
    if (!type) {
        qCritical() << objectName() << "Nepoznat tip dokumenta, generisanje broja nije izvrseno";
        return true;
    }
    if (type->code() == 0) {
        qDebug() << objectName() << "Generisanje sifre za dokument je iskljuceno";
        return true;
    }
    if (number() > 0) {
        qCritical() << objectName() << QStringLiteral("Dokument %1 ima generisan broj %2").arg(id()).arg(number());
        return false;
    }
    if (status() != QLatin1String("ok")) {
        qCritical() << objectName()
                    << QStringLiteral("Dokument %1 nema ispravan status (ok), broj nije generisan").arg(id());
        return false;
    }
    const Subject *store = nullptr;
    for (const Record *row : qAsConst(SubjectModel::instance()->rows)) {
        if (row->id() == supplierId()) {
            store = static_cast<const Subject *>(row);
            break;
        }
    }
    if (!store) {
        qCritical() << "Greska kreiranja sekvence: Nije podešen magacin" << supplierId();
        return false;
    }
    // The number itself is drawn by the next save, inside its transaction: two tills
    // numbering at once never get the same one, and a failed save hands none out.
    m_numbering.series = type->code();
    m_numbering.store = store->code();
    return true;
}

QString Document::codePrefix(int year) const
{
    return QStringLiteral("%1.%2.%3.").arg(m_numbering.store).arg(typeId() % 256).arg(year);
}

namespace {
/// `text` for a LIKE with '!' as its escape character: its own wildcards match themselves.
QString likePrefix(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('!'), QLatin1String("!!"));
    escaped.replace(QLatin1Char('%'), QLatin1String("!%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("!_"));
    return escaped + QLatin1Char('%');
}

/// The first text after every text that starts with `prefix` (its last character one up).
QString pastPrefix(const QString &prefix)
{
    QString past = prefix;
    past[past.size() - 1] = QChar(past.at(past.size() - 1).unicode() + 1);
    return past;
}
} // namespace

namespace {
// The index on the documents' date that a start-up step makes.
const char *const kDateIndex = "document__issue_date_status_supplier_type";
// The numbering's own indexes: a series' numbers by type and year, the codes by their
// prefix and number. MAX is read from the end of each, one seek a type or prefix.
const char *const kNumberIndex = "document__type_year_number";
const char *const kCodeIndex = "document__code_prefix_number";

// SQLite's expressions of the year and of the code's parts, written the same in the index
// and in the statements (its planner matches them as written). The year is the text's own:
// a text written in another offset than the till's may fall in the next or the last year
// by the clock here, which is why the period is still checked and the days around the
// year's edges read apart. The prefix is the code up to its last dot: a code whose part
// after the store, type and year holds another dot is of no local form and not read.
const char *const kSqliteYear = "substr(issue_date, 1, 4)";
const char *const kSqlitePrefix = "rtrim(code, replace(code, '.', ''))";
const char *const kSqliteCodeNumber = "CAST(substr(code, length(rtrim(code, replace(code, '.', ''))) + 1) AS INTEGER)";

// MariaDB knows no index over an expression: hidden virtual columns hold them (not read by
// SELECT *, not written by a record). A virtual column's value that fails a conversion
// fails the row's write under the strict mode, so the number is what CAST would read of
// the part (blanks, a plus sign, leading zeros and digits), taken by a pattern first, NULL
// when there is none. With these indexed, a column added to the documents later costs a
// rebuild of the table (MariaDB adds none in place then): the step runs after the others.
const char *const kMysqlColumns[][2] = {
    { "number_year", "SMALLINT AS (YEAR(issue_date)) VIRTUAL INVISIBLE" },
    { "code_prefix",
      "VARCHAR(45) AS (LEFT(code, CHAR_LENGTH(code) - CHAR_LENGTH(SUBSTRING_INDEX(code, '.', -1)))) VIRTUAL "
      "INVISIBLE" },
    { "code_number",
      "BIGINT AS (CAST(NULLIF(REGEXP_SUBSTR(SUBSTRING_INDEX(code, '.', -1), "
      "'^[[:space:]]*[+]?0*[0-9]{1,18}'), '') AS SIGNED)) VIRTUAL INVISIBLE" },
};

SchemaIndex numberIndex()
{
    return SchemaIndex(QLatin1String(kNumberIndex), QStringLiteral("document"),
                       QStringLiteral("(type_id, %1, number)").arg(QLatin1String(kSqliteYear)),
                       QStringLiteral("(type_id, number_year, number)"));
}

SchemaIndex codeIndex()
{
    return SchemaIndex(QLatin1String(kCodeIndex), QStringLiteral("document"),
                       QStringLiteral("(%1, %2)").arg(QLatin1String(kSqlitePrefix), QLatin1String(kSqliteCodeNumber)),
                       QStringLiteral("(code_prefix, code_number)"));
}

QString databaseKey(const QSqlDatabase &db)
{
    return QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

/// MariaDB's databases (server and name) where the numbering's indexes were found: once
/// there they stay, and the server's catalogue costs a sale a millisecond or two to ask.
QSet<QString> &indexedDatabases()
{
    static QSet<QString> known;
    return known;
}

QMutex &indexedDatabasesLock()
{
    static QMutex lock;
    return lock;
}

/// Whether the numbering's indexes are there (a server may have refused the step); on
/// MariaDB `dateIndex` says whether the date index is, when they are not.
bool hasNumberingIndexes(QSqlDatabase &db, bool *dateIndex)
{
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    if (!sqlite) {
        QMutexLocker locker(&indexedDatabasesLock());
        if (indexedDatabases().contains(databaseKey(db)))
            return true;
    }
    SqlQuery index(db);
    index.prepare(sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN (?, ?, ?)")
                         : QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE "
                                          "table_schema = DATABASE() AND table_name = 'document' AND index_name IN "
                                          "(?, ?, ?)"));
    for (const char *name : { kNumberIndex, kCodeIndex, kDateIndex })
        index.addBindValue(QLatin1String(name));
    QStringList found;
    if (index.exec()) {
        while (index.next())
            found << index.value(0).toString();
    }
    *dateIndex = found.contains(QLatin1String(kDateIndex));
    const bool indexed = found.contains(QLatin1String(kNumberIndex)) && found.contains(QLatin1String(kCodeIndex));
    if (indexed && !sqlite) {
        QMutexLocker locker(&indexedDatabasesLock());
        indexedDatabases().insert(databaseKey(db));
    }
    return indexed;
}

/// Without the numbering's indexes: the year's numbers by the date index, the codes by
/// the range of the code's index.
QString yearNumbersStatement(const QSqlDatabase &db, bool byDate)
{
    const SqlPeriod period(QStringLiteral("d.issue_date"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    // SQLite compares the stored texts as moments, through a function no index serves: a
    // plain text range on the column, a day wider on each side than any stored form can
    // stray, lets the date index pick the year's documents first. MariaDB, with a year of
    // a large table to read, judged reading the whole table cheaper than the year by the
    // date index.
    const QString range = sqlite ? QStringLiteral(" AND d.issue_date >= ? AND d.issue_date < ?") : QString();
    const QString hint
        = !sqlite && byDate ? QStringLiteral(" FORCE INDEX (%1)").arg(QLatin1String(kDateIndex)) : QString();
    return QStringLiteral("SELECT COALESCE(MAX(d.number), 0) FROM document d%1 INNER JOIN document_type dt ON "
                          "dt.id = d.type_id WHERE dt.code = ? AND ")
               .arg(hint)
        + period.sql(db) + range;
}

QString codeRangeStatement(const QSqlDatabase &db)
{
    // The range over the code is what the code's index answers (SQLite's LIKE ignores case,
    // which its index on the column does not); the LIKE keeps the comparison the one it
    // was on MariaDB.
    return QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTR(code, ?) AS %1)), 0) FROM document "
                          "WHERE code >= ? AND code < ? AND code LIKE ? ESCAPE '!'")
        .arg(db.driverName() == QLatin1String("QSQLITE") ? QStringLiteral("INTEGER") : QStringLiteral("SIGNED"));
}

/// The year's bounds for `period`'s placeholders.
SqlPeriod yearPeriod(int year)
{
    return SqlPeriod(QStringLiteral("d.issue_date"), QDateTime(QDate(year, 1, 1), QTime(0, 0)),
                     QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)));
}

bool readNumber(SqlQuery &query, qint64 *number)
{
    if (!query.exec() || !query.next()) {
        qCritical() << "Greska kreiranja sekvence" << query.lastError().text();
        return false;
    }
    *number = query.value(0).toLongLong();
    return true;
}
} // namespace

QString Document::seriesNumberStatement(const QSqlDatabase &db)
{
    const QString period = yearPeriod(2000).sql(db);
    if (db.driverName() != QLatin1String("QSQLITE")) {
        // The DATETIME column holds the local time the period compares: its year is the
        // period.
        return QStringLiteral("SELECT COALESCE(MAX(n.number), 0) FROM (SELECT (SELECT d.number FROM document d "
                              "WHERE d.type_id = dt.id AND d.number_year = ? ORDER BY d.number DESC LIMIT 1) AS "
                              "number FROM document_type dt WHERE dt.code = ?) n");
    }
    // A type's documents of the year's text, from the highest number down to the first
    // within the year by the clock here; then those of the last day before the year's text
    // and of the first one after it that are within it, by the date index (a MAX there
    // would invite the planner to walk the number's index from its end instead).
    return QStringLiteral("SELECT COALESCE(MAX(n.number), 0) FROM (SELECT (SELECT d.number FROM document d WHERE "
                          "d.type_id = dt.id AND substr(d.issue_date, 1, 4) = ? AND %1 ORDER BY d.number DESC "
                          "LIMIT 1) AS number FROM document_type dt WHERE dt.code = ? UNION ALL SELECT "
                          "d.number FROM document d INNER JOIN document_type dt ON dt.id = d.type_id WHERE "
                          "dt.code = ? AND %1 AND ((d.issue_date >= ? AND d.issue_date < ?) OR (d.issue_date >= ? "
                          "AND d.issue_date < ?))) n")
        .arg(period);
}

QString Document::codeNumberStatement(const QSqlDatabase &db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return QStringLiteral("SELECT COALESCE(MAX(code_number), 0) FROM document WHERE code_prefix = ?");
    return QStringLiteral("SELECT COALESCE((SELECT %1 FROM document WHERE %2 = ? ORDER BY %1 DESC LIMIT 1), 0)")
        .arg(QLatin1String(kSqliteCodeNumber), QLatin1String(kSqlitePrefix));
}

SchemaSteps::Outcome Document::ensureNumberingIndexes(const QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE"))
        return makeNumberingIndexes(db);
    // The columns come instantly and the indexes are built while the other tills sell, but
    // each definition first waits for every open transaction on the documents, and sales
    // queue behind a definition that waits: a few seconds, then the step is tried at the
    // next start (the numbering reads the year as before meanwhile).
    QSqlQuery wait(db);
    if (!wait.exec(QStringLiteral("SELECT @@SESSION.lock_wait_timeout")) || !wait.next())
        return SchemaSteps::Outcome::failed(wait.lastError().text());
    const QString previous = QString::number(wait.value(0).toLongLong());
    QSqlQuery set(db);
    if (!set.exec(QStringLiteral("SET SESSION lock_wait_timeout = 2")))
        return SchemaSteps::Outcome::failed(set.lastError().text());
    const SchemaSteps::Outcome outcome = makeNumberingIndexes(db);
    QSqlQuery restore(db);
    if (!restore.exec(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(previous)) && outcome)
        return SchemaSteps::Outcome::failed(restore.lastError().text());
    return outcome;
}

SchemaSteps::Outcome Document::makeNumberingIndexes(const QSqlDatabase &db)
{
    QStringList made;
    if (db.driverName() != QLatin1String("QSQLITE")) {
        QSqlRecord present = db.record(QStringLiteral("document"));
        if (present.isEmpty())
            return SchemaSteps::Outcome::failed(QStringLiteral("tabela document nije dostupna: ")
                                                + db.lastError().text());
        QStringList added;
        for (const auto &column : kMysqlColumns) {
            const QString name = QLatin1String(column[0]);
            if (present.contains(name))
                continue;
            // A second till starting on the same server may add it meanwhile.
            QSqlQuery add(db);
            if (add.exec(QStringLiteral("ALTER TABLE document ADD COLUMN %1 %2").arg(name, QLatin1String(column[1]))))
                added << name;
            else if (!db.record(QStringLiteral("document")).contains(name))
                return SchemaSteps::Outcome::failed(
                    QStringLiteral("kolona document.%1 nije dodana: %2").arg(name, add.lastError().text()));
        }
        if (!added.isEmpty())
            made << QStringLiteral("Tabeli document dodane kolone ") + added.join(QStringLiteral(", "));
    }
    for (const SchemaIndex &index : { numberIndex(), codeIndex() }) {
        const SchemaSteps::Outcome outcome = index.ensure(db);
        if (!outcome)
            return outcome;
        if (!outcome.changed.isEmpty())
            made << outcome.changed;
    }
    return SchemaSteps::Outcome::made(made.join(QStringLiteral("; ")));
}

bool Document::storedMaximum(QSqlDatabase &db, int year, qint64 *highest)
{
    const SqlPeriod period = yearPeriod(year);
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    const QString prefix = codePrefix(year);
    bool dateIndex = false;
    SqlQuery numbers(db);
    SqlQuery codes(db);
    if (hasNumberingIndexes(db, &dateIndex)) {
        numbers.prepare(seriesNumberStatement(db));
        if (sqlite) {
            numbers.addBindValue(QString::number(year));
            period.bindValues(numbers);
            numbers.addBindValue(m_numbering.series);
            numbers.addBindValue(m_numbering.series);
            period.bindValues(numbers);
            numbers.addBindValue(QDate(year - 1, 12, 31).toString(Qt::ISODate));
            numbers.addBindValue(QDate(year, 1, 1).toString(Qt::ISODate));
            numbers.addBindValue(QDate(year + 1, 1, 1).toString(Qt::ISODate));
            numbers.addBindValue(QDate(year + 1, 1, 2).toString(Qt::ISODate));
        } else {
            numbers.addBindValue(year);
            numbers.addBindValue(m_numbering.series);
        }
        codes.prepare(codeNumberStatement(db));
        codes.addBindValue(prefix);
    } else {
        // Without the start-up step's indexes (a server that refused it) the year is read
        // by its date, or as the server sees fit.
        numbers.prepare(yearNumbersStatement(db, !sqlite && dateIndex));
        numbers.addBindValue(m_numbering.series);
        period.bindValues(numbers);
        if (sqlite) {
            numbers.addBindValue(QDate(year - 1, 12, 31).toString(Qt::ISODate));
            numbers.addBindValue(QDate(year + 1, 1, 2).toString(Qt::ISODate));
        }
        codes.prepare(codeRangeStatement(db));
        codes.addBindValue(prefix.size() + 1);
        codes.addBindValue(prefix);
        codes.addBindValue(pastPrefix(prefix));
        codes.addBindValue(likePrefix(prefix));
    }
    // The back office may have written codes of our form whose number column says
    // otherwise (or nothing); the code is what must not repeat.
    qint64 number = 0;
    qint64 coded = 0;
    if (!readNumber(numbers, &number) || !readNumber(codes, &coded))
        return false;
    *highest = qMax(number, coded);
    return true;
}

bool Document::startCounter(QSqlDatabase &db, const QString &name, int year)
{
    qint64 highest = 0;
    if (!storedMaximum(db, year, &highest))
        return false;
    // Of two tills that start the counter at once, the first one's row stays. On MariaDB
    // the row found made is locked exclusively, as the draw that follows steps it: a shared
    // lock (IGNORE's) that two tills both then raise would deadlock.
    SqlQuery start(db);
    start.prepare(db.driverName() == QLatin1String("QSQLITE")
                      ? QStringLiteral("INSERT OR IGNORE INTO sequence (name, value, increment) VALUES (?, ?, 1)")
                      : QStringLiteral("INSERT INTO sequence (name, value, increment) VALUES (?, ?, 1) ON DUPLICATE "
                                       "KEY UPDATE name = name"));
    start.addBindValue(name);
    start.addBindValue(highest);
    if (!start.exec()) {
        qCritical() << "Greska kreiranja sekvence" << start.lastError().text();
        return false;
    }
    return true;
}

namespace {
QString counterName(int series, int year)
{
    return QStringLiteral("document.%1.%2").arg(series).arg(year);
}

// Moves counter `name` up to `number`; a counter ahead of it, or not made yet, stays.
bool raiseCounter(QSqlDatabase &db, const QString &name, qint64 number)
{
    SqlQuery raise(db);
    raise.prepare(QStringLiteral("UPDATE sequence SET value = ? WHERE name = ? AND value < ?"));
    raise.addBindValue(number);
    raise.addBindValue(name);
    raise.addBindValue(number);
    if (raise.exec())
        return true;
    qCritical() << "Brojac" << name << "nije uskladjen:" << raise.lastError().text();
    return false;
}
} // namespace

bool Document::drawNumber(QSqlDatabase &db)
{
    const int year = issueDate().date().year();
    const QString name = counterName(m_numbering.series, year);
    // The counter of a series and year starts, when first made, at the highest number
    // stored for them, whatever became of that document since. A plain read: a locking
    // one would make two tills that insert documents wait for each other.
    SqlQuery exists(db);
    exists.prepare(QStringLiteral("SELECT value FROM sequence WHERE name = ?"));
    exists.addBindValue(name);
    if (!exists.exec()) {
        qCritical() << "Greska kreiranja sekvence" << exists.lastError().text();
        return false;
    }
    if (!exists.next() && !startCounter(db, name, year))
        return false;
    const qint64 drawn = Sequence::draw(db, name);
    if (drawn <= 0) {
        qCritical() << "Greska kreiranja sekvence" << name;
        return false;
    }
    insert(QStringLiteral("number"), drawn);
    setCode(codePrefix(year) + QString::number(drawn));
    return true;
}

bool Document::saveRow(QSqlDatabase &db)
{
    if (!m_numbering.series)
        return Record::dbSave();
    // A code the back office wrote ahead of the counter is met here: the counter moves up
    // to the highest number stored and the document draws again, within this save.
    for (int redraws = 0;; ++redraws) {
        if (!drawNumber(db))
            return false;
        if (Record::dbSave())
            return true;
        if (redraws == 3
            || !SqlWrite::isDuplicateKey(lastError, QStringLiteral("document"), QStringLiteral("code"),
                                         QStringLiteral("document__code")))
            return false;
        const int year = issueDate().date().year();
        qWarning() << objectName() << "Sifra dokumenta" << code() << "vec postoji, brojac se uskladjuje";
        qint64 highest = 0;
        if (!storedMaximum(db, year, &highest) || !raiseCounter(db, counterName(m_numbering.series, year), highest))
            return false;
    }
}

void Document::followCounter()
{
    const DocumentType *type = documentType();
    if (!type || type->code() == 0)
        return;
    const int year = issueDate().date().year();
    qint64 carried = number();
    // A code of the local form: store, type, year, number (the store's code may hold dots).
    const QStringList parts = code().split(QLatin1Char('.'));
    bool isNumber = false;
    const qint64 coded = parts.size() >= 4 ? parts.last().toLongLong(&isNumber) : 0;
    if (isNumber && parts.at(parts.size() - 2) == QString::number(year)
        && parts.at(parts.size() - 3) == QString::number(typeId() % 256))
        carried = qMax(carried, coded);
    if (carried <= 0)
        return;
    QSqlDatabase db = Baza::instance()->threadConnection();
    raiseCounter(db, counterName(type->code(), year), carried);
}
