#include "db/sqlwhere.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

SqlWhere::SqlWhere(const QString &field, Operation operation, QVariant value)
    : field(field)
    , operation(operation)
    , value(std::move(value))
{
}

bool SqlWhere::isAll() const
{
    return operation == NoOperation && junction == NoJunction && !negated;
}

bool SqlWhere::isNone() const
{
    return operation == NoOperation && junction == NoJunction && negated;
}

SqlWhere SqlWhere::operator&&(const SqlWhere &other) const
{
    if (isAll() || other.isNone())
        return other;
    if (isNone() || other.isAll())
        return *this;
    SqlWhere node;
    node.junction = And;
    node.children = {*this, other};
    return node;
}

SqlWhere SqlWhere::operator||(const SqlWhere &other) const
{
    if (isAll() || other.isNone())
        return *this;
    if (isNone() || other.isAll())
        return other;
    SqlWhere node;
    node.junction = Or;
    node.children = {*this, other};
    return node;
}

SqlWhere SqlWhere::operator!() const
{
    SqlWhere result = *this;
    if (!children.isEmpty()) {
        result.negated = !negated;
        return result;
    }
    switch (operation) {
    case Equal: result.operation = NotEqual; break;
    case NotEqual: result.operation = Equal; break;
    case Greater: result.operation = LessOrEqual; break;
    case LessOrEqual: result.operation = Greater; break;
    case Less: result.operation = GreaterOrEqual; break;
    case GreaterOrEqual: result.operation = Less; break;
    case IsNull: result.value = !value.toBool(); break;
    default: result.negated = !negated; break;
    }
    return result;
}

QString SqlWhere::sql(const QSqlDatabase &db) const
{
    if (operation < NoOperation || operation > IsNull)
        return QString();
    if (operation != NoOperation)
        return leafSql(db);
    if (junction == NoJunction)
        return negated ? QStringLiteral("1 = 0") : QString();
    if (junction != And && junction != Or)
        return QString();

    QStringList parts;
    for (const SqlWhere &child : children) {
        const QString text = child.sql(db);
        parts << (child.children.isEmpty() ? text : QStringLiteral("(%1)").arg(text));
    }
    const QString joined = parts.join(junction == And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    return negated ? QStringLiteral("NOT (%1)").arg(joined) : joined;
}

QString SqlWhere::leafSql(const QSqlDatabase &db) const
{
    switch (operation) {
    case Equal: return field + QStringLiteral(" = ?");
    case NotEqual: return field + QStringLiteral(" != ?");
    case Greater: return field + QStringLiteral(" > ?");
    case Less: return field + QStringLiteral(" < ?");
    case GreaterOrEqual: return field + QStringLiteral(" >= ?");
    case LessOrEqual: return field + QStringLiteral(" <= ?");
    case StartsWith:
    case EndsWith:
    case Contains: {
        const QString driver = db.driverName();
        // SQLite has no escape character in LIKE unless one is named; MySQL's is "\".
        const bool sqlite = driver == QLatin1String("QSQLITE") || driver == QLatin1String("QSQLITE2");
        return field + QLatin1Char(' ') + (negated ? QStringLiteral("NOT LIKE") : QStringLiteral("LIKE"))
            + (sqlite ? QStringLiteral(" ? ESCAPE '\\'") : QStringLiteral(" ?"));
    }
    case In: {
        QStringList marks;
        for (int i = 0; i < value.toList().size(); ++i)
            marks << QStringLiteral("?");
        return field + (negated ? QStringLiteral(" NOT IN ") : QStringLiteral(" IN ")) + QLatin1Char('(')
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case IsNull:
        return field + (value.toBool() ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
    default:
        return QString();
    }
}

QString SqlWhere::likePattern() const
{
    // The backslash is the escape character of the pattern, so one in the value is
    // doubled too; left alone it would swallow the character after it and a text with a
    // backslash could never match itself.
    QString text = value.toString();
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    switch (operation) {
    case StartsWith: return text + QLatin1Char('%');
    case EndsWith: return QLatin1Char('%') + text;
    default: return QLatin1Char('%') + text + QLatin1Char('%');
    }
}

void SqlWhere::bindValues(QSqlQuery &query) const
{
    switch (operation) {
    case NoOperation:
        for (const SqlWhere &child : children)
            child.bindValues(query);
        break;
    case Equal:
    case NotEqual:
    case Greater:
    case Less:
    case GreaterOrEqual:
    case LessOrEqual:
        query.addBindValue(value);
        break;
    case StartsWith:
    case EndsWith:
    case Contains:
        query.addBindValue(likePattern());
        break;
    case In:
        for (const QVariant &element : value.toList())
            query.addBindValue(element);
        break;
    default:
        break;
    }
}
