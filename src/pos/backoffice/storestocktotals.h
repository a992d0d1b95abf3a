#pragma once

#include "db/schemasteps.h"

#include <QString>

#include <functional>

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
/// its status is "ok"; a line without an item never counts.
///
/// The start-up step (`ensure`) makes the table and the triggers when any is missing and
/// then fills the totals while the other tills go on selling: it takes no lock a sale waits
/// for. Once the triggers are in place, what the documents sum to and what the table holds
/// differ by the same amounts at every commit, so that difference, read in one snapshot,
/// is added to the table in small slices, each committed on its own; the other tills'
/// sales meanwhile add their own increments through the triggers. The last slice writes a
/// mark (table `store_stock_total_filled`), and only then do the totals count as made: a
/// fill stopped before it is done again at the next start, and corrects whatever the table
/// holds by then. Tills starting at once take turns through the server's named lock. Thread
/// of the connection given.
class StoreStockTotals
{
public:
    static SchemaSteps::Outcome ensure(const QSqlDatabase &db);
    /// Brings every total to what the closed documents' lines say, as the step's fill does;
    /// the number of totals corrected, or -1 (`error` says why).
    static int rebuild(const QSqlDatabase &db, QString *error);
    /// Whether `db` has the table, every trigger and the mark of a finished fill.
    static bool present(const QSqlDatabase &db, bool *known, QString *error);

    /// For tests: called before each slice of the fill is written (0: the first, right after
    /// the snapshot); false stops the fill there, as a program ended between slices leaves it.
    using SliceHook = std::function<bool(int slice)>;
    static void setSliceHook(const SliceHook &hook);
};
