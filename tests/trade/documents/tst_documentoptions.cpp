// Return and correction reasons: the process-wide list loaded from the table, merged with
// the server's rows, shown as a pick list that takes no edits, and the reason's name a
// document shows.
#include "logcapture.h"
#include "synctables.h"
#include "trade/documents/document.h"
#include "trade/documents/documentoptionmodel.h"

#include <QThread>
#include <QtTest>

namespace {
// The reasons are the case itself: an installation ships none, the back office sends them.
bool fillInDocumentoptions()
{
    // The ids go in as 3, 1, 2, so a later check that finds them as 1, 2, 3 proves the model
    // orders them itself. The && stops at a failed create, and the insert is then not tried.
    return SyncTables::create({ QStringLiteral("document_option"), QStringLiteral("document") })
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document_option (id, document_type_id, name, version) VALUES "
            "(3, NULL, 'Reklamacija', 1), (1, NULL, 'Pogresna cijena', 1), (2, NULL, 'Odustao kupac', 1)"));
}

// Builds one server row with just these three keys. There is no document_type_id, so the merge has
// to cope with a row that lacks that column.
QJsonObject reason(int id, const QString &name, int version)
{
    return QJsonObject { { "id", id }, { "name", name }, { "version", version } };
}

// Reads the table past the model, so a test can tell what was stored from what the model merely
// holds. Sorting by id keeps the comparison independent of insert order.
QList<QVariantList> storedInDocumentoptions()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, name FROM document_option ORDER BY id"));
}

/// Reaches cells the model's own `index` refuses.
struct DocumentoptionsCellModel : DocumentOptionModel
{
    using DocumentOptionModel::createIndex;
};
} // namespace

/// A fresh SQLite database with three reasons behind the database manager as `on`, and a
/// quiet capture of the log as `log`.
#define SQLITE_REASONS()                                                                                               \
    TestDatabase db(TestDatabase::SQLite);                                                                             \
    QVERIFY(db.isValid());                                                                                             \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(fillInDocumentoptions());                                                                                                   \
    LogCapture log;                                                                                                    \
    log.setQuiet(true)

