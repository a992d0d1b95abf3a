#include "gui/datetimeproxymodel.h"

#include <QDateTime>
#include <QRegularExpression>

DateTimeProxyModel::DateTimeProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

QDateTime DateTimeProxyModel::localDateTime(const QVariant &value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime().toLocalTime();
    if (value.type() != QVariant::String)
        return QDateTime();
    // Only a whole date with its time: a code or a number that happens to start with digits
    // stays as it is.
    static const QRegularExpression stored(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    QString text = value.toString().trimmed();
    if (!stored.match(text).hasMatch())
        return QDateTime();
    text.replace(QLatin1Char(' '), QLatin1Char('T'));
    // A text without an offset was written as local time (MariaDB's own, older rows).
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    return moment.isValid() ? moment.toLocalTime() : QDateTime();
}

QString DateTimeProxyModel::displayText(const QVariant &value)
{
    if (value.type() == QVariant::Date)
        return value.toDate().toString(dateFormat());
    const QDateTime moment = localDateTime(value);
    return moment.isValid() ? moment.toString(format()) : QString();
}

QVariant DateTimeProxyModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QSortFilterProxyModel::data(index, role);
    if (role == Qt::DisplayRole) {
        const QString shown = displayText(value);
        return shown.isNull() ? value : QVariant(shown);
    }
    if (role != Qt::EditRole)
        return value;
    const QDateTime moment = localDateTime(value);
    return moment.isValid() ? QVariant(moment) : value;
}

bool DateTimeProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Texts with different offsets do not sort as the moments they stand for.
    const QDateTime a = localDateTime(left.data(sortRole()));
    const QDateTime b = localDateTime(right.data(sortRole()));
    if (a.isValid() && b.isValid())
        return a < b;
    return QSortFilterProxyModel::lessThan(left, right);
}
