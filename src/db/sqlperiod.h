#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class QSqlDatabase;
class QSqlDriver;
class QSqlQuery;

/// A half-open period [from, to) of one date-time column as an SQL condition, and the
/// building blocks for other comparisons with stored date-times. Use it for every filter
/// on a date-time column: SQLite has no date-time type, and the texts stored there come
/// in more than one form ("yyyy-MM-ddTHH:mm:ss+hh:mm" from records, "yyyy-MM-dd
/// HH:mm:ss" local time from scripts and older rows, offsets that change with daylight
/// saving), which compare wrongly as text. On SQLite both sides are compared as moments
/// through julianday(), a text without an offset read as local time; on MySQL the
/// DATETIME column is compared with the bound's local time. A plain value.
class SqlPeriod
{
public:
    /// `column` is a column name or expression from code, never outside input. An invalid
    /// bound leaves that side of the period open.
    SqlPeriod(const QString &column, const QDateTime &from, const QDateTime &to);

    /// "from <= column < to" for the driver of `db`, with a positional "?" per valid
    /// bound, without the word WHERE; "1=1" when both sides are open.
    QString sql(const QSqlDatabase &db) const;
    /// Adds the valid bounds in the order of the placeholders of `sql`.
    void bindValues(QSqlQuery &query) const;

    /// `expression` (a column or a placeholder) in the form that compares as a moment.
    static QString comparable(const QSqlDatabase &db, const QString &expression);
    /// The value to bind for a placeholder given to `comparable`.
    static QVariant boundValue(const QSqlDriver *driver, const QDateTime &dateTime);

private:
    QString m_column;
    QDateTime m_from;
    QDateTime m_to;
};
