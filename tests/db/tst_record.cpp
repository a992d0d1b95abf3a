// The row object in memory: values and pending changes, save states, errors, the common
// columns, and the schema cache that records read column names and types from.
#include "bazatestdatabase.h"
#include "db/record.h"
#include "logcapture.h"

#include <QtTest>

namespace {
// A record as `loadRecord` leaves it: stored values, nothing pending, Saved.
Record storedRecord(const QVariantMap &row)
{
    QSqlRecord sql;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        // An invalid QVariant has no type to give the field, so a null column is declared as Int.
        // A value such as "Kafa" declares its field as text through its own type.
        QSqlField field(it.key(), it.value().isValid() ? QVariant::Type(it.value().userType()) : QVariant::Int);
        field.setValue(it.value());
        sql.append(field);
    }
    Record record;
    record.table = QStringLiteral("item");
    record.loadRecord(sql);
    return record;
}

// Sets or clears the same error on each run: an invalid QVariant takes the error away, so a record
// that was refused once becomes valid again when the name is filled in.
class NameRequired : public Record
{
public:
    void validate() override
    {
        setError(QStringLiteral("name"), name().isEmpty() ? QVariant(QStringLiteral("Naziv je obavezan")) : QVariant());
    }
};
} // namespace

// Most tests start from storedRecord() or an empty Record and check two layers: the stored value,
// and a pending value that hides it until revert(). The save state is tracked apart from both. The
// schema cache is static and outlives a single test, so the tests at the end control what it
// holds.
class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsEmpty()
    {
        Record record;
        QVERIFY(record.table.isEmpty());
        QVERIFY(record.lastError.isEmpty());
        QCOMPARE(record.saveState(), Record::New);
        QVERIFY(!record.readOnly());
        QVERIFY(record.isEmpty());
        QVERIFY(!record.isModified());
        // The second argument is returned because the record has no such key.
        QCOMPARE(record.value(QStringLiteral("name"), QStringLiteral("none")), QVariant(QStringLiteral("none")));
    }

    // Setting a stored field to a value equal to the stored one leaves nothing to write.
    void insertOverStoredValue_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("inserted");
        QTest::addColumn<bool>("pending");
        // QVariant compares numbers across types, so int 10 equals the stored double 10.0 and no
        // pending value is kept.
        QTest::newRow("int over equal double") << QVariant(10.0) << QVariant(10) << false;
        QTest::newRow("same text") << QVariant(QStringLiteral("Kafa")) << QVariant(QStringLiteral("Kafa")) << false;
        QTest::newRow("other text") << QVariant(QStringLiteral("Kafa")) << QVariant(QStringLiteral("Caj")) << true;
        QTest::newRow("null over null") << QVariant() << QVariant() << false;
        // Null and 0 are different values: writing 0 over a null column is a real change.
        QTest::newRow("value over null") << QVariant() << QVariant(0) << true;
        QTest::newRow("null over value") << QVariant(3) << QVariant() << true;
    }
    void insertOverStoredValue()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, inserted);
        QFETCH(bool, pending);
        Record record = storedRecord({{QStringLiteral("field"), stored}});
        record.insert(QStringLiteral("field"), inserted);
        QCOMPARE(record.isModified(), pending);
        // A pending value in a field the record already has does not touch the save state. Only a
        // key that is new to the record does, as newKeyMovesOnlyASavedRecordToChanged() shows.
        QCOMPARE(record.saveState(), Record::Saved);
        QCOMPARE(record.value(QStringLiteral("field")), pending ? inserted : stored);
    }

    void insertingTheStoredValueAgainCancelsTheChange()
    {
        Record record = storedRecord({{QStringLiteral("name"), QStringLiteral("Kafa")}});
        record.insert(QStringLiteral("name"), QStringLiteral("Caj"));
        QVERIFY(record.isModified());
        QCOMPARE(record.name(), QStringLiteral("Caj"));
        // The new value is compared with the stored one, not with the pending "Caj". Since it
        // equals the stored "Kafa", the pending entry is dropped rather than replaced.
        record.insert(QStringLiteral("name"), QStringLiteral("Kafa"));
        QVERIFY(!record.isModified());
        QCOMPARE(record.name(), QStringLiteral("Kafa"));
    }

    void newKeyMovesOnlyASavedRecordToChanged_data()
    {
        // The states travel as int, which QFETCH can read without registering the enum as a meta
        // type.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("new stays new") << int(Record::New) << int(Record::New);
        QTest::newRow("saved becomes changed") << int(Record::Saved) << int(Record::Changed);
        QTest::newRow("changed stays changed") << int(Record::Changed) << int(Record::Changed);
    }
    void newKeyMovesOnlyASavedRecordToChanged()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        Record record;
        record.setSaveState(Record::SaveState(before));
        // The record has no "price" yet, so this adds a key. That moves Saved to Changed, while
        // New and Changed stay as they were.
        record.insert(QStringLiteral("price"), 2.5);
        QCOMPARE(int(record.saveState()), after);
        QVERIFY(record.contains(QStringLiteral("price")));
        QCOMPARE(record.keys(), QStringList{QStringLiteral("price")});
        QCOMPARE(record.value(QStringLiteral("price")), QVariant(2.5));
        QVERIFY(record.isModified());
    }

    void keysFollowCaseSensitiveOrder()
    {
        Record record;
        for (const char *key : {"name", "Name", "id", "_x", "ID"})
            record.insert(QString::fromLatin1(key), 1);
        // Keys sort by character code: capitals come first, then the underscore, then small
        // letters. "ID" and "id" are two separate fields, which is why five inserts give a count
        // of 5.
        QCOMPARE(record.keys(), (QStringList{"ID", "Name", "_x", "id", "name"}));
        QCOMPARE(record.count(), 5);
    }

    void revertKeepsTheStateAndTheNewKeys()
    {
        Record record = storedRecord({{QStringLiteral("id"), 4}});
        record.insert(QStringLiteral("note"), QStringLiteral("x"));
        QCOMPARE(record.saveState(), Record::Changed);
        // Reverting drops pending values only. The key "note" was added with a null stored value,
        // so it stays and now reads as null, and the state is not taken back from Changed to
        // Saved.
        record.revert();
        QVERIFY(!record.isModified());
        QCOMPARE(record.saveState(), Record::Changed);
        QVERIFY(record.contains(QStringLiteral("note")));
        QVERIFY(!record.value(QStringLiteral("note")).isValid());
    }

    void removeDropsTheFieldAltogether()
    {
        Record record = storedRecord({{QStringLiteral("code"), QStringLiteral("A1")}});
        record.insert(QStringLiteral("code"), QStringLiteral("B2"));
        // The stored "A1" and the pending "B2" go together and count as one removed field. A
        // second call finds nothing and returns 0.
        QCOMPARE(record.remove(QStringLiteral("code")), 1);
        QVERIFY(!record.contains(QStringLiteral("code")));
        QVERIFY(!record.isModified());
        QVERIFY(!record.value(QStringLiteral("code")).isValid());
        QCOMPARE(record.remove(QStringLiteral("code")), 0);
    }

    void zeroOrEmptySettersRemoveTheColumn()
    {
        Record record = storedRecord({{QStringLiteral("id"), 7},
                                      {QStringLiteral("version"), 2},
                                      {QStringLiteral("name"), QStringLiteral("Kafa")},
                                      {QStringLiteral("status"), QStringLiteral("ok")}});
        // In these four setters 0 or an empty text means that there is no value, so the key itself
        // is removed instead of a 0 being stored. id() then falls back to 0.
        record.setId(0);
        record.setVersion(0);
        record.setName(QString());
        record.setStatus(QString());
        QVERIFY(record.isEmpty());
        QCOMPARE(record.id(), 0);
        QVERIFY(!record.contains(QStringLiteral("id")));

        record.setId(9);
        // Unlike the id and the version, an active flag of 0 is a value of its own and must stay
        // in the record.
        record.setActive(0);
        QCOMPARE(record.id(), 9);
        QCOMPARE(record.value(QStringLiteral("active")), QVariant(0));
    }

    void commonColumnsReadLeniently()
    {
        Record record;
        // Text that is not a number reads as id 0, and a null version also reads as 0, so a caller
        // cannot tell these from a missing column through the getters.
        record.insert(QStringLiteral("id"), QStringLiteral("abc"));
        record.insert(QStringLiteral("version"), QVariant());
        // name() trims the spaces and the tab at the ends but leaves the space inside the name.
        record.insert(QStringLiteral("name"), QStringLiteral("  Espresso dupli \t"));
        QCOMPARE(record.id(), 0);
        QCOMPARE(record.version(), 0);
        QCOMPARE(record.name(), QStringLiteral("Espresso dupli"));
        record.insert(QStringLiteral("name"), QVariant());
        QCOMPARE(record.name(), QString());
    }

    void errorsDecideValidity()
    {
        Record plain;
        QVERIFY(plain.isValid());
        plain.setError(QStringLiteral("name"), QStringLiteral("Naziv je obavezan"));
        QVERIFY(!plain.isValid());
        QCOMPARE(plain.error(QStringLiteral("name")), QVariant(QStringLiteral("Naziv je obavezan")));
        // Errors are kept apart from pending values: revert() does not clear them, and the record
        // stays invalid until the error is set to an invalid QVariant.
        plain.revert();
        QVERIFY(!plain.isValid());
        plain.setError(QStringLiteral("name"), QVariant());
        QVERIFY(plain.isValid());
        QVERIFY(!plain.error(QStringLiteral("name")).isValid());

        NameRequired checked;
        // Nothing has called validate() yet, so isValid() has to run it before it looks at the
        // errors. The same holds after setName() below.
        QVERIFY(!checked.isValid());
        checked.setName(QStringLiteral("Kafa"));
        QVERIFY(checked.isValid());
    }

    void recordHasNoNamedProperties()
    {
        Record record;
        // On a plain Record setting a property stores nothing: it cannot be read back and does not
        // turn into a field.
        record.setProperty(QStringLiteral("name"), QStringLiteral("x"));
        QVERIFY(!record.property(QStringLiteral("name")).isValid());
        QVERIFY(record.isEmpty());
    }

    void debugFormIsTheCompactJsonUnquoted()
    {
        Record record;
        record.insert(QStringLiteral("name"), QStringLiteral("Kafa"));
        record.insert(QStringLiteral("id"), 3);
        LogCapture log;
        log.setQuiet(true);
        // The operator leaves quoting switched off in the stream, so the QString after the record
        // prints without quotes too. The members come in key order, which puts "id" before "name"
        // although it was inserted later.
        qDebug() << record << QStringLiteral("after");
        QCOMPARE(log.texts(QtDebugMsg), QStringList{QStringLiteral("{\"id\":3,\"name\":\"Kafa\"} after")});
    }

    // ---- schema cache ----------------------------------------------------------------

    void schemaCacheReadsColumnsAndTypes_data() { TestDatabase::addDriverRows(); }
    void schemaCacheReadsColumnsAndTypes()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE shelf (id INTEGER, name VARCHAR(40), at DATETIME, price DOUBLE)")));
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE bin (id INTEGER, code VARCHAR(10))")));
        // Pinned before the database is read, as start-up pins document.issue_date.
        Record::setFieldMetaType(QStringLiteral("shelf"), QStringLiteral("at"), QMetaType::QDateTime);

        LogCapture log;
        log.setQuiet(true);
        // A type that is already recorded is not replaced, so "at" stays QDateTime whatever type
        // the driver reports for the column.
        Record::loadDbInfo();
        // Columns keep the order of the CREATE TABLE statement, unlike Record::keys(), which
        // sorts.
        QCOMPARE(Record::fields(QStringLiteral("shelf")), (QStringList{"id", "name", "at", "price"}));
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("id")), int(QMetaType::Int));
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("name")), int(QMetaType::QString));
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("at")), int(QMetaType::QDateTime));
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("price")), int(QMetaType::Double));
        // An unknown column gives 0, which is QMetaType::UnknownType, so callers can test for it
        // before converting.
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("missing")), 0);
        // The texts are matched whole, double space included. Tables are listed by name, not by
        // creation, and the types by character code, so "QDateTime" comes before "double".
        QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("Known tables  (\"bin\", \"shelf\")")));
        QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("Known types  (\"QDateTime\", \"QString\", \"double\", \"int\")")));
    }

    void firstRecordedTypeWins()
    {
        // The cache is shared by the whole process. Resetting it first keeps older entries from
        // winning here, and resetting it at the end keeps this made-up column out of later tests.
        Record::resetSchemaCache();
        Record::setFieldMetaType(QStringLiteral("t"), QStringLiteral("c"), QMetaType::QDateTime);
        Record::setFieldMetaType(QStringLiteral("t"), QStringLiteral("c"), QMetaType::QString);
        QCOMPARE(Record::fieldMetaType(QStringLiteral("t"), QStringLiteral("c")), int(QMetaType::QDateTime));
        Record::resetSchemaCache();
    }

    void clearingForgetsColumnsButKeepsTypes()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE shelf (id INTEGER, name VARCHAR(40))")));
        // No loadDbInfo() is needed: fields() reads the table from the database when first asked
        // and keeps the answer.
        QCOMPARE(Record::fields(QStringLiteral("shelf")), (QStringList{"id", "name"}));

        QVERIFY(on.exec(QStringLiteral("DROP TABLE shelf")));
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE shelf (id INTEGER, name INTEGER, code VARCHAR(5))")));
        // The table now has a third column, but the cached list is served without looking at the
        // database. Code that alters a table must call clearDbInfo() to see the new columns.
        QCOMPARE(Record::fields(QStringLiteral("shelf")), (QStringList{"id", "name"}));

        Record::clearDbInfo();
        QCOMPARE(Record::fields(QStringLiteral("shelf")), (QStringList{"id", "name", "code"}));
        // "name" is now INTEGER in the database but keeps its recorded text type. Only "code",
        // which had no type yet, gets one from the new read.
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("name")), int(QMetaType::QString));
        QCOMPARE(Record::fieldMetaType(QStringLiteral("shelf"), QStringLiteral("code")), int(QMetaType::QString));
    }

    void unknownTableHasNoColumns()
    {
        const TestDatabase::Driver driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        // A table that does not exist gives an empty list and type 0.
        QVERIFY(Record::fields(QStringLiteral("nowhere")).isEmpty());
        QCOMPARE(Record::fieldMetaType(QStringLiteral("nowhere"), QStringLiteral("id")), 0);
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
