// Links between documents: the links model of a document loads the links whose parent it
// is, saves new ones under its document and keys them by their new ids, and shows them
// without edits. On the table's final form, which only migration patches make.
#include "logcapture.h"
#include "synctables.h"
#include "trade/documents/document.h"
#include "trade/documents/documentgraphmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Builds document_graph by hand, dropping any earlier one. Links 5 and 3 belong to parent 20 and
// link 4 to parent 21, so a load for 20 must give two rows. Id 5 is inserted before 3, which makes
// the order of loading visible. Returns false if a table cannot be created or the rows cannot be
// inserted.
bool fillInDocumentlinks()
{
    const QString columns = QStringLiteral(
        "parent_id BIGINT NOT NULL, child_id BIGINT NOT NULL, layer VARCHAR(255) NOT NULL, name VARCHAR(255) NOT "
        "NULL, weight FLOAT NOT NULL, version INT NOT NULL");
    // The drivers differ only in how the self-numbering id is declared. The other columns are
    // shared, so both run against the same NOT NULL rules.
    const bool sqlite = BazaTestDatabase::isSqlite();
    BazaTestDatabase::exec(QStringLiteral("DROP TABLE IF EXISTS document_graph"));
    return SyncTables::create({ QStringLiteral("document") })
        && BazaTestDatabase::exec(
               sqlite
                   ? QStringLiteral("CREATE TABLE document_graph (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, %1)")
                         .arg(columns)
                   : QStringLiteral("CREATE TABLE document_graph (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, %1)")
                         .arg(columns))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document_graph (id, parent_id, child_id, layer, name, weight, version) VALUES "
            "(5, 20, 10, 'summary', 'ABC-10', 12.5, 1796000000), (3, 20, 11, 'summary', 'ABC-11', 7.25, 1796000100), "
            "(4, 21, 10, 'error_corrective', 'ABC-10', 12.5, 1796000000)"));
}

// Makes an unsaved link on the heap, which the tests hand to add and do not delete. Parent 99
// matches no document used here, so a later parent_id of 20 or null must have been set by the
// model.
DocumentGraph *link(int child, const QString &name)
{
    auto *link = new DocumentGraph;
    link->setLayer(QStringLiteral("summary"));
    link->setParentId(99);
    link->setChildId(child);
    link->setWeight(3.5);
    link->setVersion(1796000200);
    link->setName(name);
    return link;
}

/// Reaches cells the model's own `index` refuses.
struct DocumentlinksCellModel : DocumentGraphModel
{
    using DocumentGraphModel::createIndex;
};
} // namespace

class TestDocumentLinks : public QObject
{
    Q_OBJECT

private slots:
    // An id of 0 means no document: it is stored as null, and the getter turns null back into 0.
    // The NOT NULL columns can therefore refuse a link that lacks one of its ends.
    void linkRecord()
    {
        DocumentGraph link;
        link.setParentId(0);
        link.setChildId(0);
        QVERIFY(link.value(QStringLiteral("parent_id")).isNull());
        QVERIFY(link.value(QStringLiteral("child_id")).isNull());
        QCOMPARE(link.parentId(), 0);
        QCOMPARE(link.layer(), QString());
        QCOMPARE(link.weight(), 0.0);
        QCOMPARE(link.table, QStringLiteral("document_graph"));
    }

    void ownedByItsDocument()
    {
        Document document;
        QVERIFY(document.documentGraphModel);
        // The document is the QObject parent, so the model is deleted with it. The call is
        // qualified because item models have their own parent() that takes an index and hides this
        // one.
        QCOMPARE(document.documentGraphModel->QObject::parent(), static_cast<QObject *>(&document));
        QCOMPARE(document.documentGraphModel->owner, static_cast<Record *>(&document));
        QCOMPARE(document.documentGraphModel->objectName(), QStringLiteral("DocumentGraphModel"));
    }

