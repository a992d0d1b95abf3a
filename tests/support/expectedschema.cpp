/*
 * Builds a fixed, in-memory description of every table the schema is expected to have, covering
 * MySQL and SQLite together. One function per subject area writes its tables as chained
 * TableBuilder statements, and each builder appends its finished table to a shared vector when the
 * statement ends. Where the two databases differ, the difference is stored beside the common
 * value: separate column types and defaults, an index driver mask, per-driver foreign key slots
 * and a separate SQLite column order. tables() runs the area functions once and keeps the result,
 * columnsFor() gives one driver's column order, and migrationVersions() lists the expected
 * migration versions.
 */
#include "expectedschema.h"

namespace {

using Table = ExpectedSchema::Table;
using Column = ExpectedSchema::Column;
using Index = ExpectedSchema::Index;
using ForeignKey = ExpectedSchema::ForeignKey;

// These fill the nullable argument of col(), so No means NOT NULL and Yes means the column accepts
// NULL. They keep the table rows below readable as a grid.
constexpr bool No = false;
constexpr bool Yes = true;

// Defaults that only MySQL knows: SQLite declares the column without one.
const char *const MySqlNow = "MySQL CURRENT_TIMESTAMP; SQLite none";
// col() recognises both markers by comparing their text, not their address. The two texts must
// therefore stay different from each other and from any real column default, or a plain default
// would be turned into CURRENT_TIMESTAMP.
const char *const MySqlNowOnUpdate = "MySQL CURRENT_TIMESTAMP, also on update; SQLite none";

// The rule texts are stored in the foreign key exactly as spelled here, for both the delete and
// the update action. A changed spelling changes the expected value of every key that uses it,
// including those relying on the defaults of fk().
const char *const Restrict = "RESTRICT";
const char *const Cascade = "CASCADE";
const char *const SetNull = "SET NULL";

/// Writes one table in the shape of its description: the column rows, then the indexes
/// and foreign keys, each defaulting to the naming rule (table, two underscores, column,
/// and "_fk" for a constraint).
class TableBuilder
{
public:
    // Only the table's own properties are set here. Nothing reaches the vector yet, so the chained
    // calls that follow can still fill in the table. The engine defaults to InnoDB, and a table on
    // another engine would have to name it as the fourth argument.
    TableBuilder(QVector<Table> &all, const QString &name, const QString &collation,
                 const QString &engine = QStringLiteral("InnoDB"))
        : m_all(all)
    {
        m_table.name = name;
        m_table.collation = collation;
        m_table.engine = engine;
    }
    // Appending happens on destruction because a builder is used as an unnamed temporary: it lives
    // until the semicolon that closes the chain, so the table is stored complete and in statement
    // order. A named builder would append only at the end of its scope, and a copied builder would
    // append a second table.
    ~TableBuilder() { m_all << m_table; }

    // This names id as the primary key and marks it as auto-increment, but adds no column. The
    // chain still needs its own col("id", ...) row. The tables using it write that row as INTEGER
    // for SQLite, the type SQLite requires for an AUTOINCREMENT key.
    TableBuilder &autoId()
    {
        m_table.primaryKey = QStringList{QStringLiteral("id")};
        m_table.autoIncrement = true;
        return *this;
    }
    // This sets a single-column primary key and leaves autoIncrement as it was, so it suits keys
    // whose values are supplied by the writer, such as migration.version or tax.id. Calling it
    // after autoId() would replace the key column but keep the auto-increment flag.
    TableBuilder &key(const QString &column)
    {
        m_table.primaryKey = QStringList{column};
        return *this;
    }

    /// `mysql` as written in the description ("varchar(45), utf8mb4_bin"), `sqlite` likewise
    /// ("VARCHAR(45) NOCASE"); `def` a plain value, a quoted text or MySqlNow(OnUpdate).
    TableBuilder &col(const QString &name, const QString &mysql, const QString &sqlite,
                      bool nullable, const QString &def = QString())
    {
        Column c;
        c.name = name;
        // Only the first comma is examined. That is enough because a collation is written here
        // only after types that contain no comma themselves; a type such as decimal(10,2) followed
        // by a collation would not be split.
        const int comma = mysql.indexOf(QLatin1Char(','));
        // A comma can also belong to the type, so the text after it must begin with "utf8" to
        // count as a collation. "varchar(45), utf8mb4_bin" splits into varchar(45) and
        // utf8mb4_bin, while "decimal(10,2)" leaves "2)" after the comma and stays whole, as does
        // the set('Stock','Size',...) type of item.flags.
        const bool hasCollation = comma > 0 && mysql.mid(comma + 1).trimmed().startsWith(QLatin1String("utf8"));
        c.mysqlType = hasCollation ? mysql.left(comma).trimmed() : mysql;
        // A column without a written collation gets a null string here, not the table's collation.
        // Code reading the description has to look at the table's collation separately.
        c.mysqlCollation = hasCollation ? mysql.mid(comma + 1).trimmed() : QString();
        // The leading space is part of the match, so NOCASE counts only as a separate last word,
        // in capitals.
        c.sqliteNoCase = sqlite.endsWith(QLatin1String(" NOCASE"));
        // Seven is the length of " NOCASE" with its space, so "VARCHAR(45) NOCASE" becomes
        // "VARCHAR(45)". The endsWith() test above guarantees that at least seven characters are
        // there to remove.
        c.sqliteType = c.sqliteNoCase ? sqlite.chopped(7) : sqlite;
        c.nullable = nullable;
        // The markers must be handled before ordinary defaults, because otherwise their
        // descriptive text would be stored as the default itself. Only the MySQL side is filled
        // in: sqliteDefault is left untouched, which is how a column with a default on one
        // database alone is expressed.
        if (def == QLatin1String(MySqlNow) || def == QLatin1String(MySqlNowOnUpdate)) {
            c.mysqlDefault = QStringLiteral("CURRENT_TIMESTAMP");
            c.mysqlOnUpdateNow = def == QLatin1String(MySqlNowOnUpdate);
        } else if (!def.isNull()) {
            QString value = def;
            // Quotes mark a text default and are not part of the value: "\"aktivan\"" is stored as
            // aktivan and "\"return false;\"" as return false;. The last character is removed
            // without being looked at, so a text that opens with a quote must also close with one.
            // Unquoted values such as "0" pass through unchanged.
            if (value.startsWith(QLatin1Char('"')))
                value = value.mid(1).chopped(1);
            // Both databases receive the same text. The test above is isNull(), not isEmpty(), so
            // omitting the argument means no default, while passing an empty text would record an
            // empty default.
            c.mysqlDefault = value;
            c.sqliteDefault = value;
        }
        // Columns are kept in the order of the col() calls, which is the MySQL order and, unless
        // sqliteOrder() is called, the SQLite order too. Inserting a row in the middle of a chain
        // therefore changes the expected position of the columns after it.
        m_table.columns << c;
        return *this;
    }

