#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>

/// Turns a row of one table, with the rows of the tables that point to it, into JSON text
/// as the body for a web service: for table "document" with child tables
/// "payment,document_item", `recordToJSON(id)` gives the document with its payments and
/// lines. Created and driven by configuration rows through the object registry, so the
/// table, column and child table names it is given are checked against the schema before
/// they reach SQL. Runs on the main thread, on its (Qt's default) connection.
class TableJSON : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString table READ table WRITE setTable NOTIFY tableChanged)
    Q_PROPERTY(QString childTables READ childTables WRITE setChildTables NOTIFY childTablesChanged)

public:
    Q_INVOKABLE explicit TableJSON(QObject *parent = nullptr);

    /// The table to read; only the part before the first ":" names it.
    Q_INVOKABLE QString table() const { return m_table; }
    /// The child entries, "table" or "table:key", joined with ",".
    Q_INVOKABLE QString childTables() const { return m_childTables.join(QLatin1Char(',')); }

    /// The row with `id` and its child rows as compact JSON: an array of one object, or
    /// "[]" when there is no such row.
    Q_INVOKABLE QString recordToJSON(int id);
    /// The rows whose column `fieldName` equals `value`, each with its child rows under
    /// the child entries' keys (one level deep); empty when a name is unknown or the
    /// query fails.
    Q_INVOKABLE QJsonArray jsonArrayWhere(QString fieldName, int value);

signals:
    void tableChanged(QString table);
    void childTablesChanged(QString childTables);

public slots:
    void setTable(QString table);
    void setChildTables(QString childTables);

private:
    QString m_table;
    QStringList m_childTables;
};
