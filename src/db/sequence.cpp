#include "db/sequence.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "db/statementcache.h"

#include <QDebug>
#include <QMutex>
#include <QSqlError>

#include <memory>

QMap<QString, Sequence *> Sequence::map;

namespace {
QMutex &registryLock()
{
    static QMutex lock;
    return lock;
}

// A savepoint, not a transaction of its own: numbers are also drawn inside a caller's
// open transaction (a document's save), where BEGIN would fail. Outside one, it starts a
// transaction whose first statement is the write, so it takes the write lock before it
// reads anything.
const QString kSavepoint = QStringLiteral("SAVEPOINT sequence_next");

void rollback(QSqlDatabase &db)
{
    SqlQuery(db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT sequence_next"));
    SqlQuery(db).exec(QStringLiteral("RELEASE SAVEPOINT sequence_next"));
}
} // namespace

Sequence::Sequence(QObject *parent)
    : QObject(parent)
{
}

Sequence *Sequence::instance(const QString &name)
{
    QMutexLocker locker(&registryLock());
    Sequence *&sequence = map[name];
    if (!sequence) {
        sequence = new Sequence();
        sequence->setName(name);
    }
    return sequence;
}

qint64 Sequence::draw(QSqlDatabase &db, const QString &name)
{
    if (db.driverName() == QLatin1String("QMYSQL")) {
        bool stepped = false;
        const std::shared_ptr<SqlQuery> update = StatementCache::run(
            db, db.connectionName() + QStringLiteral("\nsequence.draw"),
            [] {
                return QStringLiteral("UPDATE sequence SET value = LAST_INSERT_ID(value + increment) WHERE name = ?");
            },
            [&name](SqlQuery &query) { query.bindValue(0, name); }, &stepped);
        if (!stepped) {
            qCritical() << name << "sekvenca nije azurirana" << update->lastError().text();
            return 0;
        }
        // LAST_INSERT_ID(expr) sends the value written back with the statement's answer, as
        // an insert's id; none comes for a value of 0, which is no number to hand out.
        if (update->numRowsAffected() > 0)
            return qMax<qint64>(update->lastInsertId().toLongLong(), 0);
    }
    Sequence sequence;
    sequence.setName(name);
    return sequence.next();
}

void Sequence::setName(QString name)
{
    if (name == m_name)
        return;
    QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery select(db);
    select.prepare(QStringLiteral("SELECT * FROM sequence where name = ?"));
    select.addBindValue(name);
    if (!select.exec()) {
        qCritical() << "Greška učitavanja sekvence " << name << select.lastError().text();
        return;
    }
    if (!select.next()) {
        // Inside a caller's transaction on InnoDB the read above sees the table as it was
        // when the transaction began: a row another till made since is not among its rows,
        // yet is there, and then stays as it is. MariaDB's IGNORE would share-lock that row,
        // and two tills that then both step it would deadlock; the update takes it
        // exclusively at once.
        SqlQuery insert(db);
        insert.prepare(db.driverName() == QLatin1String("QSQLITE")
                           ? QStringLiteral("INSERT OR IGNORE INTO sequence (name) VALUES (?)")
                           : QStringLiteral("INSERT INTO sequence (name) VALUES (?) ON DUPLICATE KEY UPDATE name = name"));
        insert.addBindValue(name);
        if (!insert.exec()) {
            qCritical() << "Greska kreiranja sekvence" << name << insert.lastError().text();
            return;
        }
        if (insert.numRowsAffected() > 0)
            qDebug() << "Sekvenca kreirana " << name;
    }
    m_name = name;
    emit nameChanged(m_name);
}

void Sequence::setIncrement(int increment)
{
    if (increment == m_increment)
        return;
    m_increment = increment;
    emit incrementChanged(m_increment);
}

void Sequence::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged(m_value);
}

