/*
 * Loads the applied patches with one query and answers a view's questions about them. load reads
 * the rows in version order and passes them to the inherited map, keyed by position. data then
 * finds the record by row and picks its field by column. The column numbers in data and headerData
 * must agree, and stay below columnCount.
 */
#include "db/migrationmodel.h"

MigrationModel::MigrationModel(QObject *parent)
    : SyncTableTemplate<Migration>(parent)
{
    setObjectName(QStringLiteral("MigrationModel"));
}

int MigrationModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant MigrationModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const Migration *migration = at(index.row());
    if (!migration)
        return QVariant();
    switch (index.column()) {
    case 0:
        return migration->value(QStringLiteral("version"));
    case 1:
        return migration->value(QStringLiteral("apply_time"));
    default:
        return QVariant();
    }
}

QVariant MigrationModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Verzija");
    case 1:
        return tr("Primijenjeno");
    default:
        return QVariant();
    }
}

void MigrationModel::load()
{
    qDebug() << objectName() << "Učitavanje migracija...";
    QList<Migration *> migrations;
    QString error;
    // "init" is the first schema of all, whatever the time stamps after it.
    const QString sql = QStringLiteral("SELECT * FROM migration ORDER BY CASE WHEN version = 'init' THEN 0 ELSE 1 END, version");
    // Nothing has touched the map yet, so returning here keeps the rows shown before.
    if (!selectRows(sql, migrations, &error)) {
        qCritical() << objectName() << "Greska ucitavanja migracija iz baze" << error;
        return;
    }
    // Every row has id 0: keyed by id they would collapse into the last one.
    QMap<int, Record *> byPosition;
    // The size is taken before the insert, so keys run 1, 2, 3 in query order.
    for (Migration *migration : qAsConst(migrations))
        byPosition.insert(byPosition.size() + 1, migration);
    setMap(byPosition);
}
