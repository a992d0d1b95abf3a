// The JSON form of a record in both directions, the comparison a table model makes when
// server data arrives, copying fields between records and the JSON column "property".
#include "bazatestdatabase.h"
#include "db/record.h"
#include "logcapture.h"

#include <QtTest>

#include <ctime>

namespace {
Record stored(const QString &table, const QVariantMap &row)
{
    QSqlRecord sql;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        // Fields are declared as text whatever the table's column types are, so callers pass ids
        // and numbers as text and the tests can set them against typed JSON values.
        QSqlField field(it.key(), QVariant::String);
        field.setValue(it.value());
        sql.append(field);
    }
    Record record;
    record.table = table;
    record.loadRecord(sql);
    return record;
}

// The column types of the tables these tests use, as the schema cache would hold them.
void declareLot()
{
    // The first recorded type wins, so without the reset a type left by an earlier test would
    // survive the calls below, as would a column that only one test adds.
    Record::resetSchemaCache();
    // Names used by the tests but not declared here, such as "serial", "price", "color" and
    // "batch", count as fields without a column. Adding one of them here would change what those
    // tests check.
    const QString lot = QStringLiteral("item_stock");
    Record::setFieldMetaType(lot, QStringLiteral("id"), QMetaType::Int);
    Record::setFieldMetaType(lot, QStringLiteral("item_id"), QMetaType::Int);
    Record::setFieldMetaType(lot, QStringLiteral("quantity"), QMetaType::Double);
    Record::setFieldMetaType(lot, QStringLiteral("size"), QMetaType::QString);
    Record::setFieldMetaType(lot, QStringLiteral("expires"), QMetaType::QDateTime);
    Record::setFieldMetaType(lot, QStringLiteral("version"), QMetaType::Int);
}
} // namespace

