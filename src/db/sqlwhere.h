#pragma once

#include <QList>
#include <QString>
#include <QMetaType>
#include <QVariant>

class QSqlDatabase;
class QSqlQuery;

/// One node of a WHERE condition tree: a leaf compares one column with a value, an inner
/// node joins its children with AND or OR, and any node may be negated. `sql` gives the
/// text with positional "?" placeholders for a connection's driver and `bindValues` adds
/// the matching values in the same order. A plain value: copy it freely, also between
/// threads.
class SqlWhere
{
public:
    enum Operation {
        NoOperation = 0,
        Equal = 1,
        NotEqual = 2,
        Greater = 3,
        Less = 4,
        GreaterOrEqual = 5,
        LessOrEqual = 6,
        StartsWith = 7,
        EndsWith = 8,
        Contains = 9,
        In = 10,
        IsNull = 11,
    };

    enum Junction { NoJunction = 0, And = 1, Or = 2 };

    /// The empty condition: matches every row.
    SqlWhere() = default;
    SqlWhere(const QString &field, Operation operation, QVariant value);

    bool isAll() const;
    bool isNone() const;

    SqlWhere operator&&(const SqlWhere &other) const;
    SqlWhere operator||(const SqlWhere &other) const;
    SqlWhere operator!() const;

    /// The condition's text for the driver of `db`, without the word WHERE; empty for the
    /// empty condition.
    QString sql(const QSqlDatabase &db) const;
    /// Adds the values in the order of the placeholders of `sql`.
    void bindValues(QSqlQuery &query) const;

    /// Column name or SQL expression, written into the text as it stands: it comes from
    /// code, never from outside input.
    QString field;
    int operation = NoOperation;
    QVariant value;
    QList<SqlWhere> children;
    int junction = NoJunction;
    bool negated = false;

private:
    QString leafSql(const QSqlDatabase &db) const;
    QString likePattern() const;
};

Q_DECLARE_METATYPE(SqlWhere)
