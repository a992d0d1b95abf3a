#include "access/control/documentsubjectcolumns.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

bool DocumentSubjectColumns::ensure(const QSqlDatabase &db)
{
    const QSqlRecord present = db.record(QStringLiteral("document"));
    if (present.isEmpty()) {
        qCritical() << "Tabela document nije dostupna:" << db.lastError().text();
        return false;
    }
    QStringList added;
    for (const char *name : {"driver_id", "vehicle_id", "trailer_id"}) {
        const QString column = QLatin1String(name);
        if (present.contains(column))
            continue;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("ALTER TABLE document ADD COLUMN %1 INT NULL").arg(column))
            || !query.exec(QStringLiteral("CREATE INDEX document_%1 ON document (%1)").arg(column))) {
            qCritical() << "Kolona document." << column << "nije dodana:" << query.lastError().text();
            return false;
        }
        added << column;
    }
    if (!added.isEmpty())
        qInfo() << "Tabeli document dodane kolone" << added.join(QStringLiteral(", "));
    return true;
}
