#pragma once

#include "bazatestdatabase.h"
#include "core/systemclock.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

/// Years of a shop on top of a shipped database (the engine tests' one: store 2 with code
/// "MP2", customer 6, document type 1, tax 1): `items` catalogue items and `documents`
/// closed sales of five lines each, about 550 a day up to `lastDay`, written as the program
/// writes them (dates in its form, codes "MP2.1.<year>.<number>", sent to the back office
/// but for the last few), with a delivery into the store every hundredth document and a
/// best seller on every fourth sale's first line. With `tillRows` each day also has its
/// shift (sent) and its fiscal period (closed at night, but for one of a day not over yet),
/// and each sale its payment (cash, every third by card) and its `fiscal` row (keyed by the
/// document's id, as the push reads it; such a document can no longer be deleted on
/// MariaDB, as a fiscalised sale cannot). All rows in one transaction, by
/// set-wise statements. For tests that check plans at a realistic size and for the
/// benchmarks. Main thread, on the manager's connection.
namespace GrownDatabase {

constexpr int kStore = 2;
constexpr int kPartner = 6;
constexpr int kSalesPerDay = 550;
constexpr int kLinesPerDocument = 5;
/// Documents still to be sent, the last ones written.
constexpr int kUnsent = 5;

struct Grown
{
    qint64 firstItem = 0;
    qint64 bestSeller = 0;
    qint64 firstDocument = 0;
    qint64 lastDocument = 0;
    QDate firstDay;
    /// The shift and the fiscal period of the growth's first day (one of each a day).
    qint64 firstShift = 0;
    qint64 firstPeriod = 0;
    qint64 days = 0;
};

namespace detail {
inline bool execAll(const QStringList &statements)
{
    for (const QString &sql : statements) {
        if (!BazaTestDatabase::exec(sql))
            return false;
    }
    return true;
}

/// The numbers 0 .. count-1 as column x of a derived table built from ten digits.
inline QString numbers(qint64 count)
{
    int digits = 1;
    for (qint64 reach = 10; reach < count; reach *= 10)
        ++digits;
    QStringList terms;
    QStringList tables;
    qint64 weight = 1;
    for (int i = 0; i < digits; ++i, weight *= 10) {
        terms << QStringLiteral("g%1.d * %2").arg(i).arg(weight);
        tables << QStringLiteral("growth_digit g%1").arg(i);
    }
    return QStringLiteral("(SELECT %1 AS x FROM %2) n").arg(terms.join(QStringLiteral(" + ")),
                                                            tables.join(QStringLiteral(" CROSS JOIN ")));
}

inline qint64 maxId(const QString &table)
{
    const QList<QVariantList> rows
        = BazaTestDatabase::rows(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(table));
    return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}
} // namespace detail

/// Grows the manager's database; `grown` gets the ids written. A `grown` that holds items
/// already (a second growth) sells those `items` instead of adding more. False when a
/// statement failed.
inline bool grow(qint64 documents, qint64 items, const QDate &lastDay, Grown *grown, bool tillRows = false)
{
    const bool sqlite = BazaTestDatabase::isSqlite();
    QSqlDatabase db = BazaTestDatabase::connection();
    if (!detail::execAll({ QStringLiteral("CREATE TABLE growth_digit (d INT NOT NULL)"),
                           QStringLiteral("INSERT INTO growth_digit (d) VALUES (0), (1), (2), (3), (4), (5), (6), (7), "
                                          "(8), (9)") }))
        return false;
    const bool newItems = grown->firstItem == 0;
    if (newItems) {
        grown->firstItem = detail::maxId(QStringLiteral("item")) + 1;
        grown->bestSeller = grown->firstItem;
    }
    grown->firstDocument = detail::maxId(QStringLiteral("document")) + 1;
    grown->lastDocument = grown->firstDocument + documents - 1;
    const qint64 days = (documents + kSalesPerDay - 1) / kSalesPerDay;
    grown->firstDay = lastDay.addDays(-(days - 1));
    const QString first = grown->firstDay.toString(Qt::ISODate);
    // The moment `seconds` after midnight of the day `dayOffset` after the first; the
    // program writes SQLite's dates with their offset (summer time roughly April to October).
    const auto moment = [sqlite, first](const QString &dayOffset, const QString &seconds, QString *yearOf) {
        if (sqlite) {
            const QString local = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S', '%1', '+' || %2 || ' days', '+' || "
                                                 "%3 || ' seconds')")
                                      .arg(first, dayOffset, seconds);
            if (yearOf)
                *yearOf = QStringLiteral("substr(%1, 1, 4)").arg(local);
            return QStringLiteral("%1 || CASE WHEN CAST(substr(%1, 6, 2) AS INTEGER) BETWEEN 4 AND 10 THEN '+02:00' "
                                  "ELSE '+01:00' END")
                .arg(local);
        }
        const QString local = QStringLiteral("DATE_ADD(DATE_ADD('%1', INTERVAL %2 DAY), INTERVAL %3 SECOND)")
                                  .arg(first, dayOffset, seconds);
        if (yearOf)
            *yearOf = QStringLiteral("YEAR(%1)").arg(local);
        return local;
    };
    // Sale x: on the day x / 550, one a minute from eight (MariaDB's "/" gives a fraction).
    const QString divided = sqlite ? QStringLiteral(" / ") : QStringLiteral(" DIV ");
    QString year;
    const QString issued = moment(QStringLiteral("(n.x%1%2)").arg(divided).arg(kSalesPerDay),
                                  QStringLiteral("(28800 + (n.x % %1) * 60)").arg(kSalesPerDay), &year);
    grown->days = days;
    grown->firstShift = detail::maxId(QStringLiteral("shift")) + 1;
    grown->firstPeriod = detail::maxId(QStringLiteral("fiscal_closure")) + 1;
    // A day's period closes at 23:00; one whose close is still to come is open.
    const bool lastOpen = QDateTime(lastDay, QTime(23, 0)) > SystemClock::now();
    const qint64 lastPeriod = grown->firstPeriod + days - 1;
    // The row of sale x's day among those starting at `firstOfDay`, or none.
    const auto dayOf = [&](qint64 firstOfDay) {
        return tillRows ? QStringLiteral("%1 + (n.x%2%3)").arg(firstOfDay).arg(divided).arg(kSalesPerDay)
                        : QStringLiteral("NULL");
    };
    // The number is the document's id: unique over every growth.
    const QString concat = sqlite ? QStringLiteral("'MP2.1.' || %1 || '.' || (%2 + n.x)").arg(year).arg(grown->firstDocument)
                                  : QStringLiteral("CONCAT('MP2.1.', %1, '.', %2 + n.x)").arg(year).arg(grown->firstDocument);
    const qint64 firstItem = grown->firstItem;
    const QString itemName = sqlite ? QStringLiteral("'Artikal ' || n.x") : QStringLiteral("CONCAT('Artikal ', n.x)");
    const QString itemCode = sqlite ? QStringLiteral("'A' || n.x") : QStringLiteral("CONCAT('A', n.x)");
    const qint64 lastSent = grown->lastDocument - kUnsent;
    const QString lineItem = QStringLiteral("CASE WHEN l.k = 0 AND d.id % 4 = 0 THEN %1 ELSE %1 + (d.id * 7 + l.k * "
                                            "13) % %2 END")
                                 .arg(firstItem)
                                 .arg(items);
    if (!db.transaction())
        return false;
    QStringList statements;
    if (newItems)
        statements << QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price, fiscal_id, fiscal_name) "
                       "SELECT %1 + n.x, 1, 1, %2, %3, 'kom', 1 + n.x % 50, 100000 + n.x, %3 FROM %4 WHERE n.x < %5")
            .arg(firstItem)
            .arg(itemCode, itemName, detail::numbers(items))
            .arg(items);
    if (tillRows)
        statements << QStringLiteral(
                          "INSERT INTO shift (id, number, user_id, confirm_login, start, `end`, remote_id, "
                          "remote_version) SELECT %1 + n.x, n.x + 1, 1, 0, %2, %3, %1 + n.x, 1 FROM %4 WHERE "
                          "n.x < %5")
                          .arg(grown->firstShift)
                          .arg(moment(QStringLiteral("n.x"), QStringLiteral("25200"), nullptr),
                               moment(QStringLiteral("n.x"), QStringLiteral("79200"), nullptr), detail::numbers(days))
                          .arg(days)
                   << QStringLiteral(
                          "INSERT INTO fiscal_closure (id, supplier_id, closure, deposit, total, started_at, "
                          "closed_at) SELECT %1 + n.x, %2, CASE WHEN %1 + n.x = %3 THEN NULL ELSE 'Z' END, 0, "
                          "0, %4, CASE WHEN %1 + n.x = %3 THEN NULL ELSE %5 END FROM %6 WHERE n.x < %7")
                          .arg(grown->firstPeriod)
                          .arg(kStore)
                          .arg(lastOpen ? lastPeriod : -1)
                          .arg(moment(QStringLiteral("n.x"), QStringLiteral("25200"), nullptr),
                               moment(QStringLiteral("n.x"), QStringLiteral("82800"), nullptr), detail::numbers(days))
                          .arg(days);
    statements << QStringLiteral(
                      "INSERT INTO document (id, type, type_id, issue_date, status, customer_id, supplier_id, code, "
                      "number, fiscal_id, remote_id, shift_id, fiscal_closure_id) SELECT %1 + n.x, 'racun', 1, %2, "
                      "'ok', CASE WHEN n.x % 100 = 99 THEN %3 ELSE NULL END, CASE WHEN n.x % 100 = 99 THEN %4 ELSE "
                      "%3 END, %5, %1 + n.x, n.x + 1, CASE WHEN %1 + n.x > %6 THEN NULL ELSE %1 + n.x END, %9, %10 "
                      "FROM %7 WHERE n.x < %8")
                      .arg(grown->firstDocument)
                      .arg(issued)
                      .arg(kStore)
                      .arg(kPartner)
                      .arg(concat)
                      .arg(lastSent)
                      .arg(detail::numbers(documents))
                      .arg(documents)
                      .arg(dayOf(grown->firstShift), dayOf(grown->firstPeriod))
               << QStringLiteral(
                      "INSERT INTO document_item (document_id, item_id, quantity, price, total, tax_id) SELECT d.id, "
                      "%1, CASE WHEN d.customer_id IS NULL THEN 1 + (d.id + l.k) % 3 ELSE 50 END, 2, 2, 1 FROM "
                      "document d CROSS JOIN (SELECT d AS k FROM growth_digit WHERE d < %2) l WHERE d.id >= %3")
                      .arg(lineItem)
                      .arg(kLinesPerDocument)
                      .arg(grown->firstDocument);
    if (tillRows)
        // A sale of five lines at 2 is 10.
        statements << QStringLiteral(
                          "INSERT INTO payment (document_id, payment_type_id, type, received, price) SELECT d.id, "
                          "CASE WHEN d.id % 3 = 0 THEN 3 ELSE 1 END, 0, 10, 10 FROM document d WHERE d.id >= %1 "
                          "AND d.customer_id IS NULL")
                          .arg(grown->firstDocument)
                   << QStringLiteral(
                          "INSERT INTO fiscal (id, type_id, document_id, issue_date, number, amount) SELECT d.id, "
                          "1, d.id, d.issue_date, d.fiscal_id, 10 FROM document d WHERE d.id >= %1 AND "
                          "d.customer_id IS NULL")
                          .arg(grown->firstDocument);
    statements << QStringLiteral("DROP TABLE growth_digit");
    const bool written = detail::execAll(statements);
    if (!written) {
        db.rollback();
        return false;
    }
    return db.commit();
}

} // namespace GrownDatabase