    // The list must name each column of the table, not just the moved ones, because columnsFor()
    // builds the SQLite result from this list alone. A column added to the chain but not here
    // would be missing from the SQLite description.
    TableBuilder &sqliteOrder(const QStringList &order)
    {
        m_table.sqliteOrder = order;
        return *this;
    }

    // With no name, addIndex() derives it: index("pid") on the object table gives object__pid.
    // Passing a driver mask requires passing a name before it, as the fiscal table does.
    TableBuilder &index(const QString &column, const QString &name = QString(),
                        ExpectedSchema::Drivers drivers = ExpectedSchema::Both)
    {
        return addIndex(QStringList{column}, name, false, drivers);
    }
    // The name always follows the naming rule here, since a null name is passed on. index() and
    // unique() on the same column of one table would therefore produce two indexes with the same
    // name.
    TableBuilder &unique(const QString &column, ExpectedSchema::Drivers drivers = ExpectedSchema::Both)
    {
        return addIndex(QStringList{column}, QString(), true, drivers);
    }
    // A composite index takes an explicit name, because the naming rule would use the first column
    // only: {"name", "valid_from"} on script would become script__name and say nothing of the
    // second column. Column order is kept, and it matters to an index.
    TableBuilder &unique(const QStringList &columns, const QString &name)
    {
        return addIndex(columns, name, true, ExpectedSchema::Both);
    }

    // Both actions default to RESTRICT, so fk("item_id", "item") expects deletes and key updates
    // of a referenced item to be refused. The referenced column is not recorded, and the table
    // name is not checked against the tables built so far, so a key may point to a table described
    // later or to its own table.
    TableBuilder &fk(const QString &column, const QString &references,
                     const QString &onDelete = QLatin1String(Restrict),
                     const QString &onUpdate = QLatin1String(Restrict), const QString &name = QString())
    {
        ForeignKey f;
        f.column = column;
        // Each property has one slot per driver, and both are filled alike. A key that is the same
        // on both databases needs nothing more, and the three methods below overwrite just the
        // SQLite slot where it is not.
        for (int d = 0; d < 2; ++d) {
            // For object_id in object_property the rule gives object_property__object_id_fk. An
            // explicit name replaces the whole of it, not only the suffix.
            f.name[d] = name.isEmpty() ? m_table.name + QLatin1String("__") + column + QLatin1String("_fk") : name;
            f.references[d] = references;
            f.onDelete[d] = onDelete;
            f.onUpdate[d] = onUpdate;
        }
        m_table.foreignKeys << f;
        return *this;
    }
    /// Changes the last foreign key as the SQLite script declares it.
    TableBuilder &onSQLite(const QString &onDelete, const QString &onUpdate)
    {
        // last() needs an existing foreign key, so this call belongs directly after the fk() it
        // modifies. Placed after a later fk(), it would silently change that one instead. Both
        // actions are replaced, so an unchanged one has to be repeated, as in onSQLite(Restrict,
        // Cascade).
        m_table.foreignKeys.last().onDelete[ExpectedSchema::SQLite] = onDelete;
        m_table.foreignKeys.last().onUpdate[ExpectedSchema::SQLite] = onUpdate;
        return *this;
    }
    TableBuilder &referencesOnSQLite(const QString &table)
    {
        // The constraint name was already fixed by fk() from the table and column, so pointing the
        // key at another table leaves the name as it is. The MySQL slot keeps the original table.
        m_table.foreignKeys.last().references[ExpectedSchema::SQLite] = table;
        return *this;
    }
    TableBuilder &namedOnSQLite(const QString &name)
    {
        // This is for keys whose MySQL name was given explicitly in fk() and whose SQLite name
        // differs. The name is used as written, without applying the naming rule.
        m_table.foreignKeys.last().name[ExpectedSchema::SQLite] = name;
        return *this;
    }

private:
    // All index variants end here, so the naming rule and the driver mask are applied in one
    // place. With an empty name the column list must not be empty, because the rule reads its
    // first entry.
    TableBuilder &addIndex(const QStringList &columns, const QString &name, bool unique,
                           ExpectedSchema::Drivers drivers)
    {
        Index i;
        i.name = name.isEmpty() ? m_table.name + QLatin1String("__") + columns.first() : name;
        i.columns = columns;
        i.unique = unique;
        i.drivers = drivers;
        m_table.indexes << i;
        return *this;
    }

