#include "schemadescription.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

QString tableLine(const QString &table, const QString &engine, const QString &collation)
{
    QString line = QStringLiteral("table ") + table;
    if (!engine.isEmpty())
        line += QStringLiteral(" engine=") + engine + QStringLiteral(" collation=") + collation;
    return line;
}

QString columnLine(const QString &table, const QString &column, int position, const QString &type,
                   bool nullable, const QString &def, const QString &collation, bool autoIncrement,
                   bool onUpdateNow)
{
    QString line = QStringLiteral("column %1.%2 #%3 %4 %5 default=%6 collate=%7")
                       .arg(table, column)
                       .arg(position)
                       .arg(type, nullable ? QStringLiteral("null") : QStringLiteral("not null"), def,
                            collation);
    if (autoIncrement)
        line += QStringLiteral(" autoincrement");
    if (onUpdateNow)
        line += QStringLiteral(" on-update-now");
    return line;
}

QString indexLine(const QString &table, const QString &name, bool unique, const QStringList &columns)
{
    return QStringLiteral("index %1.%2%3 (%4)")
        .arg(table, name, unique ? QStringLiteral(" unique") : QString(), columns.join(QStringLiteral(", ")));
}

QString foreignKeyLine(const QString &table, const QString &name, const QString &column,
                       const QString &references, const QString &onDelete, const QString &onUpdate)
{
    return QStringLiteral("foreign key %1.%2 (%3) -> %4(id) on delete %5 on update %6")
        .arg(table, name, column, references, onDelete, onUpdate);
}

QString mySqlCollation(const QVariant &value)
{
    // MariaDB 10.6 and later spell the three-byte utf8 as utf8mb3.
    return value.isNull() ? QStringLiteral("-")
                          : value.toString().replace(QLatin1String("utf8mb3_"), QLatin1String("utf8_"));
}

QString mySqlType(QString type)
{
    // Display widths are the server's habit, not the schema's: int(11) is int, but the
    // tinyint(1) of a flag column is declared so.
    static const QRegularExpression widths(
        QStringLiteral("^(int\\(11\\)|bigint\\(20\\)|tinyint\\(4\\)|smallint\\(6\\))$"));
    const QRegularExpressionMatch m = widths.match(type);
    if (m.hasMatch())
        type = type.left(type.indexOf(QLatin1Char('(')));
    return type;
}

bool isMySqlText(const QString &type)
{
    return type.startsWith(QLatin1String("varchar")) || type.startsWith(QLatin1String("char"))
           || type == QLatin1String("text") || type.startsWith(QLatin1String("set("));
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << "schema read failed:" << sql << q.lastError().text();
    return q;
}

QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\""))
           + QLatin1Char('"');
}

// SQLite keeps no column collation anywhere but in the table's text; an index made on the
// column inherits it, and index_xinfo reports it. The caller rolls the probes back.
QString sqliteCollation(const QSqlDatabase &db, const QString &table, const QString &column)
{
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("CREATE INDEX \"collation_probe\" ON %1 (%2)").arg(quoted(table), quoted(column))))
        return QStringLiteral("?");
    QString collation = QStringLiteral("?");
    QSqlQuery x = run(db, QStringLiteral("PRAGMA index_xinfo(\"collation_probe\")"));
    if (x.next())
        collation = x.value(4).toString().toUpper();
    x.finish();
    probe.exec(QStringLiteral("DROP INDEX \"collation_probe\""));
    return collation;
}

} // namespace

