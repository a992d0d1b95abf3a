#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

/// The database schema as the program expects to find it once the schema script of a
/// driver has run: every table with its columns, keys, indexes, foreign keys and the seed
/// rows of `migration`. Written by hand from the schema's description, apart from the SQL
/// scripts, so the schema test compares two independent transcriptions. Plain data, built
/// on first use; any thread may read it.
class ExpectedSchema
{
public:
    enum Driver { MySql, SQLite };
    /// Which drivers an index is created on.
    enum Drivers { Both, MySqlOnly, SQLiteOnly };

    struct Column
    {
        QString name;
        QString mysqlType;      ///< as information_schema writes it, without display widths
        QString mysqlCollation; ///< the column's own collation; empty: the table's
        QString sqliteType;     ///< the declared type
        bool sqliteNoCase = false;
        bool nullable = true;
        QString mysqlDefault;   ///< null: no default
        QString sqliteDefault;  ///< null: no default
        bool mysqlOnUpdateNow = false;
    };

    struct Index
    {
        QString name;
        QStringList columns;
        bool unique = false;
        Drivers drivers = Both;
    };

    /// One foreign key; the SQLite script may differ from the MySQL one in name, target
    /// and actions, so each side is kept.
    struct ForeignKey
    {
        QString column;
        QString name[2];
        QString references[2];
        QString onDelete[2];
        QString onUpdate[2];
    };

    struct Table
    {
        QString name;
        QString engine;
        QString collation;
        QStringList primaryKey;
        bool autoIncrement = false;
        QVector<Column> columns;    ///< in MySQL order
        QStringList sqliteOrder;    ///< the column order of the SQLite script when it differs
        QVector<Index> indexes;
        QVector<ForeignKey> foreignKeys;

        QVector<Column> columnsFor(Driver driver) const;
    };

    static const QVector<Table> &tables();
    /// The versions of the seed rows of `migration`, in the order they are inserted.
    static const QStringList &migrationVersions();
};
