// The document models: the table columns and registry, the open documents of this
// installation with the current one and the reuse list, the completed orders, and
// documents read from JSON, also from another thread.
#include "core/activemask.h"
#include "documentdatabase.h"
#include "trade/documents/documentfactory.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/documents/orderdocumentmodel.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
bool stored(int id, const QString &status, int active, double total, int typeId = 1, const QString &extra = "NULL")
{
    if (!BazaTestDatabase::exec(QStringLiteral("INSERT INTO document (id, type_id, status, active, issue_date, "
                                               "document_id, description) VALUES (%1, %2, '%3', %4, '%5', %6, "
                                               "'dokument %1')")
                                    .arg(id)
                                    .arg(typeId)
                                    .arg(status)
                                    .arg(active)
                                    .arg(DocumentDatabase::written(QDateTime(QDate(2026, 12, 1), QTime(10, 0))), extra)))
        return false;
    return total == 0
        || BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (document_id, quantity, price, total) VALUES "
                                                 "(%1, 1, %2, %2)").arg(id).arg(total));
}

/// Stands in for the POS engine: new documents are open and this installation's.
class Factory : public DocumentFactory
{
public:
    void initDocument(Document *document) override
    {
        document->setStatus(QStringLiteral("open"));
        document->setActive(3);
    }
};

QList<int> ids(const DocumentModel &model)
{
    QList<int> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.data(model.index(row, 0)).toInt();
    return result;
}
} // namespace

class TestDocumentModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(DocumentDatabase::loadSharedModels()); }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void loadKeepsReuseList_data() { TestDatabase::addDriverRows(); }
    void loadKeepsReuseList()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        ActiveMask::text = QStringLiteral("3");
        QVERIFY(stored(4, "open", 3, 0));
        QVERIFY(stored(5, "open", 3, 5));
        QVERIFY(stored(6, "open", 3, 0));
        QVERIFY(stored(7, "open", 1, 0)); // another installation's
        QVERIFY(stored(8, "ok", 3, 0));
        // The same moment as SQLite may also hold it, in UTC.
        if (BazaTestDatabase::isSqlite())
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("UPDATE document SET issue_date = '2026-12-01T09:00:00Z' WHERE id = 5")));
        Factory factory;
        OpenDocumentModel model;
        QSignalSpy changed(&model, &OpenDocumentModel::currentChanged);
        model.load();
        QCOMPARE(ids(model), QList<int>({ 4, 5, 6 }));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("RAČUN"));
        // The issue time as local time in the system's format, the moment in the edit role.
        for (int row : { 0, 1 })
            QCOMPARE(model.data(model.index(row, 2)).toString(), QStringLiteral("2026-12-01 10:00:00"));
        QCOMPARE(model.data(model.index(1, 2), Qt::EditRole).toDateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
        QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("dokument 5"));
        QCOMPARE(model.data(model.index(1, 4)).toString(), QStringLiteral("open"));
        QCOMPARE(model.data(model.index(1, 5)).toDouble(), 5.0);
        model.nextDocument();
        QCOMPARE(model.current()->id(), 6);
        model.nextDocument();
        QCOMPARE(model.current()->id(), 4);
        QCOMPARE(changed.count(), 2);
        // The reuse list is empty: the next one is new, initialised, saved and listed first.
        model.nextDocument();
        QVERIFY(model.current()->id() > 8);
        QCOMPARE(ids(model).first(), model.current()->id());

        // A condition from the configuration narrows the load.
        OpenDocumentModel narrow;
        narrow.load(QStringLiteral("(id > 4)"));
        QCOMPARE(ids(narrow).mid(0, 2), QList<int>({ 5, 6 }));
        // A failed load keeps the rows.
        narrow.load(QStringLiteral("(no_such_column = 1)"));
        QVERIFY(log.contains(QtCriticalMsg, "Greska ucitavanja nezavrsenih dokumenata"));
        QCOMPARE(ids(narrow).mid(0, 2), QList<int>({ 5, 6 }));
    }

    void currentFromHereAndFromElsewhere_data() { TestDatabase::addDriverRows(); }
    void currentFromHereAndFromElsewhere()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(stored(4, "open", 3, 0));
        QVERIFY(stored(5, "open", 3, 5));
        QVERIFY(stored(8, "ok", 3, 5));
        OpenDocumentModel model;
        model.load();
        QSignalSpy changed(&model, &OpenDocumentModel::currentChanged);
        model.setCurrentRow(1);
        model.setCurrentRow(1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(model.rowCount(), 2);
        Document *parked = model.current();
        QCOMPARE(parked->id(), 5);

        // A closed document from the document browser: no row, the parked one waits.
        auto *closed = new Document;
        closed->dbSelect(8);
        model.setCurrent(closed);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(log.contains(QtDebugMsg, "Novi dokument je iz druge forme, cuvam tekuci id "));
        model.nextDocument();
        QCOMPARE(model.current(), parked);
        delete closed;

        // An unsaved open copy joins the rows at the front, and its first save lists it once.
        auto *copy = new Document;
        copy->setStatus(QStringLiteral("open"));
        model.setCurrent(copy);
        QCOMPARE(model.rowCount(), 3);
        model.deleteCurrent();
        QVERIFY(log.contains(QtCriticalMsg, "ID nije pronadjen za brisanje  0"));
        QCOMPARE(model.current(), copy);
        QVERIFY(model.saveCurrent());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.map.value(copy->id()), copy);

        // Deleted from the database and the model: nothing dangles in `current`.
        const int id = copy->id();
        model.deleteCurrent();
        QVERIFY(!model.current());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(DocumentDatabase::rowsOf("document", id, "id"), 0);
        QVERIFY(!model.saveCurrent());
        model.setCurrentRow(0);
        model.removeCurrent();
        QVERIFY(!model.current());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(DocumentDatabase::count("document"), 3);
        model.setCurrentRow(7);
        QVERIFY(log.contains(QtDebugMsg, "invalid list index "));
    }

    void orders_data() { TestDatabase::addDriverRows(); }
    void orders()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(stored(3, "ok", 3, 0, 11));
        QVERIFY(stored(2, "ok", 3, 0, 11));
        QVERIFY(stored(4, "ok", 3, 0, 11, "3"));
        QVERIFY(stored(5, "open", 3, 0, 11));
        QVERIFY(stored(6, "ok", 3, 0, 1));
        OrderDocumentModel model;
        model.load(QStringLiteral("(type_id = 11 AND document_id is null)"));
        QCOMPARE(ids(model), QList<int>({ 2, 3 }));
    }

    void headerAndRegistry()
    {
        DocumentModel a;
        DocumentModel b;
        QCOMPARE(a.columnCount(), 6);
        QStringList titles;
        for (int section = 0; section < 6; ++section)
            titles << a.headerData(section, Qt::Horizontal).toString();
        QCOMPARE(titles, QStringList({ "id", "vrsta", "datum", "opis", "status", "ukupno" }));
        QVERIFY(!a.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!a.index(0, 6).isValid());
        DocumentModel::registerModel(QStringLiteral("presence"), &a);
        DocumentModel::registerModel(QStringLiteral("presence"), &b);
        QCOMPARE(DocumentModel::registeredModel(QStringLiteral("presence")), &b);
        DocumentModel::unregisterModel(QStringLiteral("presence"));
        QVERIFY(!DocumentModel::registeredModel(QStringLiteral("presence")));
    }

    void jsonFromAnotherThread()
    {
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        LogCapture log;
        log.setQuiet(true);
        DocumentModel model;
        const QJsonArray documents {
            QJsonObject { { "id", 3 }, { "type_id", 1 }, { "status", "ok" }, { "description", "prvi" } },
            QJsonObject { { "id", 2 }, { "type_id", 77 }, { "status", "open" } },
            QJsonObject { { "id", 3 }, { "type_id", 1 }, { "status", "ok" }, { "description", "drugi" } },
        };
        // The worker waits while the model's thread, spinning its loop here, does the merge.
        std::unique_ptr<QThread> worker(QThread::create([&] { model.loadJson(documents); }));
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        QCOMPARE(ids(model), QList<int>({ 2, 3 }));
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("?"));
        QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("drugi"));
        QCOMPARE(model.at(1)->thread(), model.thread());
    }
};

QTEST_MAIN(TestDocumentModels)
#include "tst_documentmodels.moc"
