// A table row with the rows of its child tables as JSON, and names from configuration
// rows that must never change what the SQL does.
#include "db/tablejson.h"
#include "logcapture.h"
#include "synctables.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {
bool fillDocuments()
{
    return SyncTables::create({ QStringLiteral("document"), QStringLiteral("payment"), QStringLiteral("document_item") })
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document (id, issue_date, type, customer_id, status) VALUES (1, '2024-03-01 10:00:00', "
            "'racun', 5, 'ok'), (2, '2024-03-01 11:00:00', 'racun', 5, 'ok'), (3, '2024-03-02 09:00:00', "
            "'otpremnica', 6, NULL)"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO payment (id, document_id, payment_type_id, type, price) "
                                                   "VALUES (10, 1, 1, 0, 4.5), (11, 1, 1, 0, 3), (12, 2, 1, 0, 7)"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_item (id, document_id, description, quantity, "
                                                   "price) VALUES (20, 1, 'Kafa', 2, 1.5)"));
}

QList<int> ids(const QJsonValue &rows)
{
    QList<int> result;
    for (const QJsonValue &row : rows.toArray())
        result << row.toObject().value(QStringLiteral("id")).toInt();
    return result;
}
} // namespace

class TestTableJson : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void rowWithItsChildRows_data() { TestDatabase::addDriverRows(); }
    void rowWithItsChildRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillDocuments());
        TableJSON json;
        json.setTable(QStringLiteral("document:racuni"));
        json.setChildTables(QStringLiteral("payment,document_item:lines"));
        LogCapture log;

        const QString text = json.recordToJSON(1);
        const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
        QCOMPARE(array.size(), 1);
        const QJsonObject document = array.first().toObject();
        QCOMPARE(document.value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(document.value(QStringLiteral("type")).toString(), QStringLiteral("racun"));
        QVERIFY(document.value(QStringLiteral("description")).isNull());
        QCOMPARE(document.value(QStringLiteral("customer_id")).toInt(), 5);
        QCOMPARE(ids(document.value(QStringLiteral("payment"))), (QList<int> { 10, 11 }));
        QCOMPARE(ids(document.value(QStringLiteral("lines"))), (QList<int> { 20 }));
        QVERIFY(!document.contains(QStringLiteral("document_item")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Kreiran json dokument:  \"[{\\\"")));

        QCOMPARE(json.recordToJSON(99), QStringLiteral("[]"));
        const QJsonObject delivery = QJsonDocument::fromJson(json.recordToJSON(3).toUtf8()).array().first().toObject();
        QVERIFY(delivery.value(QStringLiteral("status")).isNull());
        QCOMPARE(delivery.value(QStringLiteral("payment")), QJsonValue(QJsonArray()));
    }

    // Children belong to each row found, not to the value the rows were found by.
    void rowsFoundByAnotherColumnCarryTheirOwnChildren()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillDocuments());
        TableJSON json;
        json.setTable(QStringLiteral("document"));
        json.setChildTables(QStringLiteral("payment"));

        const QJsonArray documents = json.jsonArrayWhere(QStringLiteral("customer_id"), 5);
        QCOMPARE(ids(documents), (QList<int> { 1, 2 }));
        QCOMPARE(ids(documents.at(0).toObject().value(QStringLiteral("payment"))), (QList<int> { 10, 11 }));
        QCOMPARE(ids(documents.at(1).toObject().value(QStringLiteral("payment"))), (QList<int> { 12 }));
    }

    void emptyChildEntryGivesAnEmptyArray()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillDocuments());
        TableJSON json;
        json.setTable(QStringLiteral("document"));
        json.setChildTables(QStringLiteral("payment,,document_item"));
        QCOMPARE(json.childTables(), QStringLiteral("payment,,document_item"));
        LogCapture log;
        log.setQuiet(true);

        const QJsonObject document = json.jsonArrayWhere(QStringLiteral("id"), 1).first().toObject();
        QCOMPARE(document.value(QString()), QJsonValue(QJsonArray()));
        QCOMPARE(ids(document.value(QStringLiteral("payment"))), (QList<int> { 10, 11 }));
        QCOMPARE(ids(document.value(QStringLiteral("document_item"))), (QList<int> { 20 }));
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Nepoznata tabela ili kolona")), 1);
    }

    // Names come from configuration rows and invocations by name: only the schema's own
    // tables and columns reach the SQL, and the value is bound.
    void namesOutsideTheSchemaAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("field");
        QTest::newRow("statement in the table") << "document; DROP TABLE payment" << "" << "id";
        QTest::newRow("condition in the table") << "document WHERE 1=1 OR id" << "" << "id";
        QTest::newRow("unknown table") << "nema" << "" << "id";
        QTest::newRow("condition in the field") << "document" << "" << "id = 1 OR 1 = 1 OR id";
        QTest::newRow("unknown field") << "document" << "" << "nema_id";
        QTest::newRow("statement in a child") << "document" << "payment; DROP TABLE payment" << "id";
    }
    void namesOutsideTheSchemaAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, children);
        QFETCH(QString, field);
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillDocuments());
        TableJSON json;
        QVERIFY(QMetaObject::invokeMethod(&json, "setTable", Q_ARG(QString, table)));
        QVERIFY(QMetaObject::invokeMethod(&json, "setChildTables", Q_ARG(QString, children)));
        LogCapture log;
        log.setQuiet(true);

        QJsonArray found;
        QVERIFY(QMetaObject::invokeMethod(&json, "jsonArrayWhere", Q_RETURN_ARG(QJsonArray, found),
                                          Q_ARG(QString, field), Q_ARG(int, 1)));
        if (children.isEmpty()) {
            QCOMPARE(found, QJsonArray());
        } else {
            QCOMPARE(ids(found), (QList<int> { 1 }));
            QCOMPARE(found.first().toObject().value(children), QJsonValue(QJsonArray()));
        }
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nepoznata tabela ili kolona")));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM payment")).first().first().toInt(), 3);
    }

    void settersSignalOnlyChanges()
    {
        TableJSON json;
        QSignalSpy tables(&json, &TableJSON::tableChanged);
        QSignalSpy children(&json, &TableJSON::childTablesChanged);
        json.setChildTables(QString());
        json.setChildTables(QStringLiteral("payment,document_item"));
        json.setChildTables(QStringLiteral("payment,document_item"));
        json.setTable(QStringLiteral("document"));
        json.setTable(QStringLiteral("document"));
        QCOMPARE(children.count(), 1);
        QCOMPARE(children.first().first().toString(), QStringLiteral("payment,document_item"));
        QCOMPARE(tables.count(), 1);
        QCOMPARE(json.table(), QStringLiteral("document"));
    }
};

QTEST_GUILESS_MAIN(TestTableJson)
#include "tst_tablejson.moc"
