#pragma once

#include <QSortFilterProxyModel>

/// A sorting and filtering proxy that shows every date-time of its source as local time in
/// the system's format ("yyyy-MM-dd HH:mm:ss"): a QDateTime, or a text stored with an
/// offset or in UTC ("2026-12-19T13:12:29Z", "…T14:14:46+01:00"), as SQLite gives them; a
/// QDate shows as "yyyy-MM-dd". The edit role gives the moment itself as a QDateTime, so an
/// export still sees a date, and sorting orders such cells by moment, not by their text;
/// other values pass unchanged. Owned by its view's form; GUI thread only.
class DateTimeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DateTimeProxyModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// `value` as a local date-time when it is one (a QDateTime or a stored date-time text),
    /// else an invalid one.
    static QDateTime localDateTime(const QVariant &value);
    /// `value` as tables show it when it is a date-time or a date, else a null text. For
    /// delegates and models that cannot sit behind the proxy.
    static QString displayText(const QVariant &value);
    /// The system's fixed date-time format of tables and reports.
    static QString format() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }
    /// The system's fixed date format.
    static QString dateFormat() { return QStringLiteral("yyyy-MM-dd"); }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