int Sequence::next()
{
    QSqlDatabase db = Baza::instance()->threadConnection();
    const bool mysql = db.driverName() == QLatin1String("QMYSQL");
    Row row;
    Step step = Step::Failed;
    // Two first uses of a name may both find no row; the one whose insert loses advances
    // the row the other made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        step = mysql ? advanceMysql(db, row) : advanceInSavepoint(db, row);
        if (step != Step::NoRow)
            break;
        if (create(db, row, attempt == 2)) {
            step = Step::Done;
            break;
        }
    }
    if (step != Step::Done)
        return 0;
    setIncrement(row.increment);
    setValue(int(row.value));
    return m_value;
}

Sequence::Step Sequence::advanceInSavepoint(QSqlDatabase &db, Row &row)
{
    SqlQuery begin(db);
    if (!begin.exec(kSavepoint)) {
        qCritical() << objectName() << "sekvenca nije azurirana" << begin.lastError().text();
        return Step::Failed;
    }
    SqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE sequence SET value = value + increment WHERE name = ?"));
    update.addBindValue(m_name);
    if (!update.exec()) {
        qCritical() << objectName() << "sekvenca nije azurirana" << update.lastError().text();
        rollback(db);
        return Step::Failed;
    }
    const bool found = update.numRowsAffected() > 0;
    update.finish();
    const bool done = found ? readRow(db, QStringLiteral("SELECT value, increment FROM sequence WHERE name = ?"), row)
                            : create(db, row, true);
    SqlQuery commit(db);
    if (!done || !commit.exec(QStringLiteral("RELEASE SAVEPOINT sequence_next"))) {
        if (done)
            qCritical() << objectName() << "sekvenca nije azurirana" << commit.lastError().text();
        rollback(db);
        return Step::Failed;
    }
    return Step::Done;
}

Sequence::Step Sequence::advanceMysql(QSqlDatabase &db, Row &row)
{
    // The counter's table is not transactional under MySQL: LAST_INSERT_ID(expr) keeps the
    // value this statement wrote for this connection alone, so reading it back cannot see
    // another caller's step.
    SqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE sequence SET value = LAST_INSERT_ID(value + increment) WHERE name = ?"));
    update.addBindValue(m_name);
    if (!update.exec()) {
        qCritical() << objectName() << "sekvenca nije azurirana" << update.lastError().text();
        return Step::Failed;
    }
    // No row changed: there is none, or its increment is 0 and the value stays.
    const QString sql = update.numRowsAffected() > 0
                            ? QStringLiteral("SELECT CAST(LAST_INSERT_ID() AS SIGNED), increment FROM sequence WHERE name = ?")
                            : QStringLiteral("SELECT value, increment FROM sequence WHERE name = ?");
    if (readRow(db, sql, row))
        return Step::Done;
    return update.numRowsAffected() > 0 ? Step::Failed : Step::NoRow;
}

bool Sequence::readRow(QSqlDatabase &db, const QString &sql, Row &row)
{
    SqlQuery select(db);
    select.prepare(sql);
    select.addBindValue(m_name);
    if (!select.exec() || !select.next()) {
        if (select.lastError().isValid())
            qCritical() << objectName() << "sekvenca nije azurirana" << select.lastError().text();
        return false;
    }
    row.value = select.value(0).toLongLong();
    row.increment = select.value(1).toInt();
    return true;
}

bool Sequence::create(QSqlDatabase &db, Row &row, bool report)
{
    row.value = qint64(m_value) + m_increment;
    row.increment = m_increment;
    SqlQuery insert(db);
    insert.prepare(QStringLiteral("insert into sequence (name, value, increment) values (?,?,?)"));
    insert.addBindValue(m_name);
    insert.addBindValue(row.value);
    insert.addBindValue(row.increment);
    if (insert.exec())
        return true;
    if (report)
        qCritical() << objectName() << "sekvenca nije sacuvana" << insert.lastError().text();
    return false;
}
