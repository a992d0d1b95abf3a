#include "db/sequenceengine.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {
/// The table's engine as the server names it; empty when there is no such table.
bool engineOf(const QSqlDatabase &db, QString *engine, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT engine FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                                   "table_name = 'sequence'"))) {
        *error = query.lastError().text();
        return false;
    }
    *engine = query.next() ? query.value(0).toString() : QString();
    return true;
}
} // namespace

SchemaSteps::Outcome SequenceEngine::ensure(const QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE"))
        return SchemaSteps::Outcome::done();
    QString engine;
    QString error;
    if (!engineOf(db, &engine, &error))
        return SchemaSteps::Outcome::failed(QStringLiteral("tabela sequence nije provjerena: ") + error);
    if (engine.isEmpty() || engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0)
        return SchemaSteps::Outcome::done();
    QSqlQuery alter(db);
    if (alter.exec(QStringLiteral("ALTER TABLE sequence ENGINE=InnoDB")))
        return SchemaSteps::Outcome::made(QStringLiteral("tabela sequence prebacena iz %1 u InnoDB").arg(engine));
    const QString failure = alter.lastError().text();
    // A second till may have converted it meanwhile.
    if (engineOf(db, &engine, &error) && engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0)
        return SchemaSteps::Outcome::done();
    return SchemaSteps::Outcome::failed(QStringLiteral("tabela sequence nije prebacena u InnoDB: ") + failure);
}
