// The reference lists behind addresses and contacts (cities, countries) and the delivery
// types with their server merge, on the program's own tables.
#include "addressesfixture.h"
#include "logcapture.h"
#include "trade/partners/address.h"

#include <QIcon>
#include <QJsonDocument>
#include <QtTest>

namespace {
// Text that does not parse, or is no array, comes out as an empty array, so a typing slip in a
// test's JSON looks like a reply without elements.
QJsonArray json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).array();
}

QList<QVariantList> deliveryRows()
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT id, name, version FROM delivery_type ORDER BY id"));
}

// Reads one column from top to bottom through the model's own index and display role, as a view
// would. The values keep the row order, so comparing the list checks the sorting as well.
template <class Model>
QVariantList column(Model *model, int column)
{
    QVariantList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data();
    return values;
}

// Covers two cases in one: a cell without decoration turns into a null icon, and an icon with no
// usable image gives a null pixmap as well.
bool drawsSomething(const QVariant &decoration)
{
    return !qvariant_cast<QIcon>(decoration).pixmap(16, 16).isNull();
}

// Reaches rows the model does not have, as a view holding an old index would.
class StaleCities : public CityModel
{
public:
    using CityModel::createIndex;
};
} // namespace

// Tests go through `instance()` when the shared, load-once behaviour matters, and make a model of
// their own with `load()` when they need to load at a chosen moment. The fixture drops the shared
// models around each test, so the first `instance()` always reads that test's tables.
class TestAddressModels : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void citiesAndCountriesLoadOnceInIdOrder_data() { TestDatabase::addDriverRows(); }
    void citiesAndCountriesLoadOnceInIdOrder()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        QVERIFY(AddressesFixture::seedPlaces());
        // A city of a country the list lacks is listed all the same.
        QVERIFY(AddressesFixture::exec(QStringLiteral("INSERT INTO city (id, country_id, name) VALUES (30, 9, 'Niš')")));
        // Must exist before the first `instance()`, because the load and its messages happen
        // inside that call.
        LogCapture log;

        CityModel *cities = CityModel::instance();
        QCOMPARE(cities->columnCount(), 2);
        // The rows went in as 18, 2, 1, 30, so this order can only come from sorting by id.
        QCOMPARE(column(cities, 0), (QVariantList { 1, 2, 18, 30 }));
        QCOMPARE(column(cities, 1), (QVariantList { "Andrijevica", "Bar", "Podgorica", "Niš" }));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"\" Učitavanje gradova...")));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Model Reset, oldSize/newsize 0 4")));
        // The lowest id is 1, yet the value stays 0: it moves only for ids below zero, as the test
        // with city -4 shows.
        QCOMPARE(cities->minId, 0);

        CountryModel *countries = CountryModel::instance();
        QCOMPARE(countries->columnCount(), 4);
        QCOMPARE(countries->index(0, 1).data(), QVariant("Crna Gora"));
        QCOMPARE(countries->index(0, 2).data(), QVariant("ME"));
        QCOMPARE(countries->index(0, 3).data(), QVariant("MNE"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"\" Učitavanje drzava...")));

        // Never reloaded: a change of the table shows at the next start.
        QVERIFY(AddressesFixture::exec(QStringLiteral("DELETE FROM city")));
        QCOMPARE(CityModel::instance(), cities);
        QCOMPARE(cities->rowCount(), 4);
        // The server sends no such lists: a merge entry that takes anything changes nothing.
        QSignalSpy reset(cities, &QAbstractItemModel::modelReset);
        // The `true` marks a complete reply, which makes the delivery types replace their whole
        // table. Here even that must not rename city 1, and the empty array must not clear the
        // countries.
        cities->update(json(R"([{"id":1,"name":"X"}])"), true);
        countries->update(QJsonArray(), true);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(cities->index(0, 1).data(), QVariant("Andrijevica"));
        QCOMPARE(countries->rowCount(), 1);
    }

    void decorationAndOtherCells()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::seedPlaces());
        QVERIFY(AddressesFixture::exec(QStringLiteral("INSERT INTO country (id, name, iso_alpha_2, iso_alpha_3) VALUES "
                                                      "(2, 'Srbija', 'RS', 'SRB'), (3, 'Crna Gora 2', 'me', 'MNX')")));
        // Separate models loaded by hand, since the test needs the subclass that opens up
        // `createIndex`.
        StaleCities cities;
        cities.load();
        CountryModel countries;
        countries.load();

        // The icon sits on every column, so a combo box on the name shows it too.
        for (int column : { 0, 1 })
            QVERIFY(drawsSomething(cities.index(1, column).data(Qt::DecorationRole)));
        QVERIFY(drawsSomething(countries.index(0, 3).data(Qt::DecorationRole)));
        // Row 2 holds the code in lower case, 'me', and still gets its flag, so the lookup does
        // not depend on case.
        QVERIFY(drawsSomething(countries.index(2, 1).data(Qt::DecorationRole)));
        // No flag for a code the resources lack; the row is listed all the same.
        QVERIFY(!drawsSomething(countries.index(1, 1).data(Qt::DecorationRole)));
        QCOMPARE(countries.index(1, 1).data(), QVariant("Srbija"));

        QVERIFY(!cities.index(0, 1).data(Qt::ToolTipRole).isValid());
        QVERIFY(!cities.index(0, 2).isValid());
        QVERIFY(!cities.data(QModelIndex(), Qt::DisplayRole).isValid());
        LogCapture log;
        // `index()` would refuse row 3 of a three-city list, so the index is made directly. The
        // model has to check the row itself and answer with an invalid value.
        QVERIFY(!cities.data(cities.createIndex(3, 1), Qt::DisplayRole).isValid());
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("invalid list index  3")));
    }

    void emptyFailedAndNegative()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        LogCapture log;
        // An empty table is no error: the model still resets, from 0 rows to 0, and `instance()`
        // returns a usable model.
        QCOMPARE(CityModel::instance()->rowCount(), 0);
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Model Reset, oldSize/newsize 0 0")));

        QVERIFY(AddressesFixture::exec(QStringLiteral("INSERT INTO city (id, country_id, name) VALUES "
                                                      "(-4, 1, 'Probni'), (5, 1, 'Kotor')")));
        // The shared model has already loaded the empty table and will not read it again, so the
        // new rows need another model.
        CityModel cities;
        cities.load();
        QCOMPARE(cities.minId, -4);
        QCOMPARE(cities.at(0)->id(), -4);

        log.setQuiet(true);
        QVERIFY(AddressesFixture::exec(QStringLiteral("DROP TABLE country")));
        QVERIFY(AddressesFixture::exec(QStringLiteral("DROP TABLE city")));
        cities.load();
        // A failed load keeps the two rows it had instead of emptying the list.
        QCOMPARE(cities.rowCount(), 2);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja gradova iz baze")));
        // This is the first use of the shared country model, after its table is gone: the caller
        // gets an empty model, not null.
        QCOMPARE(CountryModel::instance()->rowCount(), 0);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Greska ucitavanja drzava iz baze")));
    }

    void deliveryTypesInIdOrder()
    {
        KELVORA_ADDRESSES_DATABASE(TestDatabase::SQLite);
        QVERIFY(AddressesFixture::exec(QStringLiteral("INSERT INTO delivery_type (id, name, version) VALUES "
                                                      "(7, ' Kurir ', 3), (2, 'Pošta', NULL)")));
        LogCapture log;
        DeliveryTypeModel *types = DeliveryTypeModel::instance();
        QCOMPARE(types->objectName(), QStringLiteral("DeliveryTypeModel"));
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DeliveryTypeModel\" Učitavanje nacina isporuke...")));
        QCOMPARE(types->columnCount(), 3);
        QCOMPARE(column(types, 0), (QVariantList { 2, 7 }));
        // The name as stored, untrimmed; a NULL version reads as 0.
        QCOMPARE(column(types, 1), (QVariantList { "Pošta", " Kurir " }));
        QCOMPARE(column(types, 2), (QVariantList { 0, 3 }));
        // The icon shows on the version column too, while the same cell has nothing to offer for
        // editing.
        QVERIFY(drawsSomething(types->index(1, 2).data(Qt::DecorationRole)));
        QVERIFY(!types->index(1, 2).data(Qt::EditRole).isValid());
        QVERIFY(!types->index(0, 3).isValid());

        QString text;
        // The temporary QDebug writes into `text` at the latest when it is destroyed at the end of
        // the statement, so the comparison has to be a separate one. The output trims the stored '
        // Kurir ' and leaves no space before the "!".
        QDebug(&text) << *types->at(1) << "!";
        QCOMPARE(text, QStringLiteral("Način isporuke: 7 - \"Kurir\"!"));

        log.setQuiet(true);
        QVERIFY(AddressesFixture::exec(QStringLiteral("DROP TABLE delivery_type")));
        types->load();
        QCOMPARE(types->rowCount(), 2);
        QVERIFY(log.contains(QtCriticalMsg,
                             QStringLiteral("\"DeliveryTypeModel\" Greska ucitavanja nacina isporuke iz baze")));
    }

    void deliveryTypesMergeServerRows_data() { TestDatabase::addDriverRows(); }
    // Starts from types 1 and 2, merges a partial reply and then a complete one. After each, the
    // table and the model have to agree.
    void deliveryTypesMergeServerRows()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_ADDRESSES_DATABASE(driver);
        QVERIFY(AddressesFixture::exec(QStringLiteral("INSERT INTO delivery_type (id, name, version) VALUES "
                                                      "(1, 'Lično', 1), (2, 'Pošta', 1)")));
        DeliveryTypeModel *types = DeliveryTypeModel::instance();
        LogCapture log;

        // Of two elements with the same id the later one counts.
        types->update(json(R"([{"id":2,"name":"prvi","version":1},{"id":2,"name":"Pošta ekspres","version":2},
                               {"id":5,"name":"Kurir","version":1}])"),
                      false);
        // The count is taken from the elements as sent, 3, although they name only two different
        // ids.
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"DeliveryTypeModel\" json update 3")));
        QCOMPARE(types->errorCount, 0);
        // Type 1 is missing from the reply but stays, because the `false` marks it as partial.
        QCOMPARE(deliveryRows(), (QList<QVariantList> { { 1, "Lično", 1 }, { 2, "Pošta ekspres", 2 }, { 5, "Kurir", 1 } }));
        QCOMPARE(column(types, 1), (QVariantList { "Lično", "Pošta ekspres", "Kurir" }));

        // A clone reply is the whole table.
        types->update(json(R"([{"id":5,"name":"Kurir","version":1}])"), true);
        // Now that the reply is complete, types 1 and 2 are deleted for being absent, while 5
        // stays as it was.
        QCOMPARE(deliveryRows(), (QList<QVariantList> { { 5, "Kurir", 1 } }));
        QCOMPARE(column(types, 0), (QVariantList { 5 }));
    }

    // The held type is id 1, 'Pošta', version 2. With the same id, `>` is true once version or
    // name differs, even if only in the case of a letter. With another id it is false whatever the
    // rest holds, so it is no ordering and must not be used for sorting.
    void deliveryTypeComparison_data()
    {
        QTest::addColumn<int>("otherId");
        QTest::addColumn<QString>("otherName");
        QTest::addColumn<int>("otherVersion");
        QTest::addColumn<bool>("greater");
        QTest::newRow("same") << 1 << "Pošta" << 2 << false;
        QTest::newRow("other version") << 1 << "Pošta" << 1 << true;
        QTest::newRow("other name") << 1 << "pošta" << 2 << true;
        QTest::newRow("other id") << 3 << "Kurir" << 9 << false;
    }
    void deliveryTypeComparison()
    {
        QFETCH(int, otherId);
        QFETCH(QString, otherName);
        QFETCH(int, otherVersion);
        QFETCH(bool, greater);
        DeliveryType held;
        held.insert(QStringLiteral("id"), 1);
        held.insert(QStringLiteral("name"), QStringLiteral("Pošta"));
        held.insert(QStringLiteral("version"), 2);
        DeliveryType other;
        other.insert(QStringLiteral("id"), otherId);
        other.insert(QStringLiteral("name"), otherName);
        other.insert(QStringLiteral("version"), otherVersion);
        QCOMPARE(held > other, greater);
    }

    // The address text is printed as a QVariant, type name and quotes included, unlike the plain
    // name of a delivery type. The "|" shows that no space follows.
    void addressDebugForm()
    {
        Address address;
        address.insert(QStringLiteral("id"), 4);
        address.insert(QStringLiteral("address"), QStringLiteral("Njegoševa 1"));
        QString text;
        QDebug(&text) << address << "|";
        QCOMPARE(text, QStringLiteral("Address: 4 - QVariant(QString, \"Njegoševa 1\")|"));
    }
};

// The icon checks draw pixmaps, which need the application object that this main creates before
// any test runs.
QTEST_MAIN(TestAddressModels)
#include "tst_addressmodels.moc"