    // A reference, not a copy: the destructor writes into the caller's vector, which must
    // therefore outlive the builder. In tables() the vector is a local of the initialising lambda
    // and the builders are gone before it is returned.
    QVector<Table> &m_all;
    Table m_table;
};

// ---- Object framework ----------------------------------------------------------------

void objectFramework(QVector<Table> &all)
{
    // The path column accepts NULL, and its unique index, object__path, is expected on SQLite
    // only. A MySQL check has to skip it by the driver mask, while object__pid applies to both
    // databases.
    TableBuilder(all, "object", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("path", "varchar(45)", "VARCHAR(45)", Yes)
        .col("pid", "int", "INT", Yes)
        .col("group", "varchar(45)", "VARCHAR(45)", No)
        .col("class", "varchar(45)", "VARCHAR(45)", No)
        .col("name", "varchar(45)", "VARCHAR(45)", No)
        .col("active", "int", "INT", No, "1")
        .index("pid")
        .unique("path", ExpectedSchema::SQLiteOnly);

    TableBuilder(all, "object_connection", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("emiter_id", "varchar(45)", "VARCHAR(45)", No)
        .col("signal", "varchar(50)", "VARCHAR(50)", No)
        .col("receiver_id", "varchar(45)", "VARCHAR(45)", No)
        .col("slot", "varchar(50)", "VARCHAR(50)", No)
        .col("active", "int", "INT", No)
        .index("emiter_id")
        .index("receiver_id");

    TableBuilder(all, "object_property", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("object_id", "int", "INT", No)
        .col("name", "varchar(45)", "VARCHAR(45)", No)
        .col("value", "varchar(250)", "VARCHAR(250)", No)
        .index("object_id")
        .index("name")
        .index("value")
        .fk("object_id", "object", Cascade, Cascade);

    // The id here is a plain INT key without auto-increment, unlike the neighbouring tables. Both
    // ends of an edge cascade from object, so deleting an object also removes the edges that start
    // or end at it.
    TableBuilder(all, "object_graph", "utf8mb4_bin").key("id")
        .col("id", "int", "INT", No)
        .col("layer", "varchar(45)", "VARCHAR(45)", No)
        .col("parent_id", "int", "INT", Yes)
        .col("child_id", "int", "INT", Yes)
        .col("name", "varchar(45)", "VARCHAR(45)", Yes)
        .col("weight", "int", "INT", Yes)
        .index("parent_id")
        .index("child_id")
        .fk("child_id", "object", Cascade, Cascade)
        .fk("parent_id", "object", Cascade, Cascade);
}

// ---- Database layer ------------------------------------------------------------------

void databaseLayer(QVector<Table> &all)
{
    // The key is a text column, so no auto-increment is involved. It compares without regard to
    // case on both sides: through the table's general_ci collation on MySQL and through NOCASE on
    // SQLite.
    TableBuilder(all, "migration", "utf8mb4_general_ci").key("version")
        .col("version", "varchar(180)", "VARCHAR(180) NOCASE", No)
        .col("apply_time", "bigint", "INT", Yes)
        .col("query", "varchar(4000)", "VARCHAR(4000) NOCASE", Yes);

    TableBuilder(all, "sequence", "utf8mb4_bin", "InnoDB").key("name")
        .col("name", "char(45)", "CHAR(45)", No)
        .col("value", "bigint", "INTEGER", No, "0")
        .col("increment", "int", "INT", No, "1");

    // On SQLite, software comes directly after subsequent, while on MySQL it follows device, hence
    // the full order list. The two indexes carry the names of their foreign keys and exist on
    // MySQL only; InnoDB requires an index on a referencing column and names it after the
    // constraint when it creates one itself. The reference_id key points to document on MySQL but
    // to fiscal on SQLite, and referencesOnSQLite() must follow that fk() directly.
    TableBuilder(all, "fiscal", "utf8mb4_general_ci").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("type_id", "bigint", "INTEGER", Yes)
        .col("document_id", "bigint", "INTEGER", Yes)
        .col("reference_id", "bigint", "INTEGER", Yes)
        .col("issue_date", "datetime", "DATETIME", Yes)
        .col("subsequent", "varchar(255)", "VARCHAR(255)", Yes)
        .col("company", "varchar(255)", "VARCHAR(255)", Yes)
        .col("store", "varchar(255)", "VARCHAR(255)", Yes)
        .col("device", "varchar(255)", "VARCHAR(255)", Yes)
        .col("software", "varchar(255)", "VARCHAR(255)", Yes)
        .col("number", "varchar(255)", "VARCHAR(255)", Yes)
        .col("amount", "decimal(10,2)", "DECIMAL(10,2)", Yes)
        .col("signature", "varchar(255)", "VARCHAR(255)", Yes)
        .col("url", "varchar(255)", "VARCHAR(255)", Yes)
        .col("fiscal_date", "datetime", "DATETIME", Yes)
        .col("code", "varchar(255)", "VARCHAR(255)", Yes)
        .sqliteOrder({"id", "type_id", "document_id", "reference_id", "issue_date", "subsequent",
                      "software", "company", "store", "device", "number", "amount", "signature",
                      "url", "fiscal_date", "code"})
        .index("document_id", "fiscal__document_id_fk", ExpectedSchema::MySqlOnly)
        .index("reference_id", "fiscal__reference_id_fk", ExpectedSchema::MySqlOnly)
        .fk("document_id", "document", Restrict, Cascade)
        .fk("reference_id", "document", Restrict, Cascade).referencesOnSQLite("fiscal");

    // The table collation is general_ci, but layer and name carry utf8mb4_bin of their own, which
    // the SQLite side matches by having no NOCASE. The weight column is double with default 1
    // here, whereas subject_graph uses a plain int with no default.
    TableBuilder(all, "item_graph", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("layer", "varchar(45), utf8mb4_bin", "VARCHAR(45)", No)
        .col("parent_id", "int", "INT", Yes)
        .col("child_id", "int", "INT", Yes)
        .col("name", "varchar(255), utf8mb4_bin", "VARCHAR(255)", Yes)
        .col("weight", "double", "FLOAT(0,0)", Yes, "1")
        .col("version", "int", "INT", Yes)
        .index("child_id")
        .index("parent_id")
        .fk("child_id", "item", Cascade, Cascade)
        .fk("parent_id", "item", Cascade, Cascade);

    // The key names are explicit because they break the naming rule: the rule would give
    // subject_graph__child_id_fk, while the expected name is subject__graph_child_id_fk. Removing
    // the last argument would change the expected constraint names.
    TableBuilder(all, "subject_graph", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("layer", "varchar(45)", "VARCHAR(45)", No)
        .col("parent_id", "int", "INT", Yes)
        .col("child_id", "int", "INT", Yes)
        .col("name", "varchar(255)", "VARCHAR(255)", Yes)
        .col("weight", "int", "INT", Yes)
        .col("version", "int", "INT", Yes)
        .index("child_id")
        .index("parent_id")
        .fk("child_id", "subject", Cascade, Cascade, "subject__graph_child_id_fk")
        .fk("parent_id", "subject", Cascade, Cascade, "subject__graph_parent_id_fk");

    TableBuilder(all, "tax_exempt", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("code", "varchar(32)", "VARCHAR(32)", Yes)
        .col("name", "varchar(255)", "VARCHAR(255)", Yes);

    // Log rows disappear with their document through the cascade, but the other three keys use the
    // RESTRICT default. An item or subject that appears in the log therefore cannot be deleted
    // while the row exists.
    TableBuilder(all, "item_log", "utf8mb4_general_ci").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("at", "datetime", "DATETIME", No)
        .col("document_id", "bigint", "INTEGER", Yes)
        .col("item_id", "int", "INT", Yes)
        .col("source_id", "int", "INT", Yes)
        .col("destination_id", "int", "INT", Yes)
        .col("count", "int", "INT", No)
        .index("item_id")
        .index("document_id")
        .index("destination_id")
        .index("source_id")
        .fk("destination_id", "subject")
        .fk("document_id", "document", Cascade, Cascade)
        .fk("item_id", "item")
        .fk("source_id", "subject");

    TableBuilder(all, "property", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("table", "varchar(45)", "VARCHAR(45)", No)
        .col("key", "int", "INT", No)
        .col("name", "varchar(45)", "VARCHAR(45)", No)
        .col("value", "varchar(45)", "VARCHAR(45)", No);

    // The quoted default is stored without its quotes, as return false;. The unique pair lets the
    // same name appear several times as long as each row has a different valid_from.
    TableBuilder(all, "script", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(10)", "VARCHAR(10)", No)
        .col("script", "varchar(4000)", "VARCHAR(4000)", No, "\"return false;\"")
        .col("valid_from", "date", "DATE", No)
        .col("valid_until", "date", "DATE", Yes)
        .unique({"name", "valid_from"}, "script__unique");
}

// ---- Device value logging ------------------------------------------------------------

void valueLogging(QVector<Table> &all)
{
    TableBuilder(all, "variable", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(45)", "VARCHAR(45)", No)
        .unique("name");

    TableBuilder(all, "variable_record", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("variable_id", "int", "INT", No)
        .col("record_date", "datetime", "DATETIME", No)
        .col("value", "double", "FLOAT(0,0)", Yes)
        .index("variable_id");
}

// ---- Catalogue -----------------------------------------------------------------------

void catalogue(QVector<Table> &all)
{
    // The name column overrides the table's binary collation with general_ci, matched by NOCASE on
    // SQLite, so names ignore case while codes do not. The unique code column accepts NULL, and
    // both databases allow many NULL entries in a unique index. The indexed id columns have no
    // foreign key, so none is to be added here without a matching constraint in the schema. The
    // commas inside the set(...) type are not taken for a collation.
    TableBuilder(all, "item", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("type_id", "int", "INT", No, "1")
        .col("collection_id", "int", "INT", Yes)
        .col("tax_id", "int", "INT", Yes)
        .col("code", "varchar(50)", "VARCHAR(50)", Yes)
        .col("bar_code", "varchar(20)", "VARCHAR(20)", Yes)
        .col("part_number", "varchar(255)", "VARCHAR(255)", Yes)
        .col("name", "varchar(255), utf8mb4_general_ci", "VARCHAR(255) NOCASE", Yes)
        .col("description", "varchar(10000)", "VARCHAR(10000)", Yes)
        .col("measure", "varchar(10)", "VARCHAR(10)", Yes)
        .col("price", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("version", "int", "INT", Yes)
        .col("icon", "varchar(255)", "VARCHAR(255)", Yes)
        .col("html", "varchar(4000)", "VARCHAR(4000)", Yes)
        .col("discount_id", "int", "INT", Yes)
        .col("fiscal_id", "int", "INT", Yes)
        .col("fiscal_name", "varchar(45)", "VARCHAR(45)", Yes)
        .col("warranty", "varchar(45)", "VARCHAR(45)", Yes)
        .col("flags", "set('Stock','Size','Color','Serial','Expires','Produced','Batch','DOT')",
             "NVARCHAR(0)", Yes)
        .col("status_id", "int", "INT", Yes, "1")
        .index("tax_id")
        .index("collection_id")
        .index("discount_id")
        .index("type_id")
        .unique("code");

    TableBuilder(all, "item_barcode", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("item_id", "int", "INT", No)
        .col("barcode", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("quantity", "decimal(10,3)", "FLOAT(10,3)", No, "1")
        .col("version", "int", "INT", Yes)
        .index("item_id")
        .unique("barcode")
        .fk("item_id", "item", Cascade, Cascade);

    TableBuilder(all, "item_image", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("item_id", "int", "INT", No)
        .col("file_id", "int", "INT", Yes)
        .col("sort", "int", "INT", Yes)
        .col("version", "int", "INT", Yes)
        .index("item_id")
        .index("file_id")
        .fk("file_id", "file", Cascade, Cascade)
        .fk("item_id", "item", Cascade, Cascade);

    // The modified column is filled and refreshed by MySQL itself, but on SQLite it is NOT NULL
    // without a default. An insert on SQLite has to supply the value.
    TableBuilder(all, "file", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("mime", "varchar(100)", "VARCHAR(100) NOCASE", Yes)
        .col("size", "int", "INT", No)
        .col("data", "mediumblob", "BLOB", No)
        .col("path", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("modified", "timestamp", "TIMESTAMP", No, MySqlNowOnUpdate);

    // The key is not auto-increment, so tax ids are chosen by whoever writes the rows. That is
    // also why the SQLite type is INT and not INTEGER.
    TableBuilder(all, "tax", "utf8mb4_bin").key("id")
        .col("id", "int", "INT", No)
        .col("name", "varchar(45)", "VARCHAR(45)", No)
        .col("percent", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("tax_group", "int", "INT", No, "0")
        .col("version", "int", "INT", Yes);

    TableBuilder(all, "item_property", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("item_id", "int", "INT", No)
        .col("name", "varchar(20)", "VARCHAR(20)", No)
        .col("value", "varchar(50)", "VARCHAR(50)", No)
        .index("item_id")
        .index("name")
        .index("value")
        .unique({"item_id", "name", "value"}, "unique_item_property");

    TableBuilder(all, "measure", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("code", "varchar(10)", "VARCHAR(10) NOCASE", No)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", Yes)
        .unique("code");
}

// ---- Partners, addresses and stock ---------------------------------------------------

void partners(QVector<Table> &all)
{
    // type_id is second on MySQL but last on SQLite, which the order list expresses by repeating
    // all the other columns in their usual sequence. A new column has to be added both as a col()
    // row and in that list. The status default is stored as aktivan, without quotes.
    TableBuilder(all, "subject", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("type_id", "int", "INT", Yes)
        .col("type", "varchar(45)", "VARCHAR(45)", Yes)
        .col("name", "varchar(255), utf8mb4_general_ci", "VARCHAR(255) NOCASE", No)
        .col("address", "varchar(255)", "VARCHAR(255)", Yes)
        .col("code", "varchar(45)", "VARCHAR(45)", Yes)
        .col("vat", "varchar(45)", "VARCHAR(45)", Yes)
        .col("due_days", "int", "INT", Yes)
        .col("property", "text", "TEXT", Yes)
        .col("status", "varchar(45)", "VARCHAR(45)", Yes, "\"aktivan\"")
        .col("version", "int", "INT", Yes)
        .col("remote_id", "int", "INT", Yes)
        .sqliteOrder({"id", "type", "name", "address", "code", "vat", "due_days", "property",
                      "status", "version", "remote_id", "type_id"})
        .unique("code");

    TableBuilder(all, "subject_property", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("subject_id", "int", "INT", No)
        .col("name", "varchar(20)", "VARCHAR(20)", No)
        .col("value", "varchar(50)", "VARCHAR(50)", No)
        .index("subject_id")
        .index("name")
        .index("value");

    // Neither autoId() nor key() is called, so no primary key is recorded. The unique index on the
    // NOT NULL subject_id is what limits the table to one row per subject, and the row goes when
    // the subject is deleted.
    TableBuilder(all, "bank", "utf8mb4_general_ci")
        .col("subject_id", "int", "INT", No)
        .unique("subject_id")
        .fk("subject_id", "subject", Cascade, Cascade);

    // The keys differ in strictness: deleting a subject removes its addresses, while a city or
    // country that an address still uses cannot be deleted.
    TableBuilder(all, "address", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("subject_id", "int", "INT", Yes)
        .col("country_id", "int", "INT", No)
        .col("city_id", "int", "INT", No)
        .col("address", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("name", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .index("subject_id")
        .index("country_id")
        .index("city_id")
        .fk("city_id", "city")
        .fk("country_id", "country")
        .fk("subject_id", "subject", Cascade, Cascade);

    TableBuilder(all, "city", "utf8mb4_unicode_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("country_id", "int", "INT", No)
        .col("name", "varchar(255)", "VARCHAR(255)", No)
        .index("country_id")
        .fk("country_id", "country", Cascade, Cascade);

    TableBuilder(all, "country", "utf8mb4_unicode_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(255)", "VARCHAR(255)", No)
        .col("iso_alpha_2", "varchar(2)", "VARCHAR(2)", No)
        .col("iso_alpha_3", "varchar(3)", "VARCHAR(3)", No)
        .unique("iso_alpha_2")
        .unique("iso_alpha_3");

    TableBuilder(all, "contact", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("subject_id", "int", "INT", Yes)
        .col("name", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("identity_number", "varchar(20)", "VARCHAR(20) NOCASE", Yes)
        .col("identity_card", "varchar(20)", "VARCHAR(20) NOCASE", Yes)
        .col("phone", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("email", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("approval_number", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("address_id", "int", "INT", Yes)
        .col("city_id", "int", "INT", Yes)
        .col("country_id", "int", "INT", Yes)
        .col("address", "varchar(255)", "VARCHAR(255) NOCASE", Yes);

    TableBuilder(all, "delivery_type", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("version", "int", "INT", Yes);

    // Quantity has two decimals on MySQL but three in the SQLite declaration, so the two texts
    // must not be aligned with each other. Both indexes are named after their foreign keys and,
    // unlike those of fiscal, are expected on both databases.
    TableBuilder(all, "item_stock", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("type_flag", "int", "INT", Yes)
        .col("subject_id", "int", "INT", No)
        .col("item_id", "int", "INT", No)
        .col("size", "varchar(20)", "VARCHAR(20) NOCASE", Yes)
        .col("color", "varchar(50)", "VARCHAR(50) NOCASE", Yes)
        .col("quantity", "decimal(10,2)", "FLOAT(10,3)", No)
        .col("produced", "datetime", "DATETIME", Yes)
        .col("expires", "datetime", "DATETIME", Yes)
        .col("batch", "varchar(20)", "VARCHAR(20) NOCASE", Yes)
        .col("dot", "varchar(4)", "VARCHAR(4) NOCASE", Yes)
        .col("version", "int", "INT", Yes)
        .index("item_id", "item_stock__item_id_fk")
        .index("subject_id", "item_stock__subject_id_fk")
        .fk("item_id", "item", Cascade, Cascade)
        .fk("subject_id", "subject", Cascade, Cascade);
}

// ---- Payments and installments -------------------------------------------------------

void payments(QVector<Table> &all)
{
    // due_date accepts NULL and is filled with the current time by MySQL alone, so a row inserted
    // without it gets a time on MySQL and NULL on SQLite. Payments are removed with their
    // document, but a payment type, terminal or guarantor in use cannot be deleted.
    TableBuilder(all, "payment", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("document_id", "bigint", "INTEGER", No)
        .col("terminal_id", "int", "INT", Yes)
        .col("guarantor_id", "int", "INT", Yes)
        .col("payment_type_id", "int", "INT", No)
        .col("type", "int", "INT", No)
        .col("received", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("price", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("reference", "varchar(45)", "VARCHAR(45)", Yes)
        .col("due_date", "datetime", "DATETIME", Yes, MySqlNow)
        .index("document_id")
        .index("terminal_id")
        .index("payment_type_id")
        .index("guarantor_id")
        .fk("document_id", "document", Cascade, Cascade)
        .fk("guarantor_id", "subject")
        .fk("payment_type_id", "payment_type")
        .fk("terminal_id", "payment_terminal");

    TableBuilder(all, "payment_type", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(20)", "VARCHAR(20) NOCASE", No)
        .col("active", "tinyint", "SMALLINT", No, "1")
        .col("fiscal_id", "int", "INT", Yes)
        .col("terminal", "tinyint(1)", "SMALLINT", No, "0")
        .col("reference", "tinyint(1)", "SMALLINT", No, "0")
        .col("client", "tinyint(1)", "SMALLINT", No, "0")
        .col("guarantor", "tinyint(1)", "SMALLINT", No, "0")
        .col("contact", "tinyint(1)", "SMALLINT", No, "0")
        .col("installment", "tinyint(1)", "SMALLINT", No, "0")
        .col("change", "tinyint", "SMALLINT", No, "0")
        .col("remote_id", "int", "INT", Yes)
        .col("due_date", "tinyint", "SMALLINT", Yes, "0")
        .col("sole", "int", "INT", No, "0")
        .col("version", "int", "INT", Yes);

    TableBuilder(all, "payment_terminal", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("subject_id", "int", "INT", Yes)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("version", "int", "INT", Yes)
        .col("deleted", "int", "SMALLINT", No, "0")
        .index("subject_id");

    TableBuilder(all, "installment", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("document_id", "bigint", "INTEGER", No)
        .col("due_date", "datetime", "DATETIME", No)
        .col("amount", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("payment_date", "date", "DATE", Yes)
        .col("note", "varchar(256)", "VARCHAR(256)", Yes)
        .index("document_id")
        .fk("document_id", "document", Cascade, Cascade);
}

// ---- Documents -----------------------------------------------------------------------

void documents(QVector<Table> &all)
{
    // Most keys restrict deletion. The closure key uses SET NULL instead, which works only because
    // fiscal_closure_id accepts NULL; its name is written out because its spelling differs from
    // what the naming rule would produce. The document_id key refers to this same table, so a
    // document that another one points to cannot be deleted. The indexes on contact_id and
    // document_id use the names of their constraints.
    TableBuilder(all, "document", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("document_id", "bigint", "INTEGER", Yes)
        .col("type", "varchar(40)", "VARCHAR(40)", Yes)
        .col("type_id", "int", "INT", Yes)
        .col("document_option_id", "int", "INT", Yes)
        .col("number", "int", "INT", Yes)
        .col("code", "varchar(45)", "VARCHAR(45)", Yes)
        .col("shift_id", "bigint", "INTEGER", Yes)
        .col("user_id", "int", "INT", Yes)
        .col("company_id", "int", "INT", Yes)
        .col("customer_id", "int", "INT", Yes)
        .col("supplier_id", "int", "INT", Yes)
        .col("guarantor_id", "int", "INT", Yes)
        .col("contact_id", "int", "INT", Yes)
        .col("delivery_date", "datetime", "DATETIME", Yes)
        .col("delivery_type_id", "int", "INT", Yes)
        .col("delivery_address_id", "int", "INT", Yes)
        .col("description", "varchar(255)", "VARCHAR(255)", Yes)
        .col("issue_date", "datetime", "DATETIME", No)
        .col("receipt_date", "datetime", "DATETIME", Yes)
        .col("due_date", "datetime", "DATETIME", Yes)
        .col("payment_date", "datetime", "DATETIME", Yes)
        .col("note", "varchar(4000)", "VARCHAR(4000)", Yes)
        .col("status", "varchar(20)", "VARCHAR(20)", Yes)
        .col("fiscal_id", "int", "INT", Yes)
        .col("fiscal_closure_id", "bigint", "INTEGER", Yes)
        .col("remote_id", "int", "INT", Yes)
        .index("customer_id")
        .index("shift_id")
        .index("supplier_id")
        .index("user_id")
        .index("number")
        .index("guarantor_id")
        .index("company_id")
        .index("type")
        .index("type_id")
        .index("contact_id", "document__contact_id_fk")
        .index("fiscal_closure_id")
        .index("document_option_id")
        .index("document_id", "document__document_id_fk")
        .unique("code")
        .fk("company_id", "subject")
        .fk("contact_id", "contact", Restrict, Cascade)
        .fk("customer_id", "subject")
        .fk("document_id", "document")
        .fk("document_option_id", "document_option")
        .fk("fiscal_closure_id", "fiscal_closure", SetNull, Cascade, "document__fiscal_closuere_id_fk")
        .fk("guarantor_id", "subject")
        .fk("shift_id", "shift")
        .fk("supplier_id", "subject", Restrict, Cascade)
        .fk("type_id", "document_type")
        .fk("user_id", "user");

    TableBuilder(all, "document_type", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("type", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("customer", "int", "INT", No)
        .col("stock", "int", "INT", No)
        .col("item", "int", "INT", No)
        .col("payment", "int", "INT", No)
        .col("code", "int", "INT", No)
        .col("report", "int", "INT", No)
        .col("fiscal", "int", "INT", No)
        .col("sync", "int", "INT", No)
        .col("contact", "int", "INT", Yes, "0")
        .col("installment", "int", "INT", Yes, "0")
        .col("price", "int", "INT", Yes, "0")
        .col("note", "varchar(4000)", "VARCHAR(4000) NOCASE", Yes)
        .col("active", "int", "INT", Yes, "0");

    TableBuilder(all, "document_option", "utf8mb4_general_ci").key("id")
        .col("id", "int", "INT", No)
        .col("document_type_id", "int", "INT", Yes)
        .col("name", "varchar(100)", "VARCHAR(100) NOCASE", No)
        .col("version", "int", "INT", Yes)
        .index("document_type_id")
        .fk("document_type_id", "document_type", Cascade, Cascade);

    // Four keys differ by driver only in the update action: RESTRICT on MySQL, CASCADE on SQLite.
    // Each onSQLite() call therefore repeats RESTRICT for the delete action. The tax_exempt_id key
    // cascades updates on both and needs no override. The pid and item_stock_id columns are
    // indexed but have no constraint.
    TableBuilder(all, "document_item", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("pid", "bigint", "INTEGER", Yes)
        .col("user_id", "int", "INT", Yes)
        .col("document_id", "bigint", "INTEGER", No)
        .col("item_stock_id", "int", "INT", Yes)
        .col("item_id", "int", "INT", Yes)
        .col("bundle_item_id", "int", "INT", Yes)
        .col("description", "varchar(255), utf8mb4_general_ci", "VARCHAR(255) NOCASE", Yes)
        .col("quantity", "decimal(10,3)", "FLOAT(10,3)", No)
        .col("size", "varchar(20)", "VARCHAR(20)", Yes)
        .col("color", "varchar(50)", "VARCHAR(50)", Yes)
        .col("batch", "varchar(20)", "VARCHAR(20)", Yes)
        .col("dot", "varchar(4)", "VARCHAR(4)", Yes)
        .col("produced", "datetime", "DATETIME", Yes)
        .col("expires", "datetime", "DATETIME", Yes)
        .col("price", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("discount", "decimal(10,2)", "FLOAT(10,2)", Yes, "0")
        .col("delivery", "decimal(10,3)", "FLOAT(10,3)", No, "0")
        .col("tax_id", "int", "INT", Yes)
        .col("tax_percent", "int", "INT", Yes)
        .col("tax_amount", "decimal(10,2)", "FLOAT(10,2)", No, "0")
        .col("tax_exempt_id", "int", "INT", Yes)
        .index("item_id")
        .index("document_id")
        .index("pid")
        .index("tax_id")
        .index("item_stock_id")
        .index("user_id")
        .index("bundle_item_id")
        .index("tax_exempt_id")
        .fk("bundle_item_id", "item", Restrict, Restrict).onSQLite(Restrict, Cascade)
        .fk("document_id", "document", Cascade, Cascade)
        .fk("item_id", "item", Restrict, Restrict).onSQLite(Restrict, Cascade)
        .fk("tax_exempt_id", "tax_exempt", Restrict, Cascade)
        .fk("tax_id", "tax", Restrict, Restrict).onSQLite(Restrict, Cascade)
        .fk("user_id", "user", Restrict, Restrict).onSQLite(Restrict, Cascade);

    // Rows hang on document_item by a cascade, and document_item hangs on document in the same
    // way, so deleting a document removes its lines and then their discounts. The discount_id
    // column is only indexed, so a discount can be deleted while rows here still carry its id,
    // beside their own copy of name, percent and amount.
    TableBuilder(all, "document_item_discount", "utf8mb4_general_ci").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("document_item_id", "bigint", "INTEGER", No)
        .col("discount_id", "int", "INT", No)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("percent", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("amount", "decimal(10,2)", "FLOAT(10,2)", No)
        .col("reference", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("apply", "int", "INT", Yes)
        .index("document_item_id")
        .index("discount_id")
        .fk("document_item_id", "document_item", Cascade, Cascade);

    TableBuilder(all, "discount", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("item_id", "int", "INT", Yes)
        .col("collection_id", "int", "INT", Yes)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("type", "varchar(10)", "VARCHAR(10) NOCASE", Yes)
        .col("edit", "int", "INT", No, "1")
        .col("percent", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("amount", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("valid_from", "date", "DATE", Yes)
        .col("valid_until", "date", "DATE", Yes)
        .col("reference", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("version", "int", "INT", Yes)
        .col("deleted", "int", "SMALLINT", No, "0")
        .index("item_id")
        .index("collection_id");

    TableBuilder(all, "report", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("type", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("code", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", No)
        .col("path", "varchar(255)", "VARCHAR(255) NOCASE", No);
}

// ---- Users and shifts ----------------------------------------------------------------

void usersAndShifts(QVector<Table> &all)
{
    // Username and email are unique but accept NULL, so several users may lack either one without
    // a conflict. The home_id column defaults to 1 and is indexed, with no foreign key behind it.
    TableBuilder(all, "user", "utf8mb4_bin").autoId()
        .col("id", "int", "INTEGER", No)
        .col("name", "varchar(45)", "VARCHAR(45)", Yes)
        .col("username", "varchar(50)", "VARCHAR(50)", Yes)
        .col("password_hash", "varchar(32)", "VARCHAR(32)", No)
        .col("email", "varchar(50)", "VARCHAR(50)", Yes)
        .col("flags", "int", "INT", No, "0")
        .col("visible", "int", "INT", No, "1")
        .col("active", "int", "INT", No, "1")
        .col("home_id", "int", "INT", No, "1")
        .col("version", "int", "INT", Yes)
        .col("password_bcrypt", "int", "INT", Yes)
        .col("remember_token", "varchar(100)", "VARCHAR(100)", Yes)
        .col("created_at", "timestamp", "TIMESTAMP", Yes)
        .col("updated_at", "timestamp", "TIMESTAMP", Yes)
        .col("email_verified_at", "timestamp", "TIMESTAMP", Yes)
        .index("home_id")
        .unique("username")
        .unique("email");

    // The SQLite type of user_id is INTEGER here, although shift_user declares the same kind of
    // column as INT. The type texts are recorded separately for each table, so they should not be
    // unified.
    TableBuilder(all, "shift", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("number", "int", "INT", Yes)
        .col("user_id", "int", "INTEGER", No)
        .col("confirm_login", "tinyint", "SMALLINT", No, "0")
        .col("start", "datetime", "DATETIME", No)
        .col("end", "datetime", "DATETIME", Yes)
        .col("remote_id", "int", "INT", Yes)
        .col("remote_version", "int", "INT", Yes)
        .index("user_id")
        .fk("user_id", "user");

    // Both constraint names are explicit, because the rule would give shift_user__shift_id_fk
    // where shift__user_shift_id_fk is expected. The index names still follow the rule and start
    // with shift_user__.
    TableBuilder(all, "shift_user", "utf8mb4_general_ci").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("shift_id", "bigint", "INTEGER", No)
        .col("user_id", "int", "INT", No)
        .index("shift_id")
        .index("user_id")
        .fk("shift_id", "shift", Restrict, Restrict, "shift__user_shift_id_fk")
        .fk("user_id", "user", Restrict, Restrict, "shift__user_user_id_fk");
}

// ---- Fiscal printing, cards, access control ------------------------------------------

void fiscalCardsAccess(QVector<Table> &all)
{
    // On MySQL the constraints, and the MySQL-only indexes that share their names, begin with
    // fiscal__ and not with this table's name. On SQLite, namedOnSQLite() gives the name the rule
    // would produce, fiscal_closure__company_id_fk. Each such call must stay right after its own
    // fk(), since it renames the last key added.
    TableBuilder(all, "fiscal_closure", "utf8mb4_bin").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("company_id", "int", "INT", Yes)
        .col("supplier_id", "int", "INT", Yes)
        .col("closure", "varchar(255)", "VARCHAR(255)", Yes)
        .col("deposit", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("total", "decimal(10,2)", "FLOAT(10,2)", Yes)
        .col("started_at", "datetime", "DATETIME", Yes)
        .col("closed_at", "datetime", "DATETIME", Yes)
        .col("withdrawal", "decimal(10,2)", "DECIMAL(10,2)", Yes)
        .col("residual", "decimal(10,2)", "DECIMAL(10,2)", Yes)
        .index("company_id", "fiscal__company_id_fk", ExpectedSchema::MySqlOnly)
        .index("supplier_id", "fiscal__supplier_id_fk", ExpectedSchema::MySqlOnly)
        .fk("company_id", "subject", Restrict, Cascade, "fiscal__company_id_fk")
        .namedOnSQLite("fiscal_closure__company_id_fk")
        .fk("supplier_id", "subject", Restrict, Cascade, "fiscal__supplier_id_fk")
        .namedOnSQLite("fiscal_closure__supplier_id_fk");

    TableBuilder(all, "card", "utf8mb4_general_ci").autoId()
        .col("id", "int", "INTEGER", No)
        .col("vendor_id", "int", "INT", Yes)
        .col("subject_id", "int", "INT", Yes)
        .col("code", "varchar(45)", "VARCHAR(45) NOCASE", No)
        .col("type", "varchar(45)", "VARCHAR(45) NOCASE", No, "\"barcode\"")
        .col("name", "varchar(255)", "VARCHAR(255) NOCASE", Yes)
        .col("pin", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("valid_until", "datetime", "DATETIME", Yes)
        .col("valid_from", "datetime", "DATETIME", Yes)
        .col("remote_id", "int", "INT", Yes)
        .col("version", "int", "INT", Yes)
        .index("subject_id")
        .index("code")
        .index("vendor_id")
        .fk("subject_id", "subject", Cascade, Cascade)
        .fk("vendor_id", "subject", Cascade, Cascade);

    // The index on access_id is named access__id, where the rule would give access__access_id.
    // Only the document key cascades; the others, including the one from access_id back to this
    // table, restrict deletion. access_time is NOT NULL with a default on MySQL alone, so SQLite
    // inserts have to provide it.
    TableBuilder(all, "access", "utf8mb4_general_ci").autoId()
        .col("id", "bigint", "INTEGER", No)
        .col("access_id", "bigint", "INTEGER", Yes)
        .col("subject_id", "int", "INT", Yes)
        .col("document_id", "bigint", "INTEGER", Yes)
        .col("checkpoint_id", "int", "INT", Yes)
        .col("user_id", "int", "INT", Yes)
        .col("enter_area_id", "int", "INT", Yes)
        .col("leave_area_id", "int", "INT", Yes)
        .col("access_time", "timestamp", "TIMESTAMP", No, MySqlNow)
        .col("session", "int", "INT", Yes)
        .col("boot_offset", "int", "INT", Yes)
        .col("granted", "int", "INT", Yes)
        .col("remote_id", "int", "INT", Yes)
        .col("duration", "int", "INT", Yes)
        .col("card_type", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("card_code", "varchar(45)", "VARCHAR(45) NOCASE", Yes)
        .col("card_id", "int", "INT", Yes)
        .col("choice_id", "int", "INT", Yes)
        .col("permission_id", "int", "INT", Yes)
        .index("subject_id")
        .index("document_id")
        .index("access_id", "access__id")
        .index("enter_area_id")
        .index("leave_area_id")
        .index("checkpoint_id")
        .index("user_id")
        .index("card_id")
        .fk("access_id", "access")
        .fk("checkpoint_id", "subject")
        .fk("document_id", "document", Cascade, Cascade)
        .fk("enter_area_id", "subject")
        .fk("leave_area_id", "subject")
        .fk("subject_id", "subject")
        .fk("user_id", "subject");
}

} // namespace

// This affects order only, not content: the caller gets the same Column entries for either driver
// and picks the MySQL or SQLite fields from them itself. The result is returned by value, so
// changing it leaves the shared description alone.
QVector<ExpectedSchema::Column> ExpectedSchema::Table::columnsFor(Driver driver) const
{
    // An empty order list means that SQLite uses the declared order, so most tables return here
    // for both drivers.
    if (driver == MySql || sqliteOrder.isEmpty())
        return columns;
    QVector<Column> ordered;
    // The outer loop runs over the wanted order and the inner one finds the column of that name,
    // so the result follows sqliteOrder. For subject this puts type right after id and type_id at
    // the end. A column missing from the list is dropped, a name without a column adds nothing,
    // and a name listed twice appears twice; none of these raises an error.
    for (const QString &name : sqliteOrder) {
        for (const Column &c : columns) {
            if (c.name == name)
                ordered << c;
        }
    }
    return ordered;
}

// The reference stays valid until the program's static objects are destroyed, and callers share
// the same read-only vector.
const QVector<ExpectedSchema::Table> &ExpectedSchema::tables()
{
    // The lambda is called on the spot, so the vector can be filled step by step and still be
    // const. A function-local static is initialised once, on the first call, and since C++11 that
    // is also guarded against simultaneous first calls.
    static const QVector<Table> all = [] {
        QVector<Table> t;
        // The order of these calls, and of the statements within each function, is the order of
        // the tables in the result. It is not a dependency order: fiscal comes before the document
        // table it refers to. A new area function has to be called here, or its tables will not be
        // part of the description.
        objectFramework(t);
        databaseLayer(t);
        valueLogging(t);
        catalogue(t);
        partners(t);
        payments(t);
        documents(t);
        usersAndShifts(t);
        fiscalCardsAccess(t);
        return t;
    }();
    return all;
}

const QStringList &ExpectedSchema::migrationVersions()
{
    // The string pieces are joined by the compiler, so each one but the last must end with a
    // space; without it, two neighbouring versions would fuse into one entry of 28 digits. A
    // doubled space would add an empty entry, because split() keeps empty parts by default. The
    // versions are listed in ascending order, and a new one belongs at its sorted place.
    static const QStringList versions = QStringLiteral(
        "20170710170324 20170712150328 20170801181533 20170810152241 20170922104144 "
        "20170926154146 20171011123847 20171025104951 20180201170909 20180206153811 "
        "20180218025313 20180321173515 20180322154317 20180418155221 20180419023823 "
        "20180419124325 20180423153727 20180524140629 20180813131313 20180824160715 "
        "20180905174217 20180918123519 20180919130221 20180920121929 20181005124031 "
        "20181022140233 20181128164739 20181204134140 20181215183641 20181217154341 "
        "20181228111643 20190108141643 20190112151744 20190114192545 20190228162649 "
        "20190404175252 20190512182354 20190607135055 20190614055457 20190621104158 "
        "20190625125059 20190630123800 20190803193201 20200108014201 20200113095802 "
        "20200202222002 20200214002003 20200219131000 20200225130000 20200226191513 "
        "20200226191514 20200226191515 20200226191516 20200304023415 20200305165516 "
        "20200310132517 20200316150018 20200428125719 20200508123719 20200518010320 "
        "20200520091521 20200520143021 20200610094722 20200611003923 20200619215825 "
        "20200629131026 20200629131126 20200701232127 20200729153827 20200908151128 "
        "20200925154129 20201020162330 20201208191931").split(QLatin1Char(' '));
    return versions;
}
