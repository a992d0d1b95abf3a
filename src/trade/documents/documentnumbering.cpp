// Numbering a closed document within its series and year.
#include "trade/documents/document.h"

#include "db/baza.h"
#include "db/sequence.h"
#include "db/sqlperiod.h"
#include "db/sqlquery.h"
#include "db/sqlwrite.h"
#include "trade/documents/documenttype.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"

#include <QDebug>
#include <QSqlError>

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

/// MariaDB: whether table document has the date index (a server may have refused the step).
bool hasDateIndex(QSqlDatabase &db)
{
    SqlQuery index(db);
    index.prepare(QStringLiteral("SELECT 1 FROM information_schema.statistics WHERE table_schema = DATABASE() AND "
                                 "table_name = 'document' AND index_name = ? LIMIT 1"));
    index.addBindValue(QLatin1String(kDateIndex));
    return index.exec() && index.next();
}
} // namespace

QString Document::yearNumbersStatement(const QSqlDatabase &db, bool byDate)
{
    const SqlPeriod period(QStringLiteral("d.issue_date"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    // SQLite compares the stored texts as moments, through a function no index serves: a
    // plain text range on the column, a day wider on each side than any stored form can
    // stray, lets the date index pick the year's documents first. MariaDB, with a year of
    // a large table to read, judged reading the whole table cheaper than the year by the
    // date index: the missing counter's sale then read every document in its transaction.
    const QString range = sqlite ? QStringLiteral(" AND d.issue_date >= ? AND d.issue_date < ?") : QString();
    const QString hint
        = !sqlite && byDate ? QStringLiteral(" FORCE INDEX (%1)").arg(QLatin1String(kDateIndex)) : QString();
    return QStringLiteral("SELECT COALESCE(MAX(d.number), 0) FROM document d%1 INNER JOIN document_type dt ON "
                          "dt.id = d.type_id WHERE dt.code = ? AND ")
               .arg(hint)
        + period.sql(db) + range;
}

bool Document::storedMaximum(QSqlDatabase &db, int year, qint64 *highest)
{
    const QDateTime from(QDate(year, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(year + 1, 1, 1), QTime(0, 0));
    const SqlPeriod period(QStringLiteral("d.issue_date"), from, to);
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    SqlQuery numbers(db);
    // Without the start-up step's index (a server that refused it) the year is read as the
    // server sees fit.
    numbers.prepare(yearNumbersStatement(db, !sqlite && hasDateIndex(db)));
    numbers.addBindValue(m_numbering.series);
    period.bindValues(numbers);
    if (sqlite) {
        numbers.addBindValue(from.date().addDays(-1).toString(Qt::ISODate));
        numbers.addBindValue(to.date().addDays(1).toString(Qt::ISODate));
    }
    if (!numbers.exec() || !numbers.next()) {
        qCritical() << "Greska kreiranja sekvence" << numbers.lastError().text();
        return false;
    }
    // The back office may have written codes of our form whose number column says
    // otherwise (or nothing); the code is what must not repeat. The range over the code
    // is what the code's index answers (SQLite's LIKE ignores case, which its index on the
    // column does not); the LIKE keeps the comparison the one it was on MariaDB.
    const QString prefix = codePrefix(year);
    SqlQuery codes(db);
    codes.prepare(QStringLiteral("SELECT COALESCE(MAX(CAST(SUBSTR(code, ?) AS %1)), 0) FROM document "
                                 "WHERE code >= ? AND code < ? AND code LIKE ? ESCAPE '!'")
                      .arg(sqlite ? QStringLiteral("INTEGER") : QStringLiteral("SIGNED")));
    codes.addBindValue(prefix.size() + 1);
    codes.addBindValue(prefix);
    codes.addBindValue(pastPrefix(prefix));
    codes.addBindValue(likePrefix(prefix));
    if (!codes.exec() || !codes.next()) {
        qCritical() << "Greska kreiranja sekvence" << codes.lastError().text();
        return false;
    }
    *highest = qMax(numbers.value(0).toLongLong(), codes.value(0).toLongLong());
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
    Sequence sequence;
    sequence.setName(name);
    const int drawn = sequence.next();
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
