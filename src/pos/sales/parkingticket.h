#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

/// A car-park entry ticket as its printer writes it: "T", the item id to charge, the
/// entry time as "yyMMddhhmm" and a check character over everything after the "T"; and
/// the stepwise pricing of a stay from an item's "multi-…" properties. Plain values,
/// any thread.
class ParkingTicket
{
public:
    /// The longest stay a ticket is priced for; an older entry time is taken for a
    /// misread or forged ticket.
    static constexpr qint64 maximumStaySecs = 366LL * 24 * 60 * 60;

    /// The check character of a ticket body (the value without "T"): the XOR of the low
    /// four bits of every character but the last, as a letter from "A".
    static QChar checkCharacter(const QString &body);

    /// Reads `value` (beginning with "T") at `now`; false with the reason in `error` for
    /// a wrong check character, a ticket too short, an entry time that is no date, lies in
    /// the future or longer ago than `maximumStaySecs`.
    bool read(const QString &value, const QDateTime &now);

    /// Walks the steps of a stay of `elapsed` seconds: each started step applies the next
    /// quantity and price entry (the last repeating), and an interval below 1 ends the walk
    /// after its own step.
    static void walk(const QStringList &intervals, const QStringList &quantities, const QStringList &prices,
                     qint64 elapsed, double *quantity, double *price);
    /// One step entry: "=" and a number sets the value, any other first character adds
    /// the number after it. A number that does not parse counts as 0.
    static double applyStep(const QString &entry, double value);

    QString itemIdText;
    QDateTime entry;
    qint64 elapsed = 0;
    QString error;
    /// Whether the refusal is a wrong check character (the ticket is no ticket at all).
    bool badCheck = false;
};