    void loadsAndSaves_data() { TestDatabase::addDriverRows(); }
    // Follows one link from memory to the table and back: load two rows, add a third, set the
    // document, save, then read everything again with a second model.
    void loadsAndSaves()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillInDocumentlinks());
        LogCapture log;
        log.setQuiet(true);

        DocumentGraphModel model;
        model.loadTable(20);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.documentId(), 0); // loading does not set it
        // Link 3 comes first although it was inserted after link 5, so the rows are in order of
        // id.
        QCOMPARE(model.data(model.index(0, 0)), QVariant(3));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("summary"));
        QCOMPARE(model.data(model.index(0, 2)).toInt(), 20);
        QCOMPARE(model.data(model.index(0, 3)).toInt(), 11);
        QCOMPARE(model.data(model.index(0, 4)).toString(), QStringLiteral("ABC-11"));
        // Weights such as 7.25 and 3.5 are exact in binary, so a FLOAT column gives them back
        // unchanged. A value like 0.1 could come back slightly different.
        QCOMPARE(model.data(model.index(0, 5)).toDouble(), 7.25);
        QCOMPARE(model.data(model.index(0, 6)).toInt(), 1796000100);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DocumentGraphModel\" Učitavanje relacija za dokument 20")));

        // A new link waits outside the id map until it is saved under the document.
        QSignalSpy idChanged(&model, &DocumentGraphModel::documentIdChanged);
        model.add(link(12, QStringLiteral("ABC-12")));
        QCOMPARE(model.rowCount(), 3);
        // Three rows but two keys: the new link has no id from the database yet, so there is
        // nothing to file it under.
        QCOMPARE(model.map.size(), 2);
        QCOMPARE(model.at(2)->saveState(), Record::New);
        model.setDocumentId(20);
        // Setting the same id again must not emit the signal, so the count below stays at 1.
        model.setDocumentId(20);
        QCOMPARE(idChanged.count(), 1);
        QCOMPARE(idChanged.at(0).at(0).toInt(), 20);
        // Already 20 in place of 99 before any save: setting the document's id passes it on to the
        // links the model holds.
        QCOMPARE(model.at(2)->value(QStringLiteral("parent_id")).toInt(), 20);
        QVERIFY(model.dbSave());
        const int id = model.at(2)->id();
        // The largest id filled in is 5 and the numbering goes on from there, so a greater id
        // shows that the database gave it.
        QVERIFY(id > 5);
        QCOMPARE(model.map.value(id), model.at(2));
        QCOMPARE(model.errorCount, 0);

        // A fresh model can know only what was stored, so the values below prove the save and not
        // just the state in memory.
        DocumentGraphModel again;
        again.loadTable(20);
        QCOMPARE(again.map.keys(), (QList<int> { 3, 5, id }));
        auto *saved = static_cast<DocumentGraph *>(again.map.value(id));
        QCOMPARE(saved->childId(), 12);
        QCOMPARE(saved->weight(), 3.5);
        QCOMPARE(saved->name(), QStringLiteral("ABC-12"));
        QCOMPARE(saved->version(), 1796000200);

        // A document without links.
        DocumentGraphModel none;
        none.loadTable(30);
        QCOMPARE(none.rowCount(), 0);
        // With no rows to write, saving counts as success.
        QVERIFY(none.dbSave());
    }

    void saveWithoutDocumentFails_data() { TestDatabase::addDriverRows(); }
    // The model has no document id, so saving puts null over parent 99 and the NOT NULL column
    // refuses the row. Both links must stay New, so that they can still be saved later.
    void saveWithoutDocumentFails()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillInDocumentlinks());
        LogCapture log;
        log.setQuiet(true);
        DocumentGraphModel model;
        model.add(link(10, QStringLiteral("ABC-10")));
        model.add(link(11, QStringLiteral("ABC-11")));
        QVERIFY(!model.dbSave());
        QVERIFY(model.at(0)->value(QStringLiteral("parent_id")).isNull());
        QCOMPARE(model.at(0)->saveState(), Record::New);
        QCOMPARE(model.at(1)->saveState(), Record::New);
        // The 3 rows are those filled in at the start, so neither link was stored.
        QCOMPARE(
            BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM document_graph")).value(0).value(0).toInt(), 3);

        // A failed load keeps the rows the model had.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE document_graph")));
        // With the table gone the query fails. The two unsaved links must survive it, as they
        // exist nowhere but in this model.
        model.loadTable(20);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(log.contains(QtCriticalMsg,
                             QStringLiteral("\"DocumentGraphModel\" Greska ucitavanja relacija za dokument  20")));
    }

    // Needs no database, since one unsaved link is enough to check what the model shows and
    // refuses.
    void shownNotEdited()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumentlinksCellModel model;
        model.add(link(10, QStringLiteral("ABC-10")));
        QCOMPARE(model.columnCount(), 7);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("layer"));
        QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("version"));
        // The seven columns are sections 0 to 6, so 7 is the first without a title.
        QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
        // 129 is Qt::AlignLeft (1) with Qt::AlignVCenter (128). It is given even for section 9, so
        // the alignment does not depend on the section being in range.
        QCOMPARE(model.headerData(9, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 129);
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(1, Qt::Vertical, Qt::TextAlignmentRole).isValid());
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(!model.data(model.index(0, 1), Qt::EditRole).isValid());
        // index() would return an invalid index for column 7, and data() would never see the
        // number. An index made directly shows that data() checks the column itself, and the next
        // check does the same for the row.
        QVERIFY(!model.data(model.createIndex(0, 7)).isValid());
        QVERIFY(!model.data(model.createIndex(1, 0)).isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  1")));
        // Without Qt::ItemIsEditable a view opens no editor, and setData below refuses a direct
        // write as well.
        QCOMPARE(model.flags(model.index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x")));
    }
};

// Supplies main(). The moc include after it is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestDocumentLinks)
#include "tst_documentlinks.moc"