// JSON enters a record through loadJsonObject(), which looks up each member's column type by the
// record's table, converts the value and leaves it pending. It goes out through toJson(), which
// writes pending values over stored ones. The table name must therefore be set before loading, and
// the types declared before that. checkUpdate(), updateFrom() and addMissingFields() are then
// tried on records built in this way or by stored().
class TestRecordJson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A zone with an offset, so a local time and a UTC time read differently.
        qputenv("TZ", "Europe/Podgorica");
        // The C library reads TZ again only when told to. This has to happen before a test builds
        // a local date-time, or the expected offsets would depend on the machine.
        tzset();
    }

    // Qt Test calls this before each test function and each data row, so a type that one test adds
    // is gone in the next.
    void init() { declareLot(); }
    void cleanupTestCase() { Record::resetSchemaCache(); }

    void memberValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("json");
        const QDate day(2024, 3, 1);
        QTest::newRow("null") << QVariant() << QByteArray("null");
        // Local times are written with the offset valid on that day: +01:00 here in March and
        // +02:00 in the July row below. The 123 milliseconds are dropped.
        QTest::newRow("local winter date-time")
            << QVariant(QDateTime(day, QTime(10, 0, 0, 123))) << QByteArray("\"2024-03-01T10:00:00+01:00\"");
        QTest::newRow("local summer date-time")
            << QVariant(QDateTime(QDate(2024, 7, 1), QTime(10, 0))) << QByteArray("\"2024-07-01T10:00:00+02:00\"");
        // UTC is written as Z and a fixed offset is kept as given. Neither is turned into local
        // time.
        QTest::newRow("utc date-time")
            << QVariant(QDateTime(day, QTime(9, 0), Qt::UTC)) << QByteArray("\"2024-03-01T09:00:00Z\"");
        QTest::newRow("fixed offset date-time")
            << QVariant(QDateTime(day, QTime(9, 0), Qt::OffsetFromUTC, -5 * 3600))
            << QByteArray("\"2024-03-01T09:00:00-05:00\"");
        // An invalid date-time becomes null and not an empty text. Converting an empty text to a
        // date-time, as in the next row, ends the same way.
        QTest::newRow("invalid date-time") << QVariant(QDateTime()) << QByteArray("null");
        QTest::newRow("empty text as date-time") << QVariant(QVariant(QString()).toDateTime()) << QByteArray("null");
        QTest::newRow("bool") << QVariant(true) << QByteArray("true");
        QTest::newRow("int") << QVariant(42) << QByteArray("42");
        QTest::newRow("double") << QVariant(2.5) << QByteArray("2.5");
        // An empty text, even a null QString, stays an empty text in JSON. Only a null variant or
        // an invalid date-time is written as null.
        QTest::newRow("empty text") << QVariant(QString()) << QByteArray("\"\"");
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << QByteArray("[\"a\",\"b\"]");
        QTest::newRow("map") << QVariant(QVariantMap{{"k", 1}}) << QByteArray("{\"k\":1}");
        QTest::newRow("date") << QVariant(day) << QByteArray("\"2024-03-01\"");
    }
    void memberValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, json);
        Record record;
        record.insert(QStringLiteral("v"), value);
        // The record has no table, so no column type has a part in the result.
        QCOMPARE(record.toJson(QJsonDocument::Compact), "{\"v\":" + json + "}");
    }

    void membersAreInNameOrderWithPendingValues()
    {
        Record record = stored(QStringLiteral("item_stock"), {{"size", "M"}, {"id", "3"}, {"Batch", "b1"}});
        record.insert(QStringLiteral("size"), QStringLiteral("L"));
        record.insert(QStringLiteral("color"), QVariant());
        // The pending "L" hides the stored "M", and "color" is written as null because the key
        // exists even without a value. The capital puts "Batch" first.
        QCOMPARE(record.toJson(QJsonDocument::Compact),
                 QByteArray("{\"Batch\":\"b1\",\"color\":null,\"id\":\"3\",\"size\":\"L\"}"));
    }

    void detachedRecordShowsNoMembers()
    {
        Record record = stored(QStringLiteral("item_stock"), {{"id", "3"}, {"size", "M"}});
        // Detaching empties only the JSON form. The stored values can still be read through
        // value().
        record.dbDetach();
        QCOMPARE(record.toJson(QJsonDocument::Compact), QByteArray("{}"));
        QCOMPARE(record.value(QStringLiteral("size")), QVariant(QStringLiteral("M")));
    }

    void loadingConvertsToColumnTypes()
    {
        Record lot;
        lot.table = QStringLiteral("item_stock");
        // JSON has a single number type, so the column type decides the result: 12 becomes an int,
        // "7" the int 7, 3 a double and 44 the text "44".
        lot.loadJsonObject(QJsonDocument::fromJson(R"({"id": 12, "item_id": "7", "quantity": 3, "size": 44, "expires": "2025-01-31T23:00:00Z"})").object());
        QCOMPARE(lot.saveState(), Record::New);
        // The type is checked on its own because QVariant treats int 12 and double 12.0 as equal.
        QCOMPARE(lot.value("id").userType(), int(QMetaType::Int));
        QCOMPARE(lot.value("item_id"), QVariant(7));
        QCOMPARE(lot.value("quantity").userType(), int(QMetaType::Double));
        QCOMPARE(lot.value("size"), QVariant(QStringLiteral("44")));
        QCOMPARE(lot.value("expires").toDateTime(), QDateTime(QDate(2025, 1, 31), QTime(23, 0), Qt::UTC));
        // Only members present in the JSON become keys. The declared "version" column is not added
        // as null.
        QCOMPARE(lot.keys().size(), 5);
        QVERIFY(lot.isModified());
    }

    // The server sends keys a lot carries without a column ("serial", "price"): they must
    // keep their value, not arrive as null.
    void nonColumnMembersKeepTheirJsonValue()
    {
        Record lot;
        lot.table = QStringLiteral("item_stock");
        lot.loadJsonObject(QJsonDocument::fromJson(R"({"id": 12, "serial": "SN-0042", "price": 12.5, "note": null})").object());
        // "serial" has no column type, so the JSON value has to be taken as it is. Converting it
        // to type 0 would lose it.
        QCOMPARE(lot.value("serial"), QVariant(QStringLiteral("SN-0042")));
        QCOMPARE(lot.value("price").toDouble(), 12.5);
        QVERIFY(lot.contains("note"));
        QVERIFY(!lot.value("note").isValid());
        QCOMPARE(lot.toJson(QJsonDocument::Compact),
                 QByteArray("{\"id\":12,\"note\":null,\"price\":12.5,\"serial\":\"SN-0042\"}"));
    }

    void nullMemberOfATypedColumnIsNull()
    {
        Record lot;
        lot.table = QStringLiteral("item_stock");
        lot.loadJsonObject(QJsonDocument::fromJson(R"({"item_id": null, "expires": null})").object());
        // The null has to pass by the conversion: turned into an int it could read as 0, and the
        // column would go back out as a number.
        QVERIFY(!lot.value("item_id").isValid());
        QVERIFY(!lot.value("expires").isValid());
        QCOMPARE(lot.toJson(QJsonDocument::Compact), QByteArray("{\"expires\":null,\"item_id\":null}"));
    }

    void loadingIntoAStoredRecord()
    {
        Record lot = stored(QStringLiteral("item_stock"), {{"id", "12"}, {"size", "M"}});
        // The stored id is the text "12" and the loaded one the int 12. They compare equal, so
        // nothing is pending after a row that brings no news.
        lot.loadJsonObject(QJsonDocument::fromJson(R"({"id": 12, "size": "M"})").object());
        QVERIFY(!lot.isModified());
        QCOMPARE(lot.saveState(), Record::Saved);

        lot.loadJsonObject(QJsonDocument::fromJson(R"({"size": "L"})").object());
        QCOMPARE(lot.value("size"), QVariant(QStringLiteral("L")));
        // A new value for a known key is only a pending change. The "serial" below is a key the
        // record did not have, and that moves Saved to Changed.
        QCOMPARE(lot.saveState(), Record::Saved);

        lot.loadJsonObject(QJsonDocument::fromJson(R"({"serial": "SN-1"})").object());
        QCOMPARE(lot.saveState(), Record::Changed);
    }

    // A row is taken at once when the record is empty and every member is a column, else
    // member by member through insert: both must end as insert would leave the record.
    void loadingMatchesInsertingMemberByMember_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("json");
        // These are exactly the six columns that declareLot() declares, so this row can be taken
        // at once. Keep the two in step when a column is added.
        const QString every = R"({"expires":"2025-01-31T23:00:00Z","id":12,"item_id":"7","quantity":3,"size":44,"version":2})";
        QTest::newRow("every column, empty record") << QString() << every;
        QTest::newRow("some columns, empty record") << QString() << R"({"id":12,"size":"M"})";
        QTest::newRow("a column with null") << QString() << R"({"id":12,"item_id":null})";
        // "serial" has no column, so this row has to go member by member even though the record is
        // empty.
        QTest::newRow("a member that is no column") << QString() << R"({"id":12,"serial":"SN-1","size":"M"})";
        QTest::newRow("empty object") << QString() << QStringLiteral("{}");
        QTest::newRow("every column, stored record") << R"({"id":"12","size":"M","version":"2"})" << every;
        QTest::newRow("some columns, stored record") << R"({"id":"12","size":"M"})" << R"({"size":"L","id":12})";
    }
    void loadingMatchesInsertingMemberByMember()
    {
        QFETCH(QString, start);
        QFETCH(QString, json);
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        // Called twice to give both ways of loading an equal but separate start. An empty start
        // text means a New record without fields, and any other text a Saved one with these stored
        // values.
        auto startRecord = [&] {
            QVariantMap row = QJsonDocument::fromJson(start.toUtf8()).object().toVariantMap();
            if (start.isEmpty()) {
                Record empty;
                empty.table = QStringLiteral("item_stock");
                return empty;
            }
            return stored(QStringLiteral("item_stock"), row);
        };
        Record loaded = startRecord();
        loaded.loadJsonObject(object);

        Record inserted = startRecord();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            QVariant value = it.value().toVariant();
            // JSON null arrives as a variant holding a null pointer, which counts as valid. It is
            // replaced by an invalid QVariant so that the conversion below skips it.
            if (value.userType() == QMetaType::Nullptr)
                value = QVariant();
            const int type = Record::fieldMetaType(inserted.table, it.key());
            // A member without a column type keeps its JSON value, and a null is never converted.
            // This loop spells out the rules that loadJsonObject() must match.
            if (type != QMetaType::UnknownType && value.isValid())
                value.convert(type);
            inserted.insert(it.key(), value);
        }

        QCOMPARE(loaded.keys(), inserted.keys());
        QCOMPARE(loaded.saveState(), inserted.saveState());
        QCOMPARE(loaded.isModified(), inserted.isModified());
        for (const QString &key : inserted.keys()) {
            QCOMPARE(loaded.value(key), inserted.value(key));
            // Equal values can still differ in type, since int 3 equals double 3.0, so the types
            // are compared as well.
            QCOMPARE(loaded.value(key).userType(), inserted.value(key).userType());
        }
        // With the pending values gone, the stored layer shows. It must be the same for both ways
        // of loading, including the null stored values of keys that were only loaded.
        loaded.revert();
        inserted.revert();
        for (const QString &key : inserted.keys())
            QCOMPARE(loaded.value(key), inserted.value(key));
    }

    // Records that took every column share their null stored values until one is written.
    void recordsLoadedAlikeStayIndependent()
    {
        const QByteArray row = R"({"expires":null,"id":1,"item_id":2,"quantity":1,"size":"M","version":1})";
        Record a;
        a.table = QStringLiteral("item_stock");
        a.loadJsonObject(QJsonDocument::fromJson(row).object());
        // The copy starts out with the same contents as the first record, and loading the same row
        // again should not separate them. What is written to one afterwards must not show in the
        // other.
        Record b = a;
        b.loadJsonObject(QJsonDocument::fromJson(row).object());
        Record local = stored(a.table, {{"id", "1"}, {"size", "S"}, {"version", "1"}, {"item_id", "2"},
                                        {"quantity", "1"}, {"expires", QVariant()}});
        // Writes "S" under the pending "M" of the first record. The null stored values it may
        // share with the copy have to be separated at this point.
        a.updateFrom(&local);
        // Loading an empty row into the source shows that the values taken from it do not depend
        // on it any more.
        local.loadRecord(QSqlRecord());
        a.revert();
        QCOMPARE(a.value("size"), QVariant(QStringLiteral("S")));
        b.revert();
        QCOMPARE(b.keys(), a.keys());
        // The copy keeps its null stored size, while the first record now reads "S" after its own
        // revert.
        QVERIFY(!b.value("size").isValid());
    }

    // Stored values typed as the driver gives them (64-bit integers, doubles for decimal
    // text columns) against the JSON row converted to the column types.
    void checkUpdateAcrossDriverTypes_data()
    {
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("differs");
        QTest::newRow("int64 = int") << QVariant(qlonglong(5)) << "item_id" << "5" << false;
        QTest::newRow("int64 != int") << QVariant(qlonglong(5)) << "item_id" << "6" << true;
        // The stored number is 2 to the power of 40, or 1099511627776, which does not fit in an
        // int.
        QTest::newRow("int64 beyond int") << QVariant(qlonglong(1) << 40) << "item_id" << "5" << true;
        // The column is text, so the JSON gives "1.25" while the driver gave a double. Equal
        // content in different types must not be reported as an update.
        QTest::newRow("double = text") << QVariant(1.25) << "size" << "\"1.25\"" << false;
        QTest::newRow("double != text") << QVariant(1.25) << "size" << "\"1.5\"" << true;
        QTest::newRow("null = null") << QVariant() << "item_id" << "null" << false;
    }
    void checkUpdateAcrossDriverTypes()
    {
        QFETCH(QVariant, storedValue);
        QFETCH(QString, column);
        QFETCH(QString, json);
        QFETCH(bool, differs);
        QSqlRecord row;
        // Both rows need the same id, because records with different ids are not compared any
        // further. Here it is a 64-bit integer on one side and an int on the other.
        QSqlField id(QStringLiteral("id"), QVariant::LongLong);
        id.setValue(qlonglong(1));
        row.append(id);
        // An invalid value has no type, so the null row declares its field as text.
        QSqlField field(column, QVariant::Type(storedValue.isValid() ? storedValue.userType() : int(QMetaType::QString)));
        field.setValue(storedValue);
        row.append(field);
        Record local;
        local.table = QStringLiteral("item_stock");
        local.loadRecord(row);
        Record incoming;
        incoming.table = local.table;
        // The second placeholder takes raw JSON. That is why the text rows carry their own quotes
        // and null stays a JSON null.
        incoming.loadJsonObject(QJsonDocument::fromJson(QStringLiteral(R"({"id":1,"%1":%2})").arg(column, json).toUtf8()).object());
        QCOMPARE(local.checkUpdate(&incoming), differs);
    }

    // A column whose type arrives after rows were read is converted from then on.
    void typesLearntLaterApply()
    {
        Record first;
        first.table = QStringLiteral("item_stock");
        first.loadJsonObject(QJsonDocument::fromJson(R"({"id":1,"weight":"2.5"})").object());
        // No type is known for "weight" yet, so the JSON text is kept.
        QCOMPARE(first.value("weight").userType(), int(QMetaType::QString));
        Record::setFieldMetaType(first.table, QStringLiteral("weight"), QMetaType::Double);
        Record second;
        second.table = first.table;
        // The earlier load must not fix the set of types for the table. Anything that
        // loadJsonObject() remembers per table has to notice a type added later, or this would
        // still be text.
        second.loadJsonObject(QJsonDocument::fromJson(R"({"id":1,"weight":"2.5"})").object());
        QCOMPARE(second.value("weight"), QVariant(2.5));
    }

    void tableOutsideTheCacheKeepsJsonValues()
    {
        Record record;
        record.table = QStringLiteral("unknown_table");
        record.loadJsonObject(QJsonDocument::fromJson(R"({"id": 4, "name": "x"})").object());
        // Without column types the values come straight from JSON, and the getters still convert
        // them when read.
        QCOMPARE(record.id(), 4);
        QCOMPARE(record.name(), QStringLiteral("x"));
    }

    void checkUpdate_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<bool>("differs");
        QTest::newRow("equal fields") << R"({"id":1,"size":"M","version":3})" << R"({"id":1,"size":"M","version":3})" << false;
        QTest::newRow("higher version there") << R"({"id":1,"version":3})" << R"({"id":1,"version":4})" << true;
        // A difference in version counts in both directions, so an older version on the other side
        // is reported as well.
        QTest::newRow("lower version there") << R"({"id":1,"version":4})" << R"({"id":1,"version":3})" << true;
        QTest::newRow("equal version, other field") << R"({"id":1,"size":"M","version":3})" << R"({"id":1,"size":"L","version":3})" << true;
        // The sizes differ too, but with another id it is another row, and nothing is reported.
        QTest::newRow("other id") << R"({"id":1,"size":"M"})" << R"({"id":2,"size":"L"})" << false;
        // Loading converts 5.0 and, in the next row, "5" to the int of the column before anything
        // is compared.
        QTest::newRow("int against double") << R"({"id":1,"item_id":5})" << R"({"id":1,"item_id":5.0})" << false;
        QTest::newRow("int against digit text") << R"({"id":1,"item_id":5})" << R"({"id":1,"item_id":"5"})" << false;
        QTest::newRow("null against value") << R"({"id":1,"item_id":null})" << R"({"id":1,"item_id":5})" << true;
        QTest::newRow("value against null") << R"({"id":1,"item_id":5})" << R"({"id":1,"item_id":null})" << true;
        // Only fields that this record already has are compared. A column that just the other side
        // carries is no difference.
        QTest::newRow("field only there") << R"({"id":1})" << R"({"id":1,"size":"L"})" << false;
        // Both sides have "serial" with different values, but it is not a column and is left out.
        QTest::newRow("non-column field") << R"({"id":1,"serial":"a"})" << R"({"id":1,"serial":"b"})" << false;
    }
    void checkUpdate()
    {
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(bool, differs);
        Record a;
        a.table = QStringLiteral("item_stock");
        a.loadJsonObject(QJsonDocument::fromJson(mine.toUtf8()).object());
        Record b;
        b.table = a.table;
        b.loadJsonObject(QJsonDocument::fromJson(theirs.toUtf8()).object());
        // The call is not symmetric: the first record's fields decide what is compared, so
        // swapping the two could change the result.
        QCOMPARE(a.checkUpdate(&b), differs);
    }

    void checkUpdateSeesIncomingJsonOverStoredRow()
    {
        // The stored row as the database gives it (integers), the incoming one from JSON.
        Record local = stored(QStringLiteral("item_stock"), {{"id", "1"}, {"item_id", "5"}});
        Record incoming;
        incoming.table = local.table;
        incoming.loadJsonObject(QJsonDocument::fromJson(R"({"id":1,"item_id":5})").object());
        // The local id and item_id are text here, and "5" must count as equal to the int 5 that
        // loading made of the JSON number.
        QVERIFY(!local.checkUpdate(&incoming));
        Record otherTable = incoming;
        otherTable.table = QStringLiteral("item");
        QVERIFY(!local.checkUpdate(&otherTable));
    }

    void updateFromCopiesStoredAndPendingValues()
    {
        Record incoming = stored(QStringLiteral("item_stock"), {{"id", "1"}, {"size", "S"}, {"color", "red"}});
        incoming.insert(QStringLiteral("size"), QStringLiteral("M"));
        Record local = stored(QStringLiteral("item_stock"), {{"id", "1"}, {"batch", "b1"}, {"color", "blue"}});
        local.insert(QStringLiteral("color"), QStringLiteral("green"));
        local.insert(QStringLiteral("batch"), QStringLiteral("b2"));
        local.setSaveState(Record::Changed);

        // The two layers are copied separately. Size gets stored "S" and pending "M". Color gets
        // stored "red" but keeps its own pending "green", since the other record has no pending
        // color. Batch is not in the other record and stays untouched.
        local.updateFrom(&incoming);
        QCOMPARE(local.saveState(), Record::Changed);
        QCOMPARE(local.value("size"), QVariant(QStringLiteral("M")));
        QCOMPARE(local.value("color"), QVariant(QStringLiteral("green")));
        QCOMPARE(local.value("batch"), QVariant(QStringLiteral("b2")));
        // Reverting uncovers the stored layer: "S" and "red" came from the other record, while
        // "b1" was there before.
        local.revert();
        QCOMPARE(local.value("size"), QVariant(QStringLiteral("S")));
        QCOMPARE(local.value("color"), QVariant(QStringLiteral("red")));
        QCOMPARE(local.value("batch"), QVariant(QStringLiteral("b1")));
    }

    void addMissingFieldsAddsOnlyWhatIsLacking()
    {
        Record full = stored(QStringLiteral("item_stock"), {{"id", "1"}, {"size", "S"}, {"color", "red"}});
        Record part = stored(QStringLiteral("item_stock"), {{"id", "1"}, {"size", "M"}});
        part.addMissingFields(&full);
        // A field that exists on both sides keeps its own value, so "M" is not replaced by "S".
        QCOMPARE(part.value("size"), QVariant(QStringLiteral("M")));
        QCOMPARE(part.value("color"), QVariant(QStringLiteral("red")));
        // Adding "color" adds a new key, and that moves a Saved record to Changed.
        QCOMPARE(part.saveState(), Record::Changed);
    }

    void jsonProperty_data()
    {
        QTest::addColumn<QVariant>("property");
        QTest::addColumn<QVariant>("colour");
        QTest::addColumn<bool>("warned");
        QTest::newRow("object") << QVariant("{\"boja\":\"#ff0000\",\"n\":2}") << QVariant("#ff0000") << false;
        QTest::newRow("object without key") << QVariant(R"({"n":2})") << QVariant("def") << false;
        // An array is valid JSON but has no keys to look up, so the default is returned without a
        // warning.
        QTest::newRow("array") << QVariant("[\"#ff0000\"]") << QVariant("def") << false;
        // Only text that cannot be parsed is logged. Empty and null properties below count as not
        // set and give the default quietly.
        QTest::newRow("not json") << QVariant("boja=crvena") << QVariant("def") << true;
        QTest::newRow("empty") << QVariant("") << QVariant("def") << false;
        QTest::newRow("null") << QVariant() << QVariant("def") << false;
    }
    void jsonProperty()
    {
        QFETCH(QVariant, property);
        QFETCH(QVariant, colour);
        QFETCH(bool, warned);
        Record subject;
        subject.table = QStringLiteral("subject");
        subject.insert(QStringLiteral("property"), property);
        LogCapture log;
        log.setQuiet(true);
        QCOMPARE(subject.jsonProperty(QStringLiteral("boja"), QStringLiteral("def")).toString(), colour.toString());
        // The warning carries the table name in quotes, and the text is matched as it stands, so
        // rewording the message breaks this check.
        QCOMPARE(log.contains(QtWarningMsg, QStringLiteral("\"subject\" property yije JSON")), warned);
    }

    void jsonPropertyParsesOnce()
    {
        Record subject;
        subject.insert(QStringLiteral("property"), R"({"boja":"plava"})");
        QCOMPARE(subject.jsonProperty(QStringLiteral("boja")).toString(), QStringLiteral("plava"));
        subject.insert(QStringLiteral("property"), R"({"boja":"zelena"})");
        // The first parsed object is kept, and writing the column afterwards does not refresh it.
        // Code that changes "property" goes on reading the old colour from the same record.
        QCOMPARE(subject.jsonProperty(QStringLiteral("boja")).toString(), QStringLiteral("plava"));

        Record late;
        late.insert(QStringLiteral("property"), QStringLiteral("[]"));
        // An empty array leaves nothing to keep, so the column is parsed again on the next call
        // and the object written below is found.
        QVERIFY(!late.jsonProperty(QStringLiteral("boja")).isValid());
        late.insert(QStringLiteral("property"), R"({"boja":"zelena"})");
        QCOMPARE(late.jsonProperty(QStringLiteral("boja")).toString(), QStringLiteral("zelena"));
    }

    // A row as each driver returns it: NULL becomes null, a date-time carries its offset,
    // and loading the JSON back into the same record changes nothing.
    void rowFromTheDatabaseRoundTrips_data() { TestDatabase::addDriverRows(); }
    void rowFromTheDatabaseRoundTrips()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(on.exec(QStringLiteral("CREATE TABLE lot (id INTEGER PRIMARY KEY, item_id INTEGER, size VARCHAR(10), "
                                       "quantity DOUBLE, expires DATETIME)")));
        Record row;
        row.table = QStringLiteral("lot");
        // The item_id and size columns are not set, so they are stored as NULL and must come back
        // as null members rather than 0 or an empty text.
        row.insert(QStringLiteral("id"), 1);
        row.insert(QStringLiteral("quantity"), 2.5);
        // A local time without an explicit offset. The zone set in initTestCase() gives it +01:00
        // in January, which the expected JSON below contains.
        row.insert(QStringLiteral("expires"), QDateTime(QDate(2025, 1, 31), QTime(8, 30)));
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(row.dbSave());

        Record read;
        read.table = QStringLiteral("lot");
        read.dbSelect(1);
        QCOMPARE(read.saveState(), Record::Saved);
        QCOMPARE(read.toJson(QJsonDocument::Compact),
                 QByteArray(R"({"expires":"2025-01-31T08:30:00+01:00","id":1,"item_id":null,"quantity":2.5,"size":null})"));
        // The trip through JSON turns the date-time into text and the id into a plain number.
        // Loading must bring both back to the column types, or they would differ from the stored
        // values and be left pending.
        read.loadJsonObject(read.toJsonObject());
        QVERIFY2(!read.isModified(), read.toJson(QJsonDocument::Compact).constData());
    }
};

QTEST_GUILESS_MAIN(TestRecordJson)
#include "tst_recordjson.moc"
