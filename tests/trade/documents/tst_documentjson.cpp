// A whole document as one JSON object, on both drivers: which members are there and
// when, where the nested ones are read from, and how reading an object back merges
// lines and access rows by id, takes the fiscal data and keeps only the row's columns.
#include "documentdatabase.h"
#include "trade/documents/documentitemdiscountmodel.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {
// Gives 0 for a missing member and for one that is not an array as well, because toArray() then
// returns an empty array. A test that expects 0 has to check isArray() on its own, as newDocument
// does.
int arraySize(const QJsonObject &object, const char *member)
{
    return object.value(QLatin1String(member)).toArray().size();
}
} // namespace

// The slots share only what initTestCase loads. Each test sets up its own database and its own
// documents, so no test relies on rows that another has left behind.
class TestDocumentJson : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip every test slot, so the tests can take the shared models
    // as loaded.
    void initTestCase() { QVERIFY(DocumentDatabase::loadSharedModels()); }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Has no _data slot, so it runs once and on SQLite alone. Nothing is filled in or saved before
    // the document is written, so the values checked are the ones a new document starts with.
    void newDocument()
    {
        TestDatabase db(TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(DocumentDatabase::prepare());
        LogCapture log;
        log.setQuiet(true);
        Document document;
        const QJsonObject json = document.toJsonObject();
        // The type is checked before the size, since arraySize alone could not tell an empty array
        // from a member that was never written.
        for (const char *member : { "documentGraph", "documentItem", "documentPayment", "documentInstallment", "access" }) {
            QVERIFY2(json.value(QLatin1String(member)).isArray(), member);
            QCOMPARE(arraySize(json, member), 0);
        }
        for (const char *member : { "fiscal", "deliveryAddress", "contact" })
            QCOMPARE(json.value(QLatin1String(member)).toObject(), QJsonObject());
        QCOMPARE(json.value(QStringLiteral("total")).toDouble(), 0.0);
        QCOMPARE(json.value(QStringLiteral("total_exempt")).toDouble(), 0.0);
        // The customer and the referred document are left out altogether while nothing is set,
        // unlike the lists above, which are written even when empty.
        QVERIFY(!json.contains(QStringLiteral("customer")));
        QVERIFY(!json.contains(QStringLiteral("document")));
        QCOMPARE(json.value(QStringLiteral("type_id")).toInt(), 1);
        // Held as a plain record, the document still writes its whole form.
        QVERIFY(static_cast<const Record &>(document).toJsonObject().contains(QStringLiteral("documentItem")));
    }

    void writtenWhole_data() { TestDatabase::addDriverRows(); }
    // Writes the same document three times: with a reference but no reason, with a reason, and
    // with a reference to itself. Document 90 has to be stored first, because the referred
    // document is read from the database and not from memory.
    void writtenWhole()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(DocumentDatabase::earlierDocument());
        Document document;
        // The test owns the address that fill returns. Being declared after the document, it is
        // destroyed before it.
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2, 90));
        document.setCustomerId(5);
        document.setDocumentId(90);
        QVERIFY(document.dbSave());

        QJsonObject json = document.toJsonObject();
        QCOMPARE(arraySize(json, "documentGraph"), 1);
        QCOMPARE(arraySize(json, "documentItem"), 2);
        QCOMPARE(arraySize(json, "documentPayment"), 2);
        QCOMPARE(arraySize(json, "documentInstallment"), 2);
        QCOMPARE(arraySize(json, "access"), 1);
        // Discounts are nested inside their line and are not a list of the document itself.
        QVERIFY(json.value(QStringLiteral("documentItem")).toArray().at(0).toObject().contains(QStringLiteral("documentItemDiscount")));
        QCOMPARE(json.value(QStringLiteral("fiscal")).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("FIC-1"));
        // This test sets just the customer's id, yet the written object carries the name, so a
        // reader of the JSON needs no lookup of its own.
        QCOMPARE(json.value(QStringLiteral("customer")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Firma d.o.o."));
        // The delivery address is written with the city's name beside its city_id. That name comes
        // from a lookup by id, which missingRowsAndCities drives to failure.
        const QJsonObject delivery = json.value(QStringLiteral("deliveryAddress")).toObject();
        QCOMPARE(delivery.value(QStringLiteral("address")).toString(), QStringLiteral("Bulevar 1"));
        QCOMPARE(delivery.value(QStringLiteral("city_id")).toInt(), 1);
        QCOMPARE(delivery.value(QStringLiteral("city")).toString(), QStringLiteral("Podgorica"));
        const QJsonObject contact = json.value(QStringLiteral("contact")).toObject();
        QCOMPARE(contact.value(QStringLiteral("name")).toString(), QStringLiteral("Marko Markovic"));
        QCOMPARE(contact.value(QStringLiteral("city")).toString(), QStringLiteral("Podgorica"));
        QCOMPARE(json.value(QStringLiteral("total")).toDouble(), 20.0);
        // A referred document without a reason is not written.
        QVERIFY(!json.contains(QStringLiteral("document")));

        // With a reason, the referred document is read afresh, its lines with it.
        document.setDocumentOptionId(2);
        // The reason has been set in memory and not saved, so this also shows that the choice to
        // write the reference follows the document object and not its stored row.
        json = document.toJsonObject();
        const QJsonObject referred = json.value(QStringLiteral("document")).toObject();
        QCOMPARE(referred.value(QStringLiteral("id")).toInt(), 90);
        // One line here against two in the outer document shows that the lines are those of
        // document 90.
        QCOMPARE(arraySize(referred, "documentItem"), 1);
        QCOMPARE(referred.value(QStringLiteral("documentItem")).toArray().at(0).toObject().value(QStringLiteral("description")).toString(),
                 QStringLiteral("Ranija"));

        // A document that refers to itself is written once more, without its reference.
        document.setDocumentId(document.id());
        // The save has to come before the writing: the referred copy is read from the database,
        // and only a stored reference to itself puts the stop to the test. Without that stop each
        // copy would hold another copy of the same document, with no end.
        QVERIFY(document.dbSave());
        json = document.toJsonObject();
        const QJsonObject again = json.value(QStringLiteral("document")).toObject();
        QCOMPARE(again.value(QStringLiteral("id")).toInt(), document.id());
        QVERIFY(!again.contains(QStringLiteral("document")));
        // Two lines, where document 90 had one, confirm that the nested copy is this document.
        QCOMPARE(arraySize(again, "documentItem"), 2);
    }

    void missingRowsAndCities_data() { TestDatabase::addDriverRows(); }
    // Covers ids that lead nowhere. Writing still completes: a city that is not found gives an
    // empty name and a critical message, a contact without a row reads as an empty object, and a
    // customer without a row is left out.
    void missingRowsAndCities()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        // A city stored after the city model was read.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO city (id, country_id, name) VALUES (99, 1, 'Novi')")));
        auto address = std::make_unique<Address>();
        address->setName(QStringLiteral("Daleko"));
        address->insert(QStringLiteral("address"), QStringLiteral("Put 2"));
        address->insert(QStringLiteral("city_id"), 99);
        address->insert(QStringLiteral("country_id"), 1);
        // Saved while the document merely borrows it: the unique_ptr stays the owner, and the
        // document is given the bare pointer.
        QVERIFY(address->dbSave());
        Document document;
        document.setDeliveryAddress(address.get());
        // Put in as a plain field, with no contact object behind it, so the writer has nothing but
        // the id 4242 to go by.
        document.insert(QStringLiteral("contact_id"), 4242);
        document.setCustomerId(777);
        QJsonObject json = document.toJsonObject();
        QCOMPARE(json.value(QStringLiteral("deliveryAddress")).toObject().value(QStringLiteral("city")).toString(), QString());
        // City 99 is in the table, but the lookup uses the city model read earlier, so it is not
        // found. The two spaces before the number belong to the expected text.
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen gradu id  99"));
        QCOMPARE(json.value(QStringLiteral("contact")).toObject(), QJsonObject());
        QVERIFY(!json.contains(QStringLiteral("customer")));

        // An address id that names no row: the city reads as 0 and is not found.
        document.setDeliveryAddress(nullptr);
        document.insert(QStringLiteral("delivery_address_id"), 4343);
        // Cleared so that the message expected below can come only from the second writing.
        log.clear();
        json = document.toJsonObject();
        QCOMPARE(json.value(QStringLiteral("deliveryAddress")).toObject().value(QStringLiteral("city")).toString(), QString());
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen gradu id  0"));
    }

    void readMerges_data() { TestDatabase::addDriverRows(); }
    // Reads one object that mixes accepted, ignored and badly typed members into a saved document.
    // The result is checked first in memory and then, after a save, in the tables.
    void readMerges()
    {
        DOCUMENT_DATABASE();
        LogCapture log;
        log.setQuiet(true);
        Document document;
        std::unique_ptr<Address> address(DocumentDatabase::fill(document, 2));
        QVERIFY(document.dbSave());
        const int id = document.id();
        // The pointer is kept across the load on purpose. The changed text is later read through
        // it, which works only if the line is updated in place and not replaced by a new object.
        DocumentItem *first = document.documentItemModel->at(0);
        const int passage = document.accessModel->rows.first()->id();
        // Noted before the load, because the payment of 500 in the object must leave this sum as
        // it was.
        const double paid = document.documentPaymentModel->price();

        // An empty object changes nothing.
        QVERIFY(!document.isModified());
        document.loadJsonObject(QJsonObject());
        QVERIFY(!document.isModified());

        // Goes into the new line below, to show that a line read from JSON does not take its
        // discounts along.
        QJsonObject discount { { "discount_id", 1 }, { "name", "x" }, { "percent", 10 }, { "amount", 1 } };
        QJsonObject changedLine { { "id", first->id() }, { "description", "Izmijenjena" } };
        QJsonObject newLine { { "description", "Dodata" }, { "quantity", 1 }, { "price", 2 },
                              { "documentItemDiscount", QJsonArray { discount } } };
        // The id is one the document does not have, user_id is a number given as text, and number
        // is text that cannot be converted. Of the nested members, the lines, the access rows and
        // the fiscal data are taken, while the customer, document, total and payments are not.
        const QJsonObject object {
            { "id", id + 1000 },
            { "note", "Iz JSON-a" },
            { "user_id", "2" }, // the installation's admin
            { "number", "nije broj" },
            { "customer", QJsonObject { { "name", "Neko" } } },
            { "document", QJsonObject { { "id", 1 } } },
            { "total", 99 },
            { "documentItem", QJsonArray { changedLine, newLine } },
            { "access", QJsonArray { QJsonObject { { "id", passage }, { "card_code", "C-88" } } } },
            { "documentPayment", QJsonArray { QJsonObject { { "id", document.documentPaymentModel->rows.first()->id() },
                                                            { "price", 500 } } } },
            { "fiscal", QJsonObject { { "code", "FIC-2" } } },
        };
        document.loadJsonObject(object);

        // A saved document keeps its id: if it was stored as 7, the object says 1007 and the
        // document stays 7, with a warning.
        QCOMPARE(document.id(), id);
        QVERIFY(log.contains(QtWarningMsg, "JSON id ne mijenja sacuvani dokument"));
        QCOMPARE(document.note(), QStringLiteral("Iz JSON-a"));
        QCOMPARE(document.userId(), 2);
        // The text "2" above converted to 2, but "nije broj" does not convert, so the number stays
        // at 0 and a warning is logged.
        QCOMPARE(document.number(), 0);
        QVERIFY(log.contains(QtWarningMsg, "JSON polje nije odgovarajuceg tipa"));
        // The composite members leave no stale fields to be written back.
        for (const char *member : { "customer", "document", "total", "documentItem", "access", "fiscal" })
            QVERIFY2(!document.contains(QLatin1String(member)), member);

        // Two saved lines and one added make 3. The line whose id matched was changed and not
        // added again.
        QCOMPARE(document.documentItemModel->rowCount(), 3);
        QCOMPARE(first->description(), QStringLiteral("Izmijenjena"));
        DocumentItem *added = document.documentItemModel->at(2);
        QCOMPARE(added->description(), QStringLiteral("Dodata"));
        QCOMPARE(added->discountModel->rowCount(), 0);
        // Still one row: the id in the object matched the existing access row, so its card_code
        // was changed where it stood.
        QCOMPARE(document.accessModel->rowCount(), 1);
        QCOMPARE(document.accessModel->rows.first()->value(QStringLiteral("card_code")).toString(), QStringLiteral("C-88"));
        QCOMPARE(document.documentPaymentModel->price(), paid);
        QCOMPARE(document.fiscal->code(), QStringLiteral("FIC-2"));

        // On failure the critical messages are printed with the check, since the log is captured.
        QVERIFY2(document.dbSave(), qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QCOMPARE(DocumentDatabase::rowsOf("document_item", id), 3);
        // Counts by the id column here, to show that the save made no second document under the id
        // from the object.
        QCOMPARE(DocumentDatabase::rowsOf("document", id + 1000, "id"), 0);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT note, user_id FROM document WHERE id = %1").arg(id)).value(0),
                 (QVariantList { QStringLiteral("Iz JSON-a"), 2 }));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT card_code FROM access WHERE id = %1").arg(passage))
                     .value(0).value(0).toString(), QStringLiteral("C-88"));
    }
};

QTEST_MAIN(TestDocumentJson)
#include "tst_documentjson.moc"