// Two cases go through the process-wide list and delete it at their end, because a list left alive
// would carry its rows into the next case's database. The others build a model of their own on the
// stack.
class TestDocumentOptions : public QObject
{
    Q_OBJECT

private slots:
    // Nothing calls fillInDocumentoptions here, so there are no reasons to read. The shared list
    // must still come up, with no rows, and log that it was loading.
    void emptyTable()
    {
        TestDatabase db(TestDatabase::SQLite);
        QVERIFY(db.isValid());
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        DocumentOptionModel *model = DocumentOptionModel::instance();
        QCOMPARE(DocumentOptionModel::instance(), model);
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentOptionModel\" Učitavanje opcija za dokumente...")));
        // Deleting the list must also clear the static pointer. Otherwise the next instance() call
        // would hand out a freed object.
        delete model;
        QVERIFY(!DocumentOptionModel::one);
    }

    void documentShowsItsReason()
    {
        SQLITE_REASONS();
        Document document;
        QCOMPARE(document.documentOption(), QString());
        document.setDocumentOptionId(2);
        QCOMPARE(document.documentOption(), QStringLiteral("Odustao kupac"));
        // No reason has id 9. The document shows a text that carries the missing id instead of an
        // empty string, which would look the same as having no reason at all.
        document.setDocumentOptionId(9);
        QCOMPARE(document.documentOption(), QStringLiteral("NIJE PRONAĐEN RAZLOG POVRATA 9"));
        // Zero means no reason and is held as null, not as 0, since a 0 would name a row that does
        // not exist.
        document.setDocumentOptionId(0);
        QVERIFY(document.value(QStringLiteral("document_option_id")).isNull());
        QCOMPARE(document.documentOption(), QString());
        // The lookups above went through the shared list, now filled from this case's database, so
        // it has to go before that database does.
        delete DocumentOptionModel::one;
    }

    void mergesServerRows_data() { TestDatabase::addDriverRows(); }
    void mergesServerRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillInDocumentoptions());
        LogCapture log;
        log.setQuiet(true);
        DocumentOptionModel model;
        model.loadTable();
        QCOMPARE(model.map.keys(), (QList<int> { 1, 2, 3 }));
        // Row 0 is id 1, although that reason was inserted second: rows follow the id.
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Pogresna cijena"));

        // Without replace the reasons the server leaves out stay; of two rows with the
        // same id the later one counts.
        model.loadJson(QJsonArray { reason(2, QStringLiteral("Prvo"), 2), reason(4, QStringLiteral("Zamjena"), 1),
                                    reason(2, QStringLiteral("Odustao"), 3) },
                       false);
        // The logged number counts the array's rows, not distinct ids: 2, 4 and 2 again make 3.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentOptionModel\" json update 3")));
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(storedInDocumentoptions(),
                 (QList<QVariantList> {
                     { 1, "Pogresna cijena" }, { 2, "Odustao" }, { 3, "Reklamacija" }, { 4, "Zamjena" } }));
        // Row 1 is id 2 and column 3 its version. It is 3, from the later of the two rows, so name
        // and version come from the same row.
        QCOMPARE(model.data(model.index(1, 3)).toInt(), 3);

        // With replace the array is the whole table; a reason a document still uses is
        // refused by the key, counted, and stays.
        if (BazaTestDatabase::isSqlite())
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("PRAGMA foreign_keys = ON")));
        else
            QVERIFY(BazaTestDatabase::exec(QStringLiteral(
                "ALTER TABLE document ADD CONSTRAINT document__document_option_id_fk FOREIGN KEY (document_option_id) "
                "REFERENCES document_option (id)")));
        // This document uses reason 3, which the next array leaves out. The key has to be enforced
        // by now, or the delete would go through and no error would be counted.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document (id, issue_date, document_option_id) VALUES (50, '2026-12-01 10:00:00', 3)")));
        // Of 1, 2, 3 and 4 only 4 is sent. Reasons 1 and 2 are deleted and 3 is refused, so one
        // error is counted and 3 stays in both the map and the table.
        model.loadJson(QJsonArray { reason(4, QStringLiteral("Zamjena"), 1) }, true);
        QCOMPARE(model.errorCount, 1);
        QCOMPARE(model.map.keys(), (QList<int> { 3, 4 }));
        QCOMPARE(storedInDocumentoptions(), (QList<QVariantList> { { 3, "Reklamacija" }, { 4, "Zamjena" } }));
    }

    void mergeFromAPoolThread()
    {
        SQLITE_REASONS();
        DocumentOptionModel model;
        model.loadTable();
        // Starts at -1 so that the 0 expected below can only come from the worker having run to
        // its end.
        int errors = -1;
        QThread *worker = QThread::create([&] {
            model.loadJson(QJsonArray { reason(5, QStringLiteral("Novi"), 1) }, false);
            errors = model.errorCount;
        });
        worker->start();
        // Waits with the event loop running, so anything the merge hands over to this thread can
        // be carried out. A plain wait() would block it. The model and errors are read only after
        // the worker has finished.
        QTRY_VERIFY(worker->isFinished());
        delete worker;
        QCOMPARE(errors, 0);
        QCOMPARE(model.map.keys(), (QList<int> { 1, 2, 3, 5 }));
        // The merge ran elsewhere, but the model must still belong to the thread that made it.
        QCOMPARE(model.thread(), QThread::currentThread());
        QCOMPARE(storedInDocumentoptions().size(), 4);
    }

    void pickList()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumentoptionsCellModel model;
        auto *option = new DocumentOption;
        option->setId(7);
        option->setName(QStringLiteral("Reklamacija"));
        option->insert(QStringLiteral("document_type_id"), 3);
        option->setVersion(4);
        model.add(option);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(7));
        QCOMPARE(model.data(model.index(0, 1), Qt::DecorationRole).toString(), QStringLiteral("opcija"));
        // The icon belongs to the name column alone; the id column returns nothing for that role.
        QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
        QCOMPARE(model.data(model.index(0, 2)).toInt(), 3);
        QCOMPARE(model.data(model.index(0, 3)).toInt(), 4);
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        // There are columns 0 to 3 and a single row, so column 4 and then row 3 lie just outside.
        // Both must give an invalid value, and the bad row is logged as well.
        QVERIFY(!model.data(model.createIndex(0, 4)).isValid());
        QVERIFY(!model.data(model.createIndex(3, 1)).isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  3")));
        QVERIFY(!model.data(QModelIndex()).isValid());
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("naziv"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("tip"));
        // The alignment does not depend on the section: 12 is far past the four columns and still
        // gets one.
        QCOMPARE(model.headerData(12, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        // The flag lets a view open an editor on the name, but setData turns the value down and
        // the option keeps its name.
        QVERIFY(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("Drugo")));
        QCOMPARE(option->name(), QStringLiteral("Reklamacija"));
    }
};

QTEST_MAIN(TestDocumentOptions)
#include "tst_documentoptions.moc"
