// The schema cache: column names in the driver's order and column types per table, read
// over the calling thread's connection and kept for the whole process.
#include "db/record.h"

#include "db/record_p.h"

#include <QDebug>
#include <QReadWriteLock>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>

#include <algorithm>

using namespace RecordPrivate;

namespace {

// The schema cache. Other threads normally only read it, but `fields` and
// `fieldMetaType` fill in a table the cache lacks from whatever thread meets it, so every
// access takes the lock and every entry is built whole before it is stored.
struct SchemaCache
{
    QReadWriteLock lock;
    QHash<QString, QStringList> columns;
    // The table's own columns with their types, for telling a row's columns from its other
    // fields and typing them with one look-up each.
    QHash<QString, QHash<QString, int>> columnTypes;
    QHash<QString, QHash<QString, int>> types;
    // Made when first asked for and dropped whenever the table's types change.
    QHash<QString, TableShape> shapes;
};

SchemaCache &schema()
{
    static SchemaCache cache;
    return cache;
}

} // namespace

namespace RecordPrivate {

// The shape of `table`; without columns for a table the cache does not know.
TableShape tableShape(const QString &table)
{
    SchemaCache &cache = schema();
    {
        QReadLocker locker(&cache.lock);
        auto it = cache.shapes.constFind(table);
        if (it != cache.shapes.constEnd())
            return it.value();
    }
    QWriteLocker locker(&cache.lock);
    const QHash<QString, int> types = cache.types.value(table);
    TableShape shape;
    shape.columns.reserve(types.size());
    for (auto it = types.constBegin(); it != types.constEnd(); ++it)
        shape.columns.append({ it.key(), it.key().toLatin1(), it.value() });
    std::sort(shape.columns.begin(), shape.columns.end(),
              [](const ColumnType &a, const ColumnType &b) { return a.name < b.name; });
    for (const ColumnType &column : qAsConst(shape.columns))
        shape.nullRow.insert(shape.nullRow.constEnd(), column.name, QVariant());
    cache.shapes.insert(table, shape);
    return shape;
}

// What writing a row needs of its table, taken under one lock: its columns with their
// types. A table the cache lacks is read first.
QHash<QString, int> tableColumns(const QString &table)
{
    SchemaCache &cache = schema();
    {
        QReadLocker locker(&cache.lock);
        auto it = cache.columnTypes.constFind(table);
        if (it != cache.columnTypes.constEnd())
            return it.value();
    }
    Record::loadTableInfo(table);
    QReadLocker locker(&cache.lock);
    return cache.columnTypes.value(table);
}

} // namespace RecordPrivate

void Record::setFieldMetaType(QString table, QString column, QMetaType::Type type)
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    QHash<QString, int> &types = cache.types[table];
    // The first type recorded wins, so a column pinned before the database is read keeps
    // its type (SQLite reports every date-time column as text).
    if (!types.contains(column)) {
        types.insert(column, type);
        cache.shapes.remove(table);
    }
}

void Record::loadTableInfo(QString table)
{
    const QSqlRecord record = connection().driver()->record(table);
    QStringList names;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        names << field.name();
        setFieldMetaType(table, field.name(), QMetaType::Type(field.type()));
    }
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    // The types as the cache holds them: a type pinned before the table was read stays.
    const QHash<QString, int> &types = cache.types[table];
    QHash<QString, int> columnTypes;
    columnTypes.reserve(names.size());
    for (const QString &name : qAsConst(names))
        columnTypes.insert(name, types.value(name, QMetaType::UnknownType));
    cache.columns.insert(table, names);
    cache.columnTypes.insert(table, columnTypes);
}

void Record::loadDbInfo()
{
    QStringList tables = connection().driver()->tables(QSql::Tables);
    for (const QString &t : qAsConst(tables))
        loadTableInfo(t);
    std::sort(tables.begin(), tables.end());
    qDebug() << "Known tables " << tables;

    QSet<QString> typeNames;
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        for (const QString &t : qAsConst(tables)) {
            const QHash<QString, int> types = cache.types.value(t);
            for (const QString &column : cache.columns.value(t))
                typeNames.insert(QString::fromLatin1(QMetaType::typeName(types.value(column))));
        }
    }
    QStringList sortedTypes = typeNames.values();
    std::sort(sortedTypes.begin(), sortedTypes.end());
    qDebug() << "Known types " << sortedTypes;
}

QStringList Record::fields(QString table)
{
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        auto it = cache.columns.constFind(table);
        if (it != cache.columns.constEnd())
            return it.value();
    }
    loadTableInfo(table);
    SchemaCache &cache = schema();
    QReadLocker locker(&cache.lock);
    return cache.columns.value(table);
}

int Record::fieldMetaType(QString table, QString column)
{
    {
        SchemaCache &cache = schema();
        QReadLocker locker(&cache.lock);
        auto it = cache.types.constFind(table);
        if (it != cache.types.constEnd())
            return it.value().value(column, QMetaType::UnknownType);
    }
    loadTableInfo(table);
    SchemaCache &cache = schema();
    QReadLocker locker(&cache.lock);
    return cache.types.value(table).value(column, QMetaType::UnknownType);
}

void Record::clearDbInfo()
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    cache.columns.clear();
    cache.columnTypes.clear();
}

void Record::resetSchemaCache()
{
    SchemaCache &cache = schema();
    QWriteLocker locker(&cache.lock);
    cache.columns.clear();
    cache.columnTypes.clear();
    cache.types.clear();
    cache.shapes.clear();
}
