#pragma once

#include "db/record.h"
#include "enginedatabase.h"

#include <QSqlDriver>

/// A fiscal day of two stores written by SQL over the engine tests' database (store 1 below
/// is the installation's store `kStore`, store 2 the added `kOtherStore`), for the period
/// summaries and the sales overview. The day is 2026-12-16; on SQLite some documents carry
/// the form the program writes (with an offset), the others the form of scripts.
///
///  id type store when            status  payments            lines (qty x price - discount, tax, tax amount)
///   1  9   1  day 07:30          ok      fiscal 11: 150, code
///   2  9   1  day 08:00          ok      fiscal 10: 100, code
///   3  9   1  day 09:00          ok      fiscal 12: 999, no code
///   4  1   1  day 00:00          ok      cash 20, card 30     2x10 21% 3.47; 1x30-2 7% 1.83
///   5  1   1  day 11:00          ok      cash -5              -1x5 21% -0.87
///   6  1   2  day 12:00          ok      cash 0, transfer 40  1x40 exempt VAT_EX, tax amount 1
///   7  2   2  day 13:00          ok      cash 10              1x10 exempt VAT_EX2
///   8  1   1  day 14:00          open    cash 1000            1x1000 21% 100
///   9 10   1  day 20:00          ok      fiscal 13: 80, code
///  10 10   2  day 20:30          ok      fiscal 14: 7, no code
///  11  1   1  day+1 00:00        ok      cash 500             1x500 21% 50
///  12  3   1  day 15:00          ok      cash 60              1x60 21% 6   (not a fiscal sale)
///  13  1   1  day+2 09:00        ok      cash 1000            1x1000 21% 100 (after the tests' now)
namespace PeriodFixture {

inline QDateTime day(int hour = 0, int minute = 0, int days = 0)
{
    return QDateTime(QDate(2026, 12, 16).addDays(days), QTime(hour, minute));
}

inline QString stored(const QDateTime &at, bool asProgram)
{
    const bool sqlite = QSqlDatabase::database().driver()->dbmsType() == QSqlDriver::SQLite;
    if (sqlite && asProgram)
        return Record::isoDateTime(at);
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

inline bool document(int id, int typeId, int store, const QDateTime &at, const QString &status = QStringLiteral("ok"))
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type, type_id, issue_date, status, "
                                                 "supplier_id) VALUES (%1, 'invoice', %2, '%3', '%4', %5)")
                                      .arg(id)
                                      .arg(typeId)
                                      .arg(stored(at, id % 2 == 0), status)
                                      .arg(store));
}

inline bool fiscal(int id, int documentId, double amount, bool coded)
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO fiscal (id, document_id, amount, code) VALUES (%1, %2, %3, %4)")
            .arg(id)
            .arg(documentId)
            .arg(amount)
            .arg(coded ? QStringLiteral("'F%1'").arg(id) : QStringLiteral("NULL")));
}

inline bool payment(int documentId, int typeId, double price)
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO payment (document_id, payment_type_id, type, price) VALUES (%1, %2, 0, %3)")
            .arg(documentId)
            .arg(typeId)
            .arg(price));
}

inline bool line(int documentId, double quantity, double price, double discount, int taxId, double taxAmount,
                 int exemptId = 0)
{
    return BazaTestDatabase::exec(
        QStringLiteral("INSERT INTO document_item (document_id, item_id, quantity, price, discount, total, tax_id, "
                       "tax_amount, tax_exempt_id) VALUES (%1, 1, %2, %3, %4, %5, %6, %7, %8)")
            .arg(documentId)
            .arg(quantity)
            .arg(price)
            .arg(discount)
            .arg(quantity * price - discount)
            .arg(taxId)
            .arg(taxAmount)
            .arg(exemptId ? QString::number(exemptId) : QStringLiteral("NULL")));
}

/// The ways of paying of the installation.
enum Payment { Cash = EngineDatabase::kCash, Card = EngineDatabase::kCard, Transfer = EngineDatabase::kTransfer };

/// The two stores: the installation's own and the second one the engine tests add.
constexpr int kStore = EngineDatabase::kStoreId;
constexpr int kOtherStore = 3;

inline bool insert()
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO tax_exempt (id, code, name) VALUES (4, 'VAT_EX2', "
                                                 "'Clan 26')"))
        && document(1, 9, kStore, day(7, 30)) && fiscal(11, 1, 150, true) && document(2, 9, kStore, day(8))
        && fiscal(10, 2, 100, true) && document(3, 9, kStore, day(9)) && fiscal(12, 3, 999, false)
        && document(4, 1, kStore, day(0)) && payment(4, Cash, 20) && payment(4, Card, 30) && line(4, 2, 10, 0, 1, 3.47)
        && line(4, 1, 30, 2, 2, 1.83) && document(5, 1, kStore, day(11)) && payment(5, Cash, -5)
        && line(5, -1, 5, 0, 1, -0.87) && document(6, 1, kOtherStore, day(12)) && payment(6, Cash, 0)
        && payment(6, Transfer, 40) && line(6, 1, 40, 0, 1, 1, 3) && document(7, 2, kOtherStore, day(13))
        && payment(7, Cash, 10) && line(7, 1, 10, 0, 1, 0, 4) && document(8, 1, kStore, day(14), QStringLiteral("open"))
        && payment(8, Cash, 1000) && line(8, 1, 1000, 0, 1, 100) && document(9, 10, kStore, day(20))
        && fiscal(13, 9, 80, true) && document(10, 10, kOtherStore, day(20, 30)) && fiscal(14, 10, 7, false)
        && document(11, 1, kStore, day(0, 0, 1)) && payment(11, Cash, 500) && line(11, 1, 500, 0, 1, 50)
        && document(12, 3, kStore, day(15)) && payment(12, Cash, 60) && line(12, 1, 60, 0, 1, 6)
        && document(13, 1, kStore, day(9, 0, 2)) && payment(13, Cash, 1000) && line(13, 1, 1000, 0, 1, 100);
}

/// The rows of `model` as "cell|cell|..." texts: numbers with two decimals, null as "null".
inline QStringList rows(const QAbstractItemModel *model, const QList<int> &amountColumns)
{
    QStringList result;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QVariant v = model->index(r, c).data();
            if (amountColumns.contains(c))
                cells << (v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2));
            else
                cells << v.toString();
        }
        result << cells.join(QLatin1Char('|'));
    }
    return result;
}

} // namespace PeriodFixture
