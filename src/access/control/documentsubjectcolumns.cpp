#include "access/control/documentsubjectcolumns.h"

#include "db/schemaindex.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

SchemaSteps::Outcome DocumentSubjectColumns::ensure(const QSqlDatabase &db)
{
    const QSqlRecord present = db.record(QStringLiteral("document"));
    if (present.isEmpty())
        return SchemaSteps::Outcome::failed(QStringLiteral("tabela document nije dostupna: ") + db.lastError().text());
    QStringList added;
    for (const char *name : { "driver_id", "vehicle_id", "trailer_id" }) {
        const QString column = QLatin1String(name);
        if (present.contains(column))
            continue;
        // A second till starting on the same server may add the column or its index
        // meanwhile: what it made counts as made.
        QSqlQuery query(db);
        const bool madeColumn = query.exec(QStringLiteral("ALTER TABLE document ADD COLUMN %1 INT NULL").arg(column));
        if (!madeColumn && !db.record(QStringLiteral("document")).contains(column))
            return SchemaSteps::Outcome::failed(
                QStringLiteral("kolona document.%1 nije dodana: %2").arg(column, query.lastError().text()));
        const QString columns = QLatin1Char('(') + column + QLatin1Char(')');
        const SchemaSteps::Outcome indexed
            = SchemaIndex(QStringLiteral("document_") + column, QStringLiteral("document"), columns, columns)
                  .ensure(db);
        if (!indexed)
            return SchemaSteps::Outcome::failed(
                QStringLiteral("kolona document.%1 nije dodana: %2").arg(column, indexed.error));
        if (madeColumn)
            added << column;
    }
    if (added.isEmpty())
        return SchemaSteps::Outcome::done();
    return SchemaSteps::Outcome::made(QStringLiteral("Tabeli document dodane kolone ")
                                      + added.join(QStringLiteral(", ")));
}
