// Saving and loading a whole document on both drivers: one transaction per save, nothing
// left behind by a failed one and every record as it was, so that the next save writes
// it all; the round trip, the copy, and what clear, duplicate, reverse and a card do.
#include "core/systemclock.h"
#include "documentdatabase.h"
#include "trade/cards/card.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/documents/documenttypemodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

namespace {
// Refuses only a new line described as 'odbijeno', so a test picks the point of failure by where
// it puts that line. ABORT undoes just the failing statement and leaves the transaction open,
// which means the rollback is up to the save itself. Each driver needs its own trigger syntax for
// the same effect.
bool refuseLine(bool sqlite)
{
    return BazaTestDatabase::exec(
        sqlite ? QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON document_item WHEN NEW.description = "
                                "'odbijeno' BEGIN SELECT RAISE(ABORT, 'odbijeno'); END")
               : QStringLiteral("CREATE TRIGGER refuse_line BEFORE INSERT ON document_item FOR EACH ROW BEGIN IF "
                                "NEW.description = 'odbijeno' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                "'odbijeno'; END IF; END"));
}

// The counterpart for stored lines: only an update that sets the quantity to 99 fails. Lines
// changed to other values are written, so a failure can be placed after successful updates.
bool refuseLineUpdate(bool sqlite)
{
    return BazaTestDatabase::exec(
        sqlite ? QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON document_item WHEN NEW.quantity = 99 "
                                "BEGIN SELECT RAISE(ABORT, 'odbijeno'); END")
               : QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON document_item FOR EACH ROW BEGIN IF "
                                "NEW.quantity = 99 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'; END "
                                "IF; END"));
}

/// A record's stored values, its current ones (with pending changes) and its save state.
struct RecordState
{
    // Takes the stored values from a copy that is reverted, so the record under test keeps its
    // pending changes. For a line stored with quantity 2 and edited to 4, current holds 4 and
    // stored holds 2.
    explicit RecordState(const Record &record)
        : state(record.saveState())
    {
        Record storedOnly(record);
        storedOnly.revert();
        for (const QString &key : record.keys()) {
            current.insert(key, record.value(key));
            stored.insert(key, storedOnly.value(key));
        }
    }
    bool operator==(const RecordState &other) const
    {
        return state == other.state && stored == other.stored && current == other.current;
    }
    Record::SaveState state;
    QVariantMap stored;
    QVariantMap current;
};

// The discount rows of the lines are not in this list. A test that cares about them counts
// document_item_discount separately.
QStringList tablesOfADocument()
{
    return { "document", "document_item", "payment", "installment", "access", "document_graph", "fiscal", "contact",
             "address" };
}

/// A discount row of 10 % taking 1.00 off its line.
DocumentItemDiscount *tenPercentOff()
{
    // The caller gets a new row that is not saved yet and hands it to a line's discountModel. The
    // tests keep the pointer to look at its id and state after the save.
    auto *reduced = new DocumentItemDiscount;
    reduced->setDiscountId(1);
    reduced->setName(QStringLiteral("Akcija"));
    reduced->setPercent(10);
    reduced->setAmount(1);
    return reduced;
}

/// `document` stored as a refund: one line of -10.00, paid back in cash.
bool storedRefund(Document &document)
{
    // The negative line makes this a refund: -1 times 10 is -10.00, and the payment of -10 settles
    // it in full. The result is that of the save, so a caller must check it before using the id.
    document.setTypeId(1);
    document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Povrat"), -1, 10));
    document.documentPaymentModel->add(DocumentDatabase::payment(1, -10));
    return document.dbSave();
}

// Two of these maps compare equal only if every listed table has the same number of rows, which
// makes one a cheap before-and-after check around a save or delete.
QMap<QString, int> counts()
{
    QMap<QString, int> result;
    for (const QString &table : tablesOfADocument())
        result.insert(table, DocumentDatabase::count(table));
    return result;
}
} // namespace