QString SchemaDescription::normalizedDefault(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("-");
    QString text = value.toString();
    if (text == QLatin1String("NULL"))
        return QStringLiteral("-");
    if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return text.mid(1).chopped(1).replace(QLatin1String("''"), QLatin1String("'"));
    if (text.compare(QLatin1String("current_timestamp()"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("CURRENT_TIMESTAMP");
    bool number = false;
    const double d = text.toDouble(&number);
    return number ? QString::number(d) : text;
}

QStringList SchemaDescription::read(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QMYSQL") ? readMySql(db) : readSQLite(db);
}

QStringList SchemaDescription::readMySql(const QSqlDatabase &db)
{
    QStringList lines;
    QSqlQuery t = run(db, QStringLiteral("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES "
                                         "WHERE TABLE_SCHEMA = DATABASE()"));
    while (t.next())
        lines << tableLine(t.value(0).toString(), t.value(1).toString(), mySqlCollation(t.value(2)));

    QSqlQuery c = run(db, QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_TYPE, IS_NULLABLE, "
                                         "COLUMN_DEFAULT, COLLATION_NAME, EXTRA FROM information_schema.COLUMNS "
                                         "WHERE TABLE_SCHEMA = DATABASE()"));
    while (c.next()) {
        const QString extra = c.value(7).toString().toLower();
        lines << columnLine(c.value(0).toString(), c.value(1).toString(), c.value(2).toInt(),
                            mySqlType(c.value(3).toString()), c.value(4).toString() == QLatin1String("YES"),
                            normalizedDefault(c.value(5)), mySqlCollation(c.value(6)),
                            extra.contains(QLatin1String("auto_increment")),
                            extra.contains(QLatin1String("on update")));
    }

    // Primary keys and indexes, one row per indexed column.
    QMap<QString, QStringList> indexColumns;
    QMap<QString, bool> indexUnique;
    QSqlQuery i = run(db, QStringLiteral("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME, COLLATION "
                                         "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                         "ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"));
    while (i.next()) {
        const QString key = i.value(0).toString() + QLatin1Char('.') + i.value(1).toString();
        const bool descending = i.value(4).toString() == QLatin1String("D");
        indexColumns[key] << i.value(3).toString() + (descending ? QStringLiteral(" desc") : QString());
        indexUnique[key] = i.value(2).toInt() == 0;
    }
    for (auto it = indexColumns.cbegin(); it != indexColumns.cend(); ++it) {
        const QString table = it.key().section(QLatin1Char('.'), 0, 0);
        const QString name = it.key().section(QLatin1Char('.'), 1);
        if (name == QLatin1String("PRIMARY"))
            lines << QStringLiteral("primary key %1 (%2)").arg(table, it.value().join(QStringLiteral(", ")));
        else
            lines << indexLine(table, name, indexUnique.value(it.key()), it.value());
    }

    QSqlQuery f = run(db, QStringLiteral("SELECT k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, k.REFERENCED_TABLE_NAME, "
                                         "k.REFERENCED_COLUMN_NAME, r.DELETE_RULE, r.UPDATE_RULE "
                                         "FROM information_schema.KEY_COLUMN_USAGE k "
                                         "JOIN information_schema.REFERENTIAL_CONSTRAINTS r "
                                         "ON r.CONSTRAINT_SCHEMA = k.CONSTRAINT_SCHEMA AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME "
                                         "AND r.TABLE_NAME = k.TABLE_NAME "
                                         "WHERE k.TABLE_SCHEMA = DATABASE() AND k.REFERENCED_TABLE_NAME IS NOT NULL"));
    while (f.next()) {
        QString line = foreignKeyLine(f.value(0).toString(), f.value(1).toString(), f.value(2).toString(),
                                      f.value(3).toString(), f.value(5).toString(), f.value(6).toString());
        if (f.value(4).toString() != QLatin1String("id"))
            line += QStringLiteral(" to column ") + f.value(4).toString();
        lines << line;
    }
    return lines;
}

QStringList SchemaDescription::readSQLite(const QSqlDatabase &db)
{
    QStringList lines;
    QStringList tables;
    QMap<QString, QString> tableSql;
    QSqlQuery t = run(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite_%'"));
    while (t.next()) {
        tables << t.value(0).toString();
        tableSql[tables.last()] = t.value(1).toString();
        lines << tableLine(tables.last(), QString(), QString());
    }

    QSqlQuery(db).exec(QStringLiteral("SAVEPOINT collation_probe"));
    for (const QString &table : tables) {
        QMap<int, QString> primaryKeyOrder;
        QVector<QSqlRecord> columns;
        QSqlQuery c = run(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        while (c.next())
            columns << c.record();
        c.finish();
        for (const QSqlRecord &r : columns) {
            const QString column = r.value(1).toString();
            const int pk = r.value(5).toInt();
            if (pk > 0)
                primaryKeyOrder[pk] = column;
            // AUTOINCREMENT is allowed only on the one INTEGER PRIMARY KEY column.
            const bool autoIncrement = pk > 0 && r.value(2).toString() == QLatin1String("INTEGER")
                                       && tableSql.value(table).contains(QLatin1String("AUTOINCREMENT"),
                                                                         Qt::CaseInsensitive);
            lines << columnLine(table, column, r.value(0).toInt() + 1, r.value(2).toString(),
                                r.value(3).toInt() == 0, normalizedDefault(r.value(4)),
                                sqliteCollation(db, table, column), autoIncrement, false);
        }
        const QStringList primaryKey = primaryKeyOrder.values();
        if (!primaryKey.isEmpty())
            lines << QStringLiteral("primary key %1 (%2)").arg(table, primaryKey.join(QStringLiteral(", ")));

        QSqlQuery il = run(db, QStringLiteral("PRAGMA index_list(%1)").arg(quoted(table)));
        while (il.next()) {
            const QString name = il.value(1).toString();
            if (il.value(3).toString() == QLatin1String("pk"))
                continue;
            QStringList columns;
            QSqlQuery x = run(db, QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoted(name)));
            while (x.next()) {
                if (x.value(5).toInt() == 1)
                    columns << x.value(2).toString() + (x.value(3).toInt() ? QStringLiteral(" desc") : QString());
            }
            lines << indexLine(table, name, il.value(2).toInt() == 1, columns);
        }

        // foreign_key_list gives no constraint names; they are read from the table's text.
        QMap<QString, QString> names;
        static const QRegularExpression named(
            QStringLiteral("CONSTRAINT\\s+\"([^\"]+)\"\\s+FOREIGN\\s+KEY\\s*\\(\\s*\"([^\"]+)\"\\s*\\)"),
            QRegularExpression::CaseInsensitiveOption);
        auto it = named.globalMatch(tableSql.value(table));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            names[m.captured(2)] = m.captured(1);
        }
        QSqlQuery f = run(db, QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quoted(table)));
        while (f.next()) {
            const QString column = f.value(3).toString();
            QString line = foreignKeyLine(table, names.value(column, QStringLiteral("(unnamed)")), column,
                                          f.value(2).toString(), f.value(6).toString(), f.value(5).toString());
            if (f.value(4).toString() != QLatin1String("id"))
                line += QStringLiteral(" to column ") + f.value(4).toString();
            lines << line;
        }
    }
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO collation_probe"));
    QSqlQuery(db).exec(QStringLiteral("RELEASE collation_probe"));
    return lines;
}

QStringList SchemaDescription::expected(ExpectedSchema::Driver driver)
{
    const bool mysql = driver == ExpectedSchema::MySql;
    QStringList lines;
    for (const ExpectedSchema::Table &t : ExpectedSchema::tables()) {
        lines << (mysql ? tableLine(t.name, t.engine, t.collation) : tableLine(t.name, QString(), QString()));
        int position = 0;
        for (const ExpectedSchema::Column &c : t.columnsFor(driver)) {
            const bool autoIncrement = t.autoIncrement && c.name == QLatin1String("id");
            if (mysql) {
                const QString collation = !isMySqlText(c.mysqlType) ? QStringLiteral("-")
                                          : c.mysqlCollation.isEmpty() ? t.collation
                                                                       : c.mysqlCollation;
                lines << columnLine(t.name, c.name, ++position, c.mysqlType, c.nullable,
                                    normalizedDefault(c.mysqlDefault), collation, autoIncrement,
                                    c.mysqlOnUpdateNow);
            } else {
                lines << columnLine(t.name, c.name, ++position, c.sqliteType, c.nullable,
                                    normalizedDefault(c.sqliteDefault),
                                    c.sqliteNoCase ? QStringLiteral("NOCASE") : QStringLiteral("BINARY"),
                                    autoIncrement, false);
            }
        }
        if (!t.primaryKey.isEmpty())
            lines << QStringLiteral("primary key %1 (%2)").arg(t.name, t.primaryKey.join(QStringLiteral(", ")));
        for (const ExpectedSchema::Index &i : t.indexes) {
            if (i.drivers == (mysql ? ExpectedSchema::SQLiteOnly : ExpectedSchema::MySqlOnly))
                continue;
            QStringList columns = i.columns;
            // The SQLite script indexes every column in descending order.
            if (!mysql) {
                for (QString &column : columns)
                    column += QStringLiteral(" desc");
            }
            lines << indexLine(t.name, i.name, i.unique, columns);
        }
        for (const ExpectedSchema::ForeignKey &f : t.foreignKeys)
            lines << foreignKeyLine(t.name, f.name[driver], f.column, f.references[driver], f.onDelete[driver],
                                    f.onUpdate[driver]);
    }
    return lines;
}
