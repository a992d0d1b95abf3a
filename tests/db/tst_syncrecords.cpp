// The small record types of the database layer: the fiscal record, the item and subject
// relations with their change tests and debug forms, and the older document view.
#include "db/fiscal.h"
#include "db/itemgraph.h"
#include "db/olddocument.h"
#include "db/subjectgraph.h"
#include "synctables.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {
// Fills a record column by column through plain insert, so the typed setters and whatever they
// turn into NULL play no part. A column left out of the map stays unset in the record, which lets
// a test see what a getter gives for a missing key.
template <class R>
R relation(int id, const QVariantMap &columns)
{
    R record;
    record.insert(QStringLiteral("id"), id);
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Gives the text that the record's debug operator writes, so a test can compare it letter by
// letter.
template <class R>
QString debugForm(const R &record)
{
    QString text;
    // The QDebug is a temporary: it dies at the end of this statement and has flushed its stream
    // into the text by the time the text is returned.
    QDebug(&text) << record;
    return text;
}
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and a _data suffix. Most tests here work on records in memory; only the one for the corrective
// mark opens a database.
class TestSyncRecords : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, after the last test of the class.
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void newFiscalRecordIsEmpty()
    {
        Fiscal fiscal;
        QCOMPARE(fiscal.table, QStringLiteral("fiscal"));
        QCOMPARE(fiscal.id(), 0);
        // Checked after id() was read: a getter on a missing key answers with its default and does
        // not add the key to the record.
        QVERIFY(fiscal.keys().isEmpty());
        // A null and an empty QString compare as equal, so this loop does not tell which of the
        // two a getter returns.
        for (const QString &text : { fiscal.url(), fiscal.user(), fiscal.code(), fiscal.error(), fiscal.subsequent(),
                                     fiscal.company(), fiscal.signature(), fiscal.number(), fiscal.store(),
                                     fiscal.device(), fiscal.software() })
            QCOMPARE(text, QString());
        QCOMPARE(fiscal.documentId(), 0);
        QCOMPARE(fiscal.amount(), 0.0);
        QVERIFY(!fiscal.issueDate().isValid());
    }

    // Which setters turn an empty text or 0 into NULL and which keep it.
    void fiscalSettersRecordNullOrTheValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QVariant>("recorded");
        // The text is empty but not null and makes a valid variant, while the default-constructed
        // variant below is invalid. The rows differ in which of the two the record must hold after
        // the setter.
        const QVariant empty = QString("");
        const QVariant null;
        QTest::newRow("empty code") << "code" << empty << null;
        QTest::newRow("empty signature") << "signature" << empty << null;
        QTest::newRow("empty user") << "user" << empty << null;
        QTest::newRow("empty url") << "url" << empty << null;
        QTest::newRow("empty number") << "number" << empty << null;
        QTest::newRow("empty subsequent") << "subsequent" << empty << null;
        QTest::newRow("code") << "code" << QVariant("ABC") << QVariant("ABC");
        // From here to the software row the empty text is kept as it is, unlike in the six columns
        // above.
        QTest::newRow("empty company") << "company" << empty << QVariant(QString(""));
        QTest::newRow("empty error") << "error" << empty << QVariant(QString(""));
        QTest::newRow("empty store") << "store" << empty << QVariant(QString(""));
        QTest::newRow("empty device") << "device" << empty << QVariant(QString(""));
        QTest::newRow("empty software") << "software" << empty << QVariant(QString(""));
        // Zero depends on the column too: the ids 0 become NULL, while an amount of 0.0 is a real
        // value and stays.
        QTest::newRow("document 0") << "document_id" << QVariant(0) << null;
        QTest::newRow("document 7") << "document_id" << QVariant(7) << QVariant(7);
        QTest::newRow("reference 0") << "reference_id" << QVariant(0) << null;
        QTest::newRow("amount 0") << "amount" << QVariant(0.0) << QVariant(0.0);
    }
    void fiscalSettersRecordNullOrTheValue()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, argument);
        QFETCH(QVariant, recorded);
        // Maps each column key to its typed setter. The same key later reads the record back, so
        // an entry must be named after the column its setter writes. A new data row needs an entry
        // here.
        const QMap<QString, std::function<void(Fiscal &, const QVariant &)>> setters {
            { "code", [](Fiscal &f, const QVariant &v) { f.setCode(v.toString()); } },
            { "signature", [](Fiscal &f, const QVariant &v) { f.setSignature(v.toString()); } },
            { "user", [](Fiscal &f, const QVariant &v) { f.setUser(v.toString()); } },
            { "url", [](Fiscal &f, const QVariant &v) { f.setUrl(v.toString()); } },
            { "number", [](Fiscal &f, const QVariant &v) { f.setNumber(v.toString()); } },
            { "subsequent", [](Fiscal &f, const QVariant &v) { f.setSubsequent(v.toString()); } },
            { "company", [](Fiscal &f, const QVariant &v) { f.setCompany(v.toString()); } },
            { "error", [](Fiscal &f, const QVariant &v) { f.setError(v.toString()); } },
            { "store", [](Fiscal &f, const QVariant &v) { f.setStore(v.toString()); } },
            { "device", [](Fiscal &f, const QVariant &v) { f.setDevice(v.toString()); } },
            { "software", [](Fiscal &f, const QVariant &v) { f.setSoftware(v.toString()); } },
            { "document_id", [](Fiscal &f, const QVariant &v) { f.setDocumentId(v.toInt()); } },
            { "reference_id", [](Fiscal &f, const QVariant &v) { f.setReferenceId(v.toInt()); } },
            { "amount", [](Fiscal &f, const QVariant &v) { f.setAmount(v.toDouble()); } },
        };
        Fiscal fiscal;
        // For a key without an entry, value() gives an empty std::function, and calling that
        // throws.
        setters.value(key)(fiscal, argument);
        QVERIFY(fiscal.contains(key));
        // The fallback is a valid text, so a key that was never stored cannot pass for a stored
        // NULL.
        const QVariant value = fiscal.value(key, QStringLiteral("absent"));
        // NULL is the record's invalid value; an empty text is a valid one.
        QCOMPARE(value.isValid(), recorded.isValid());
        QCOMPARE(value, recorded);
    }

    // The mark is no column: it stays with the record and never reaches the table.
    void correctiveMarkLivesOnlyInMemory()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("fiscal") }));
        Fiscal fiscal;
        fiscal.setDocumentId(4);
        fiscal.setCode(QStringLiteral("kod"));
        fiscal.setCorrective(true);
        // The mark is already in the record at this point, and the save must succeed in spite of
        // it.
        QVERIFY(fiscal.dbSave());
        QCOMPARE(fiscal.value(QStringLiteral("corrective")), QVariant(true));
        QCOMPARE(fiscal.toJsonObject().value(QStringLiteral("corrective")), QJsonValue(true));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT document_id, code FROM fiscal")),
                 (QList<QVariantList> { { 4, "kod" } }));
        // Clearing the mark removes its key instead of storing false, so code that reads the
        // record must take a missing key as not corrective.
        fiscal.setCorrective(false);
        QVERIFY(!fiscal.contains(QStringLiteral("corrective")));
        QVERIFY(!fiscal.value(QStringLiteral("corrective")).isValid());
    }

    void itemGraphNameProperty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("first setting") << "discount=10%;extra=1" << "discount" << "10%";
        QTest::newRow("second setting") << "discount=10%;extra=1" << "extra" << "1";
        QTest::newRow("no such key") << "discount=10%;extra=1" << "price" << "";
        QTest::newRow("name trimmed first") << "  discount=5  " << "discount" << "5";
        // A word without an equals sign is both key and value.
        QTest::newRow("bare word") << "bundle" << "bundle" << "bundle";
        // The text after the last equals sign is the value: "a=b=c" gives "c", not "b=c".
        QTest::newRow("two equals signs") << "a=b=c" << "a" << "c";
        // Only the ends of the whole name are trimmed. The key here is "discount " with its space,
        // which does not match "discount".
        QTest::newRow("space after the key") << "discount =5" << "discount" << "";
        QTest::newRow("first match wins") << "x=1;x=2" << "x" << "1";
        QTest::newRow("no name") << "" << "discount" << "";
    }
    void itemGraphNameProperty()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Only the name is set, so the parent and child names below must come out empty and not be
        // taken from it.
        const auto graph = relation<ItemGraph>(1, { { "name", name } });
        QCOMPARE(graph.nameProperty(key), value);
        QCOMPARE(graph.parentName(), QString());
        QCOMPARE(graph.childName(), QString());
    }

    // Whether a received relation is a changed version of the held one, in both directions.
    void changedRelations_data()
    {
        QTest::addColumn<int>("idB");
        QTest::addColumn<QVariantMap>("a");
        QTest::addColumn<QVariantMap>("b");
        QTest::addColumn<bool>("itemChanged");
        QTest::addColumn<bool>("subjectChanged");
        const QVariantMap base { { "version", 2 }, { "name", "n" }, { "layer", "bundle" }, { "parent_id", 1 },
                                 { "child_id", 2 }, { "weight", 1 } };
        // Copies the base and sets one column in the copy, so a row built with it differs from the
        // base in that column alone.
        auto with = [&base](const QString &key, const QVariant &value) {
            QVariantMap changed = base;
            changed.insert(key, value);
            return changed;
        };
        QTest::newRow("same") << 1 << base << base << false << false;
        // Records with different ids are not versions of each other, so none of the differing
        // columns counts as a change.
        QTest::newRow("other id, all else differs")
            << 2 << base << QVariantMap { { "version", 9 }, { "name", "x" }, { "layer", "y" } } << false << false;
        // The older version against the newer one counts as changed too: the test asks whether
        // they differ, not which is newer.
        QTest::newRow("version 3 against 2") << 1 << with("version", 3) << base << true << true;
        QTest::newRow("name") << 1 << with("name", "m") << base << true << true;
        QTest::newRow("child") << 1 << with("child_id", 5) << base << true << true;
        // Weights are compared as whole numbers, rounded and not cut off: 1.2 and 0.9 both become
        // 1, so nothing changed. Cutting off would give 1 and 0.
        QTest::newRow("weights 1.2 and 0.9") << 1 << with("weight", 1.2) << with("weight", 0.9) << false << false;
        // Here 1.6 becomes 2 and 1.2 becomes 1, a change that cutting off would miss, as both
        // would be 1.
        QTest::newRow("weights 1.6 and 1.2") << 1 << with("weight", 1.6) << with("weight", 1.2) << true << true;
    }
    void changedRelations()
    {
        QFETCH(int, idB);
        QFETCH(QVariantMap, a);
        QFETCH(QVariantMap, b);
        QFETCH(bool, itemChanged);
        QFETCH(bool, subjectChanged);
        // The > operator is a change test, not an order: for a changed pair, a > b and b > a are
        // both true. Sorting by it would break the strict ordering that sort algorithms require.
        QCOMPARE(relation<ItemGraph>(1, a) > relation<ItemGraph>(idB, b), itemChanged);
        QCOMPARE(relation<ItemGraph>(idB, b) > relation<ItemGraph>(1, a), itemChanged);
        QCOMPARE(relation<SubjectGraph>(1, a) > relation<SubjectGraph>(idB, b), subjectChanged);
        QCOMPARE(relation<SubjectGraph>(idB, b) > relation<SubjectGraph>(1, a), subjectChanged);
    }

    void debugForms()
    {
        QCOMPARE(debugForm(relation<SubjectGraph>(7, { { "layer", "kapacitet" }, { "name", "Zona A" } })),
                 QStringLiteral("Subjekat [Relacija] \"kapacitet\": 7 - \"Zona A\""));
        // The two spaces after the first word are part of the expected form, which has no
        // bracketed tag as the subject form has. The quotes are those QDebug puts around a
        // QString.
        QCOMPARE(debugForm(relation<ItemGraph>(7, { { "layer", "collection" }, { "name", "Kafe" } })),
                 QStringLiteral("Artikal  \"collection\": 7 - \"Kafe\""));
    }

    void subjectGraphColumns()
    {
        SubjectGraph graph;
        QCOMPARE(graph.table, QStringLiteral("subject_graph"));
        QCOMPARE(graph.parentId(), 0);
        QCOMPARE(graph.childId(), 0);
        QCOMPARE(graph.weight(), 0);
        // Stored as text on purpose: the getter has to convert "4" to the number 4.
        graph.insert(QStringLiteral("weight"), QStringLiteral("4"));
        graph.insert(QStringLiteral("layer"), QStringLiteral("grupa"));
        QCOMPARE(graph.weight(), 4);
        QCOMPARE(graph.layer(), QStringLiteral("grupa"));
    }

    void oldDocumentSignalsOnlyChanges()
    {
        OldDocument document;
        QCOMPARE(document.table(), QStringLiteral("document"));
        QCOMPARE(document.status(), QString());
        QVERIFY(!document.customerId().isValid());
        QVERIFY(!document.issue_date().isValid());
        QCOMPARE(document.id(), 0);

        // The spy must be connected before the first setter call. The status starts empty, so the
        // first "ok" is a change and emits, and the second equals the held value and stays silent,
        // which leaves a count of 1.
        QSignalSpy statuses(&document, &OldDocument::statusChanged);
        document.setStatus(QStringLiteral("ok"));
        document.setStatus(QStringLiteral("ok"));
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(document.value(QStringLiteral("status")), QVariant(QStringLiteral("ok")));

        QSignalSpy customers(&document, &OldDocument::customerIdChanged);
        document.setCustomerId(5);
        QCOMPARE(customers.count(), 1);
        // Read by name through the meta-object, so this also covers the property declaration.
        QCOMPARE(document.property("customerId"), QVariant(5));
        const QDateTime issued(QDate(2024, 3, 1), QTime(10, 0));
        // For an undeclared name setProperty would only create a dynamic property and leave the
        // getter as it was, so the comparison below proves that the name reaches the real field.
        document.setProperty("issue_date", issued);
        QCOMPARE(document.issue_date(), issued);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSyncRecords)
#include "tst_syncrecords.moc"
