#pragma once

#include "db/schemasteps.h"

#include <QString>

class QSqlDatabase;

/// Running totals of the store stock view: per store and item, the net quantity of the
/// lines of closed documents (in where the store is the customer, out where it is the
/// supplier) and how many such lines there are, in table `store_stock_total`. The view then
/// reads one row per item instead of summing every line ever written.
///
/// The database keeps the totals itself, by triggers on `document` and `document_item`, so
/// every path that writes documents keeps them: the sale's close, status marks and deletes,
/// the document editor, pulled documents, and tills sharing one MariaDB server (each change
/// is an increment in the database, `quantity = quantity + ...`). A document counts while
/// its status is "ok"; a line without an item never counts. `rebuild` sets the totals
/// anew from the documents, by the view's own definition of the numbers.
///
/// The start-up step (`ensure`) makes the table and the triggers when any is missing and
/// then rebuilds; a second till doing the same at once replaces the triggers with the same
/// ones. Thread of the connection given.
class StoreStockTotals
{
public:
    static SchemaSteps::Outcome ensure(const QSqlDatabase &db);
    /// Sets every total from the closed documents' lines, in one transaction; the number of
    /// totals written, or -1 (`error` says why).
    static int rebuild(const QSqlDatabase &db, QString *error);
    /// Whether `db` has the table and every trigger.
    static bool present(const QSqlDatabase &db, bool *known, QString *error);
};