// Most cases run once per driver through their _data function and start from a database of their
// own. They check the objects in memory and the rows in the tables separately, because a save can
// leave one right and the other wrong.
class TestDocumentSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before all the cases. If loading fails here, Qt Test skips them all instead of
        // letting each fail for the same reason.
        QVERIFY(DocumentDatabase::loadSharedModels());
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void failedSaveLeavesNoTraceAndSavesWholeLater_data() { TestDatabase::addDriverRows(); }
    void failedSaveLeavesNoTraceAndSavesWholeLater()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        // Stores document 90, which fill links to below. The counts taken next are therefore not
        // all zero, and the failed save has to bring back exactly these.
        QVERIFY(DocumentDatabase::earlierDocument());
        const QMap<QString, int> before = counts();
        Document document;
        // The test owns the delivery address that fill returns; the document only refers to it.
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        // A line saved before the refused one writes its discount row, which must come back too.
        auto *reduced = tenPercentOff();
        DocumentItemDiscountModel *discounts = document.documentItemModel->at(0)->discountModel;
        discounts->add(reduced);
        // Added last, so the two lines from fill and the discount row are already written in the
        // open transaction when the trigger refuses this one.
        document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("odbijeno"), 1, 5));
        QVERIFY(refuseLine(BazaTestDatabase::isSqlite()));

        QVERIFY(!document.dbSave());
        QVERIFY(log.contains(QtCriticalMsg, " greska cuvanja stavki za dokument "));
        QCOMPARE(counts(), before);
        // Every record is as before the save: new rows without ids, changes pending.
        QCOMPARE(document.id(), 0);
        QCOMPARE(document.saveState(), Record::New);
        QCOMPARE(address->id(), 0);
        QCOMPARE(document.contact()->id(), 0);
        QCOMPARE(document.fiscal->id(), 0);
        for (const auto *model : { static_cast<SyncTableModel *>(document.documentItemModel),
                                   static_cast<SyncTableModel *>(document.documentPaymentModel) })
            QVERIFY(model->rowCount() > 0);
        for (Record *row : document.documentItemModel->rows + document.documentPaymentModel->rows
                               + document.installmentModel->rows + document.accessModel->rows
                               + document.documentGraphModel->rows) {
            // An id kept from the rolled back insert would make the next save update a row that is
            // not there. A row no longer marked as modified would be left out of it.
            QCOMPARE(row->id(), 0);
            QVERIFY(row->isModified());
        }
        // The map is keyed by stored id, so it must lose the entries of the lines that were
        // inserted and then rolled back.
        QVERIFY(document.documentItemModel->map.isEmpty());
        QCOMPARE(reduced->id(), 0);
        QVERIFY(reduced->isModified());
        QVERIFY(discounts->map.isEmpty());

        // With the cause gone, the same objects are saved again without being touched. The log is
        // cleared first, so a failure message shows only the errors of this second save.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse_line")));
        log.clear();
        QVERIFY2(document.dbSave(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        const int id = document.id();
        QVERIFY(id != 0);
        // Two lines from fill and the one that was refused before make three.
        QCOMPARE(DocumentDatabase::rowsOf("document_item", id), 3);
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 2);
        QCOMPARE(DocumentDatabase::rowsOf("installment", id), 2);
        QCOMPARE(DocumentDatabase::rowsOf("access", id), 1);
        QCOMPARE(DocumentDatabase::rowsOf("document_graph", id, "parent_id"), 1);
        // A fiscal row has no separate document column here: its own id is the document's id, so
        // the lookup goes by id.
        QCOMPARE(DocumentDatabase::rowsOf("fiscal", id, "id"), 1);
        QCOMPARE(document.documentItemModel->map.size(), 3);
        QCOMPARE(DocumentDatabase::rowsOf("document_item_discount", document.documentItemModel->at(0)->id(),
                                          "document_item_id"), 1);
        // The map must lead to the very object the test added, not to another one with the same
        // values.
        QCOMPARE(discounts->map.value(reduced->id()), reduced);
        // The contact and the delivery address are written first, and the row names them.
        const QVariantList row = BazaTestDatabase::rows(
            QStringLiteral("SELECT contact_id, delivery_address_id FROM document WHERE id = %1").arg(id)).value(0);
        QCOMPARE(row.value(0).toInt(), document.contact()->id());
        QCOMPARE(row.value(1).toInt(), address->id());
        QVERIFY(address->id() != 0);
    }

    // A full disk refuses the save: the cashier reads why, and the rollback SQLite may
    // already have made is no second error.
    void aFullDiskIsSaidInWords_data() { TestDatabase::addDriverRows(); }
    void aFullDiskIsSaidInWords()
    {
        DOCUMENT_DATABASE();
        // MariaDB has no page limit to set, so only the SQLite row of this case goes on.
        if (!BazaTestDatabase::isSqlite())
            QSKIP("the page limit that stands for a full disk is SQLite's");
        LogCapture log;
        log.setQuiet(true);
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        // Forty lines of 400 characters are 16,000 characters of text, far more than the free room
        // in the pages already allocated. The letter changes from line to line, so the
        // descriptions of neighbouring lines differ.
        for (int i = 0; i < 40; ++i)
            document.documentItemModel->add(DocumentDatabase::line(QString(400, QLatin1Char('a' + i % 26)), 1, 5));
        const QVariantList pages = BazaTestDatabase::rows(QStringLiteral("PRAGMA page_count")).value(0);
        // The limit is set to the number of pages in use, so the first insert that needs another
        // page fails as it would on a full disk.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toInt())));

        QVERIFY(!document.dbSave());
        QVERIFY2(log.contains(QtCriticalMsg, "Disk je pun: "), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QVERIFY(!log.contains(QtCriticalMsg, "Greska poziva Rollback operacije"));
        QCOMPARE(document.id(), 0);
        // Raises the limit again so that the same document can be saved. This shows that the
        // failure left nothing in it that blocks a later save.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        log.clear();
        QVERIFY2(document.dbSave(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QVERIFY(!log.contains(QtCriticalMsg, "Disk je pun: "));
    }

    void failedUpdateRestoresStoredValues_data() { TestDatabase::addDriverRows(); }
    void failedUpdateRestoresStoredValues()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(DocumentDatabase::earlierDocument());
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 3, 90));
        QVERIFY(document.dbSave());
        // Changed rows written before the refused one, and the document's own row, must come
        // back with the stored values they had and their changes pending.
        document.setDescription(QStringLiteral("Izmijenjeno"));
        DocumentItemModel *lines = document.documentItemModel;
        lines->at(0)->setQuantity(2);
        lines->at(1)->setQuantity(5);
        // The first two lines are updated before this one is refused, so there are real writes to
        // undo in the database and in the records.
        lines->at(2)->setQuantity(99);
        // Taken after the edits and before the save: the failed save must bring back the pending
        // changes too, not only the stored values.
        const RecordState documentBefore(document);
        std::vector<RecordState> linesBefore;
        for (Record *row : qAsConst(lines->rows))
            linesBefore.emplace_back(*row);
        QVERIFY(refuseLineUpdate(BazaTestDatabase::isSqlite()));

        QVERIFY(!document.dbSave());
        QVERIFY(log.contains(QtCriticalMsg, " greska cuvanja stavki za dokument "));
        QVERIFY(RecordState(document) == documentBefore);
        // Compares line by line and prints the index, so a failure tells whether an already
        // written line or the refused one is off.
        for (int i = 0; i < lines->rowCount(); ++i)
            QVERIFY2(RecordState(*lines->at(i)) == linesBefore.at(i), qPrintable(QString::number(i)));
        // The three lines still add up to 3. Had the first two updates stayed, the sum would be 8.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT SUM(quantity) FROM document_item WHERE document_id = %1")
                                            .arg(document.id())).value(0).value(0).toDouble(), 3.0);

        // Saved once more the changes reach the table, and a later failure restores the values
        // of that save.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse_update")));
        // Moves the third line off the value the trigger refuses. The sum then becomes 2 + 5 + 7 =
        // 14.
        lines->at(2)->setQuantity(7);
        QVERIFY(document.dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT SUM(quantity) FROM document_item WHERE document_id = %1")
                                            .arg(document.id())).value(0).value(0).toDouble(), 14.0);
        QVERIFY(!document.isModified());
        // The trigger comes back for a second failure, now after a successful update. The first
        // line's stored quantity must be the 2 of that update, with 4 still pending. Going back to
        // the value of the first save would be wrong.
        QVERIFY(refuseLineUpdate(BazaTestDatabase::isSqlite()));
        lines->at(0)->setQuantity(4);
        lines->at(2)->setQuantity(99);
        const RecordState firstBefore(*lines->at(0));
        QVERIFY(!document.dbSave());
        QVERIFY(RecordState(*lines->at(0)) == firstBefore);
        QCOMPARE(lines->at(0)->quantity(), 4.0);
    }

    void roundTripAndCopy_data() { TestDatabase::addDriverRows(); }
    void roundTripAndCopy()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(DocumentDatabase::earlierDocument());
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        // Sets two delivery fields on top of what fill provides, so the round trip covers them as
        // well.
        document.setDeliveryTypeId(1);
        document.setDeliveryDate(QDate(2026, 12, 24));
        QVERIFY(document.dbSave());

        Document loaded;
        loaded.dbSelect(document.id());
        QCOMPARE(loaded.description(), QStringLiteral("Prodaja"));
        QCOMPARE(loaded.deliveryDate(), QDate(2026, 12, 24));
        QCOMPARE(loaded.documentItemModel->rowCount(), 2);
        QCOMPARE(loaded.documentPaymentModel->rowCount(), 2);
        QCOMPARE(loaded.documentPaymentModel->price(), 20.0);
        QCOMPARE(loaded.installmentModel->total(), 6.0);
        QCOMPARE(loaded.accessModel->rowCount(), 1);
        QCOMPARE(loaded.documentGraphModel->rowCount(), 1);
        QCOMPARE(loaded.fiscal->code(), QStringLiteral("FIC-1"));
        // The fiscal record is loaded under the document's own id.
        QCOMPARE(loaded.fiscal->id(), document.id());
        QVERIFY(loaded.contact());
        QCOMPARE(loaded.contact()->name(), QStringLiteral("Marko Markovic"));
        QVERIFY(loaded.deliveryAddress());
        QCOMPARE(loaded.deliveryAddress()->value(QStringLiteral("address")).toString(), QStringLiteral("Bulevar 1"));
        // Loading sets many values, yet none may count as an edit, or merely opening a document
        // would make it look unsaved.
        QVERIFY(!loaded.isModified());

        // A detached document stores a copy of everything but its links and fiscal data.
        loaded.dbDetach();
        // After the detach the save inserts instead of updating, so a new id comes out and
        // document keeps its rows.
        QVERIFY(loaded.dbSave());
        const int copy = loaded.id();
        QVERIFY(copy != document.id());
        QCOMPARE(DocumentDatabase::rowsOf("document_item", copy), 2);
        QCOMPARE(DocumentDatabase::rowsOf("payment", copy), 2);
        QCOMPARE(DocumentDatabase::rowsOf("installment", copy), 2);
        QCOMPARE(DocumentDatabase::rowsOf("access", copy), 1);
        // The copy gets no link, while the one of the stored document stays where it was.
        QCOMPARE(DocumentDatabase::rowsOf("document_graph", copy, "parent_id"), 0);
        QCOMPARE(DocumentDatabase::rowsOf("document_graph", document.id(), "parent_id"), 1);
        // One contact and one address belong to each document, so the copy does not share them.
        // The single fiscal row is that of the document copied from.
        QCOMPARE(DocumentDatabase::count("contact"), 2);
        QCOMPARE(DocumentDatabase::count("address"), 2);
        QCOMPARE(DocumentDatabase::count("fiscal"), 1);
    }

    void childEditSavesAndRevalidates_data() { TestDatabase::addDriverRows(); }
    void childEditSavesAndRevalidates()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Document document;
        document.setTypeId(1);
        document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Stavka"), 1, 10));
        // Attached before the edit, because the signal comes from within setItemQuantity.
        QSignalSpy ready(&document, &Document::documentReady);
        // A quantity edited on a document never saved inserts it, its line with it.
        document.documentItemModel->setItemQuantity(3, 0);
        const int id = document.id();
        QVERIFY(id != 0);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT quantity FROM document_item WHERE document_id = %1").arg(id))
                     .value(0).value(0).toDouble(), 3.0);
        QCOMPARE(ready.count(), 1);
        // Three times 10 is 30 with nothing paid, so the document is announced as not ready and
        // paymentsState is -1.
        QCOMPARE(ready.last().value(0).toBool(), false);
        QCOMPARE(document.paymentsState, -1);
        // Paid in full, the next edit saves the payment too and finds the document ready.
        document.documentPaymentModel->add(DocumentDatabase::payment(1, 20));
        document.documentItemModel->setItemQuantity(2, 0);
        // The same id shows that the second edit updated the stored document and did not insert
        // another.
        QCOMPARE(document.id(), id);
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 1);
        QCOMPARE(ready.count(), 2);
        QCOMPARE(ready.last().value(0).toBool(), true);
        QCOMPARE(document.paymentsState, 1);
    }

    void issueDateAndFiscalRows_data() { TestDatabase::addDriverRows(); }
    void issueDateAndFiscalRows()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        const QDateTime first(QDate(2026, 12, 17), QTime(9, 0, 5));
        // Fixing the clock lets the issue date be compared to the second. From here on time moves
        // only by advance, in milliseconds.
        SystemClock::setFixed(first);
        Document earlier;
        earlier.setTypeId(1);
        earlier.fiscal->setCode(QStringLiteral("FIC-E"));
        QVERIFY(earlier.dbSave());
        QCOMPARE(earlier.issueDate(), first);

        // An open document moves its issue date at every save; a stored closed one keeps it.
        SystemClock::advance(60000);
        // The save that closes the document still moves the date, from 9:00:05 to 9:01:05, because
        // the stored row was open until then. The next save, with the clock at 9:02:05, must leave
        // it at 9:01:05.
        earlier.setStatus(QStringLiteral("ok"));
        QVERIFY(earlier.dbSave());
        QCOMPARE(earlier.issueDate(), first.addSecs(60));
        SystemClock::advance(60000);
        earlier.setNote(QStringLiteral("napomena"));
        QVERIFY(earlier.dbSave());
        QCOMPARE(earlier.issueDate(), first.addSecs(60));

        // A deposit carries only its amount in the fiscal record: it is written all the same.
        Document deposit;
        deposit.setTypeId(9);
        deposit.fiscal->setAmount(150);
        QVERIFY(deposit.dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT amount FROM fiscal WHERE id = %1").arg(deposit.id()))
                     .value(0).value(0).toDouble(), 150.0);

        // A fiscalised document that refers to an earlier one marks that one's fiscal row.
        Document refund;
        refund.setTypeId(3);
        refund.setDocumentId(earlier.id());
        refund.fiscal->setSignature(QStringLiteral("SIG-R"));
        QVERIFY(refund.dbSave());
        // The refund's save writes to a row of another document: the earlier one's fiscal row now
        // names the refund.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT reference_id FROM fiscal WHERE id = %1").arg(earlier.id()))
                     .value(0).value(0).toInt(), refund.id());

        // A receipt number books the document on the current fiscal day; taking it back
        // writes the fiscal row again, without a collision.
        refund.setFiscalId(12);
        // The number alone is set; the closure id, 7 in this database, is filled in by the setter.
        QCOMPARE(refund.fiscalId(), 12);
        QCOMPARE(refund.value(QStringLiteral("fiscal_closure_id")).toInt(), 7);
        refund.setFiscalId(0);
        QVERIFY(refund.value(QStringLiteral("fiscal_id")).isNull());
        // The refund already has a fiscal row from its first save. A new signature forces another
        // write under the same id, which must replace that row instead of colliding with it.
        refund.fiscal->setSignature(QStringLiteral("SIG-R2"));
        QVERIFY(refund.dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT signature FROM fiscal WHERE id = %1").arg(refund.id()))
                     .value(0).value(0).toString(), QStringLiteral("SIG-R2"));
        // The fixed time holds for the whole process, so the real clock has to be back before the
        // next case.
        SystemClock::reset();
    }

    // A document deleted by the program takes its lines, their discount rows, payments,
    // instalments, links and access rows with it on either driver, foreign keys on or
    // off; one with a fiscal row is refused and keeps everything.
    void deletedDocumentTakesItsRows_data() { TestDatabase::addDriverRows(); }
    void deletedDocumentTakesItsRows()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(DocumentDatabase::earlierDocument());
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        auto *reduced = tenPercentOff();
        document.documentItemModel->at(0)->discountModel->add(reduced);
        QVERIFY(document.dbSave());
        const int id = document.id();
        const QMap<QString, int> before = counts();
        QCOMPARE(DocumentDatabase::count("document_item_discount"), 1);

        // The fiscal row blocks the delete. Nothing may be half gone afterwards, so the counts are
        // compared over all listed tables, and the discount rows on their own.
        QVERIFY(!document.dbDelete());
        QCOMPARE(counts(), before);
        QCOMPARE(DocumentDatabase::count("document_item_discount"), 1);

        // Removed directly in the table, behind the document object, to leave the same object free
        // to be deleted.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM fiscal WHERE id = %1").arg(id)));
        QVERIFY(document.dbDelete());
        QCOMPARE(DocumentDatabase::rowsOf("document", id, "id"), 0);
        for (const char *table : { "document_item", "payment", "installment", "access" })
            QCOMPARE(DocumentDatabase::rowsOf(table, id), 0);
        QCOMPARE(DocumentDatabase::rowsOf("document_graph", id, "parent_id"), 0);
        QCOMPARE(DocumentDatabase::count("document_item_discount"), 0);
        // The earlier document it linked to keeps its own line.
        QCOMPARE(DocumentDatabase::rowsOf("document_item", 90), 1);
    }

    void clearDeletesChildrenAtOnce_data() { TestDatabase::addDriverRows(); }
    void clearDeletesChildrenAtOnce()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2));
        // The customer is set to show below that clear resets it to 0. No earlier document is
        // passed to fill this time, so there is no link.
        document.setCustomerId(5);
        QVERIFY(document.dbSave());
        const int id = document.id();
        // The document holds a plain pointer to the address, so it has to let go before the
        // address is freed.
        document.setDeliveryAddress(nullptr);
        address.reset();
        // Leaves an address id with no address object behind it. The clear that follows must
        // manage with that.
        document.insert(QStringLiteral("delivery_address_id"), 1);
        // Deletes the children's stored rows straight away, without a dbSave. The checks below
        // read the tables right after it.
        document.clear();
        for (const char *table : { "document_item", "payment", "installment", "access" })
            QCOMPARE(DocumentDatabase::rowsOf(table, id), 0);
        // MariaDB keeps a contact the stored row still names (the schema's foreign key).
        QCOMPARE(DocumentDatabase::count("contact"), BazaTestDatabase::isSqlite() ? 0 : 1);
        QCOMPARE(document.contactId(), 0);
        QVERIFY(!document.contact());
        QCOMPARE(document.customerId(), 0);
        QCOMPARE(document.description(), QString());
        QVERIFY(!document.hasRecords());
        // The row itself stays as stored.
        QCOMPARE(DocumentDatabase::rowsOf("document", id, "id"), 1);
        QCOMPARE(document.status(), QStringLiteral("open"));
    }

    void duplicateAndReverse_data() { TestDatabase::addDriverRows(); }
    void duplicateAndReverse()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(DocumentDatabase::earlierDocument());
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        document.setStatus(QStringLiteral("ok"));
        document.setCode(QStringLiteral("MP2.1.2026.5"));
        document.insert(QStringLiteral("number"), 5);
        QVERIFY(document.dbSave());

        std::unique_ptr<Document> copy(document.duplicate());
        QCOMPARE(copy->id(), 0);
        QCOMPARE(copy->status(), QStringLiteral("open"));
        // The keys must be absent, not just null, so the copy carries no trace of the number and
        // code that belong to the closed document.
        QVERIFY(!copy->contains(QStringLiteral("code")));
        QVERIFY(!copy->contains(QStringLiteral("number")));
        QVERIFY(copy->fiscal->isEmpty());
        QCOMPARE(copy->documentGraphModel->rowCount(), 0);
        QCOMPARE(copy->documentItemModel->rowCount(), 2);
        // Rows in the New state are inserted on save. If they kept the stored state, saving the
        // copy would touch the rows of the document it came from.
        for (Record *row : copy->documentItemModel->rows + copy->documentPaymentModel->rows + copy->installmentModel->rows)
            QCOMPARE(row->saveState(), Record::New);
        QVERIFY(copy->dbSave());
        QCOMPARE(DocumentDatabase::rowsOf("document_item", copy->id()), 2);

        // The temporary document is destroyed at the end of this statement, so the copy must not
        // refer to anything it owns. Without any rows, the result has the defaults: open, type 1.
        std::unique_ptr<Document> blank(Document().duplicate());
        QCOMPARE(blank->status(), QStringLiteral("open"));
        QCOMPARE(blank->typeId(), 1);
        QVERIFY(!blank->hasRecords());

        const double paid = copy->documentPaymentModel->price();
        const double deferred = copy->installmentModel->total();
        const double total = copy->total();
        // Turns the sign of lines, payments and instalments together, so the balance between them
        // holds: a quantity of 1 becomes -1, and the total is negated with it.
        copy->reverse();
        QCOMPARE(copy->total(), -total);
        QCOMPARE(copy->documentItemModel->at(0)->quantity(), -1.0);
        QCOMPARE(copy->documentPaymentModel->price(), -paid);
        QCOMPARE(copy->documentPaymentModel->received(), -paid);
        QCOMPARE(copy->installmentModel->total(), -deferred);
        // Reversing twice must give back the starting amounts.
        copy->reverse();
        QCOMPARE(copy->total(), total);
        QCOMPARE(copy->documentPaymentModel->price(), paid);
        QCOMPARE(copy->installmentModel->total(), deferred);

        // A stored reversed document read again into the same object keeps its payments:
        // the lines it reads are no edit that voids them.
        copy->reverse();
        QVERIFY(copy->dbSave());
        // Reads into an object that already holds lines and payments, the case in which reading
        // lines could be taken for an edit.
        copy->dbSelect(copy->id());
        QCOMPARE(DocumentDatabase::rowsOf("payment", copy->id()), 2);
        QCOMPARE(copy->documentPaymentModel->price(), -paid);
        QVERIFY(!log.contains(QtCriticalMsg, "Brisanje postojećih plaćanja"));
    }

    // A change of a refund's lines takes its payments out of the document at once, but their
    // stored rows go only with the document's next save: a crash or a refused save before it
    // keeps them, and a copy made meanwhile leaves them to the stored document.
    void refundPaymentsGoWithTheSave_data() { TestDatabase::addDriverRows(); }
    void refundPaymentsGoWithTheSave()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        const bool sqlite = BazaTestDatabase::isSqlite();
        Document document;
        QVERIFY(storedRefund(document));
        const int id = document.id();
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 1);

        // The second line brings the refund from -10 to -15, so the payment of -10 no longer fits
        // it. The payment leaves the model at once and the table keeps its row.
        document.documentItemModel->merge(DocumentDatabase::line(QStringLiteral("Dodatak"), -1, 5));
        QVERIFY(log.contains(QtCriticalMsg, "Brisanje postojećih plaćanja"));
        QCOMPARE(document.documentPaymentModel->rowCount(), 0);
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 1);

        // Refused after the payments are written: the whole save goes back, the delete with it.
        document.installmentModel->add(DocumentDatabase::installment(QDateTime(QDate(2027, 1, 15), QTime(0, 0)), -15));
        QVERIFY(BazaTestDatabase::exec(
            sqlite ? QStringLiteral("CREATE TRIGGER refuse_plan BEFORE INSERT ON installment BEGIN SELECT "
                                    "RAISE(ABORT, 'odbijeno'); END")
                   : QStringLiteral("CREATE TRIGGER refuse_plan BEFORE INSERT ON installment FOR EACH ROW SIGNAL "
                                    "SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'")));
        QVERIFY(!document.dbSave());
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 1);

        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse_plan")));
        // The pending delete has to survive the failed save, or the old payment would stay in the
        // table for good.
        QVERIFY(document.dbSave());
        QCOMPARE(DocumentDatabase::rowsOf("payment", id), 0);
        QCOMPARE(DocumentDatabase::rowsOf("document_item", id), 2);

        // A copy made while the delete is pending is a new document: its save leaves the
        // stored one's payments alone.
        Document stored;
        QVERIFY(storedRefund(stored));
        const int storedId = stored.id();
        stored.documentItemModel->merge(DocumentDatabase::line(QStringLiteral("Dodatak"), -1, 5));
        // The detach must drop the pending delete along with the id. Otherwise saving the copy
        // would remove the payment of storedId.
        stored.dbDetach();
        QVERIFY(stored.dbSave());
        QVERIFY(stored.id() != storedId);
        QCOMPARE(DocumentDatabase::rowsOf("payment", storedId), 1);
    }

    void cardFillsTheBuyer_data() { TestDatabase::addDriverRows(); }
    void cardFillsTheBuyer()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Card card;
        card.setSubjectId(6);
        card.setName(QStringLiteral("Petar"));
        card.insert(QStringLiteral("code"), QStringLiteral("K-1"));
        Document document;
        document.loadFromCard(&card);
        QCOMPARE(document.customerId(), 6);
        QVERIFY(document.contact());
        // The contact already has an id although the document was never saved: loadFromCard stores
        // it itself.
        QVERIFY(document.contactId() != 0);
        Contact *contact = document.contact();
        card.setName(QStringLiteral("Petar P."));
        card.insert(QStringLiteral("code"), QStringLiteral("K-2"));
        document.loadFromCard(&card);
        // Loading the card again updates the same contact object instead of replacing it, so
        // pointers to it stay valid and the table keeps one contact.
        QCOMPARE(document.contact(), contact);
        QCOMPARE(contact->name(), QStringLiteral("Petar P."));
        // The card's code ends up as the contact's approval number.
        QCOMPARE(contact->value(QStringLiteral("approval_number")).toString(), QStringLiteral("K-2"));
        QCOMPARE(DocumentDatabase::count("contact"), 1);
    }

    void typeSwitch()
    {
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        Document document;
        QCOMPARE(document.typeId(), 1);
        QCOMPARE(document.type(), QStringLiteral("invoice"));
        // The type's note comes with a switch, not with a new document.
        QVERIFY(document.value(QStringLiteral("note")).isNull());
        document.setTypeId(15);
        QCOMPARE(document.note(), QStringLiteral("Rok placanja 8 dana"));
        document.setNote(QStringLiteral("moja"));
        // Setting the type it already has is no switch, so the note typed by the user is kept. A
        // real switch, as to 15 above, brings the type's note.
        document.setTypeId(15);
        QCOMPARE(document.note(), QStringLiteral("moja"));
        // There is no type 77. The setter logs an error and the document keeps 15.
        document.setTypeId(77);
        QCOMPARE(document.typeId(), 15);
        QVERIFY(log.contains(QtCriticalMsg, "Vrsta dokumenta nije promijenjena u  77"));
    }

    void contactsAreOwned_data() { TestDatabase::addDriverRows(); }
    void contactsAreOwned()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Document document;
        auto *first = new Contact;
        first->setName(QStringLiteral("Prvi"));
        QVERIFY(first->dbSave());
        // From here the document owns the contact, so the test does not delete it.
        document.setContact(first);
        QVERIFY(document.dbSave());
        // A replaced contact is freed by the document (ASan would catch a leak or a double free).
        auto *second = new Contact;
        second->setName(QStringLiteral("Drugi"));
        // This frees first, and the pointer must not be used afterwards. The second contact was
        // never saved; the document's save stores it and takes over its id.
        document.setContact(second);
        QVERIFY(document.dbSave());
        QCOMPARE(document.contactId(), second->id());
        // Loading a row whose contact is gone (taken behind MariaDB's foreign key, as a
        // restore without constraints leaves it) leaves the document without one.
        const bool sqlite = BazaTestDatabase::isSqlite();
        // On SQLite the left side is true and the statement is not run. On MariaDB the key check
        // is off only around the delete and is turned on again right after.
        QVERIFY(sqlite || BazaTestDatabase::exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0")));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM contact")));
        QVERIFY(sqlite || BazaTestDatabase::exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1")));
        Document loaded;
        // The row still names a contact id that finds nothing. The loaded document must give a
        // null contact, not an empty one.
        loaded.dbSelect(document.id());
        QVERIFY(!loaded.contact());
    }

    void databaseGoneDuringSave()
    {
        // Runs on MariaDB alone, since it needs a server that can cut a connection.
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        LogCapture log;
        log.setQuiet(true);
        // The server drops the connection while a line is being written.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("CREATE TRIGGER slow_line BEFORE INSERT ON document_item FOR EACH "
                                                      "ROW SET NEW.description = CONCAT(NEW.description, SLEEP(30))")));
        // Read before the thread starts, on the connection the save will use; the killer finds its
        // target by this id.
        const qlonglong connection = BazaTestDatabase::rows(QStringLiteral("SELECT CONNECTION_ID()")).value(0).value(0).toLongLong();
        std::thread killer([connection] {
            // Qt allows a database connection to be used only in the thread that made it, so the
            // killer opens its own, under its own name.
            QSqlDatabase admin = TestDatabase::adminConnection(QStringLiteral("killer"));
            // Looks up to 600 times, 50 ms apart, which is about 30 seconds, and then gives up, so
            // the join cannot hang for ever.
            for (int i = 0; i < 600; ++i) {
                QSqlQuery query(admin);
                // Matching the running statement as well as the id makes sure the cut comes during
                // the insert of a line, which the trigger's SLEEP keeps open. An earlier cut would
                // test another step.
                query.exec(QStringLiteral("SELECT 1 FROM information_schema.PROCESSLIST WHERE ID = %1 AND INFO LIKE "
                                          "'INSERT INTO `document_item`%'").arg(connection));
                if (query.next()) {
                    query.exec(QStringLiteral("KILL %1").arg(connection));
                    break;
                }
                QThread::msleep(50);
            }
            admin.close();
        });
        Document document;
        document.setTypeId(1);
        document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Stavka"), 1, 10));
        const bool saved = document.dbSave();
        // Joined before the first check, because a failed QVERIFY returns from the function and
        // destroying a thread that is still joinable ends the program. The connection is removed
        // only after the thread has let go of it.
        killer.join();
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
        QVERIFY(!saved);
        QVERIFY(log.contains(QtCriticalMsg, " greska cuvanja stavki za dokument "));
        QCOMPARE(document.id(), 0);
        QCOMPARE(document.documentItemModel->at(0)->id(), 0);
        QVERIFY(document.isModified());
        // The main connection is dead, so it is dropped and the count below runs on a new one. The
        // server rolled back the transaction when the connection was killed, and no document is
        // left.
        BazaTestDatabase::forgetMainConnection();
        QCOMPARE(DocumentDatabase::count("document"), 0);
    }
};

QTEST_MAIN(TestDocumentSave)
#include "tst_documentsave.moc"
