// The ways of paying and the payment terminals, on the program's schema under both drivers.
#include "core/activemask.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QIcon>
#include <QJsonDocument>
#include <QtTest>

#include <type_traits>

namespace {
// Text that does not parse, or whose top level is not an array, gives an empty array and no error.
// A slip in a test's JSON therefore shows up as missing rows.
QJsonArray rows(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// The installation's ways of paying (1 Gotovina giving change, 2 Virman for a customer with
// a due date, 3 Kartica, 4 and 5 their instalment forms, 6 Vaučer booked as a cheque), and
// the ones this test adds to it: a withdrawn one, two of other active masks, one without a
// fiscal type or server id and one of an unknown fiscal type. The installation's Virman is
// made to stand alone again (the updater takes that from every type).
bool fillTypes()
{
    // The column name `change` is quoted because it is a reserved word in MySQL; SQLite accepts
    // the backticks too. The last update needs row 2, which the prepared schema brings.
    return ShippedDatabase::prepare(QStringLiteral("pos"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment_type (id, name, active, fiscal_id, `change`, client, due_date, sole, remote_id) VALUES "
            "(7, 'Stara', 0, 0, 0, 0, 0, 0, 7), (8, 'Cetiri', 4, 2, 0, 0, 0, 0, 8), (9, 'Osam', 8, 5, 0, 0, 0, 0, 9), "
            "(10, 'Bez vrste', 1, NULL, 0, 0, NULL, 0, NULL), (11, 'Nepoznata', 1, 9, 0, 0, 0, 0, 11)"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET sole = 1 WHERE id = 2"));
}

// The installation's terminal made a bank's, with blanks around its name, and a withdrawn
// one beside it.
bool fillTerminals()
{
    // This does not prepare the schema itself. It must run after fillTypes() or
    // ShippedDatabase::prepare(), as it changes the terminal with id 1 that the installation
    // already has.
    return BazaTestDatabase::exec(QStringLiteral(
               "UPDATE payment_terminal SET subject_id = 12, name = ' Banka A ', version = 3 WHERE id = 1"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment_terminal (id, subject_id, name, version, deleted) VALUES (2, NULL, 'Stari POS', NULL, 1)"));
}

// QMap returns its keys in ascending order, so the expected lists do not depend on the order in
// which the rows were loaded.
QList<int> ids(const QMap<int, Record *> &map)
{
    return map.keys();
}
} // namespace

// The tests open a database of their own and, except for instanceLoadsOnce(), work on local
// models. That one test uses the shared instances, and its counts and log messages hold because
// nothing before it in this program has called instance().
class TestPaymentTypes : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void loadsTheTypesOfTheActiveMask_data() { TestDatabase::addDriverRows(); }
    void loadsTheTypesOfTheActiveMask()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        LogCapture log;
        log.setQuiet(true);
        // The mask is a number in text form whose bits are matched against a type's active value.
        // 3 is 1 + 2, so active 1 passes while 4 and 8 do not; 12 is 4 + 8 and takes just types 8
        // and 9. Type 7 has active 0 and matches neither.
        ActiveMask::text = QStringLiteral("3");
        PaymentTypeModel model;
        model.load();
        QCOMPARE(ids(model.map), QList<int>({ 1, 2, 3, 4, 5, 6, 10, 11 }));
        ActiveMask::text = QStringLiteral("12");
        PaymentTypeModel other;
        other.load();
        // The mask is shared by the whole program, so it goes back to 3 for the tests that load
        // after this one.
        ActiveMask::text = QStringLiteral("3");
        QCOMPARE(ids(other.map), QList<int>({ 8, 9 }));

        auto *cash = static_cast<PaymentType *>(model.map.value(1));
        auto *transfer = static_cast<PaymentType *>(model.map.value(2));
        auto *card = static_cast<PaymentType *>(model.map.value(3));
        auto *untyped = static_cast<PaymentType *>(model.map.value(10));
        QVERIFY(cash->change() && !cash->customer() && !cash->sole());
        QVERIFY(transfer->customer() && transfer->dueDate() && transfer->sole());
        QVERIFY(!card->dueDate() && !card->change() && !card->customer());
        QVERIFY(card->value(QStringLiteral("terminal")).toBool() && card->value(QStringLiteral("reference")).toBool());
        QVERIFY(!untyped->dueDate()); // NULL reads as not set
        QCOMPARE(card->remoteId(), 3);
        // toInt() on a NULL gives 0, so a type without a server id reads as 0 and not as an error.
        QCOMPARE(untyped->remoteId(), 0); // NULL
        QCOMPARE(transfer->efiType(), QStringLiteral("ACCOUNT"));
        QCOMPARE(card->efiType(), QStringLiteral("CARD"));
    }

    void aTypeWithoutFiscalTypeIsCash_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("fiscal");
        QTest::addColumn<QString>("efi");
        QTest::addColumn<QString>("icon");
        QTest::newRow("NULL") << 10 << 0 << "BANKNOTE" << ":/RES/Money.png";
        // An unknown number is kept as it is stored. Type 11 still reads 9 and has no EFI type,
        // but it gets the same icon as cash.
        QTest::newRow("unknown 9") << 11 << 9 << "" << ":/RES/Money.png";
        QTest::newRow("card") << 3 << 3 << "CARD" << ":/RES/Visa.png";
        // The icon follows the stored fiscal type and not the name: this voucher has 2 and shows
        // the cheque.
        QTest::newRow("voucher booked as a cheque") << 6 << 2 << "ACCOUNT" << ":/RES/Cheque.png";
        QTest::newRow("transfer") << 2 << 4 << "ACCOUNT" << ":/RES/Stamp.png";
    }
    void aTypeWithoutFiscalTypeIsCash()
    {
        QFETCH(int, id);
        QFETCH(int, fiscal);
        QFETCH(QString, efi);
        QFETCH(QString, icon);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel model;
        model.load();
        auto *type = static_cast<PaymentType *>(model.map.value(id));
        QVERIFY(type);
        // Every stored number must be a value of the type, 9 and -1 included.
        QVERIFY((std::is_same<std::underlying_type_t<PaymentType::FiscalType>, int>::value));
        QCOMPARE(int(type->fiscalId()), fiscal);
        QCOMPARE(type->efiType(), efi);
        // A type's row is its place in the list of rows, which is not its id, so the row is looked
        // up from the object.
        const int row = model.rows.indexOf(type);
        const QIcon expected(icon);
        // The icon is the same in the three columns. Drawing both at one size makes them
        // comparable, since QIcon has no equality operator.
        for (int column = 0; column < 3; ++column) {
            const QIcon shown = model.data(model.index(row, column), Qt::DecorationRole).value<QIcon>();
            QCOMPARE(shown.pixmap(16).toImage(), expected.pixmap(16).toImage());
        }
        QCOMPARE(model.data(model.index(row, 1)), QVariant(type->value("name")));
        QCOMPARE(model.data(model.index(row, 2)).toInt(), fiscal == 9 ? 9 : fiscal);
        QVERIFY(!model.data(model.index(row, 1), Qt::EditRole).isValid());
        // Column 3 lies past the last one, and its index gives no value.
        QVERIFY(!model.data(model.index(row, 3)).isValid());
    }

    void defaultPayment()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        // Moving the installation's cash type from 1 to 12 puts it behind type 10, which counts as
        // cash because its fiscal type is NULL. The lower id is then the one without a fiscal
        // type.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET id = 12 WHERE id = 1")));
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel model;
        model.load();
        // Two cash types (10 with no fiscal type, 12): the lower id.
        QCOMPARE(model.defaultPayment(PaymentType::CASH)->id(), 10);
        // Two card types (3, and 5 paid off in instalments): the lower id.
        QCOMPARE(model.defaultPayment(PaymentType::CARD)->id(), 3);
        // This has to come before the voucher is asked for, because that call logs a critical
        // message of its own. Up to here both defaults were found without the fallback.
        QCOMPARE(log.count(QtCriticalMsg, QString()), 0);
        // The voucher type of the other mask (9) is not loaded.
        QCOMPARE(model.defaultPayment(PaymentType::VOUCHER)->id(), 10);
        QVERIFY(log.contains(QtCriticalMsg, "\"PaymentTypeModel\" Nije pronadjeno podrazumjevano placanje za  5 "
                                            "Postavljam podrazumjevano na CASH"));

        PaymentTypeModel empty;
        // With no cash type either, the fallback has nothing to return and the result is null, so
        // a caller must check it before use.
        QVERIFY(!empty.defaultPayment(PaymentType::CASH));
        QVERIFY(!empty.data(empty.index(0, 0)).isValid());
    }

    void serverRowsAreMerged_data() { TestDatabase::addDriverRows(); }
    void serverRowsAreMerged()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel model;
        model.load();
        // The same id twice keeps the later object; an inactive type is merged anyway.
        model.update(rows(R"([{"id":21,"name":"Prvi","active":4},{"id":21,"name":"Cek","active":4,"fiscal_id":2},
                              {"id":20,"name":"Nova","active":0,"fiscal_id":1}])"),
                     false);
        QCOMPARE(model.errorCount, 0);
        // Merging does not apply the mask. Type 21 has active 4 and type 20 has active 0, so
        // load() would take neither under mask 3, yet both are in the map. Of the two objects with
        // id 21 the later one, "Cek", stays.
        QCOMPARE(model.map.value(21)->value("name"), QVariant(QStringLiteral("Cek")));
        QVERIFY(model.map.contains(20));
        QVERIFY(model.map.contains(1)); // kept without replace
        // The merge writes to the table too, not just to the model in memory.
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT name FROM payment_type WHERE id = 20")),
                 QList<QVariantList>({ { QStringLiteral("Nova") } }));
    }

    void instanceLoadsOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        QVERIFY(fillTerminals());
        // The capture starts before the first instance() calls, because the messages checked at
        // the end are written while they load.
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel *types = PaymentTypeModel::instance();
        PaymentTerminalModel *terminals = PaymentTerminalModel::instance();
        // Of the eleven types the mask 3 lets through 1 to 6, 10 and 11, which makes 8.
        QCOMPARE(types->rowCount(), 8);
        QCOMPARE(terminals->rowCount(), 2);
        // With the table emptied, a second load would give no rows. The same pointer and the count
        // of 2 show that instance() did not read again.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DELETE FROM payment_terminal")));
        QCOMPARE(PaymentTerminalModel::instance(), terminals);
        QCOMPARE(terminals->rowCount(), 2);
        QVERIFY(log.contains(QtDebugMsg, "\"PaymentTypeModel\" Učitavanje vrsta placanja..."));
        QVERIFY(log.contains(QtDebugMsg, "\"PaymentTerminalModel\" Učitavanje platnih terminala..."));
    }

    void terminals_data() { TestDatabase::addDriverRows(); }
    void terminals()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(ShippedDatabase::prepare(QStringLiteral("pos")));
        QVERIFY(fillTerminals());
        LogCapture log;
        log.setQuiet(true);
        PaymentTerminalModel model;
        model.load();
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.rowCount(), 2);
        // A withdrawn terminal stays, for the payments made through it.
        QCOMPARE(model.data(model.index(1, 3)).toInt(), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral(" Banka A "));
        // name() trims the blanks, while column 1 above shows the stored text with them.
        QCOMPARE(model.map.value(1)->name(), QStringLiteral("Banka A"));
        QCOMPARE(model.data(model.index(0, 2)).toInt(), 12);
        // A missing subject stays NULL in the cell, so it can be told from a subject number. The
        // missing version is read through toInt() and comes out as 0.
        QVERIFY(model.data(model.index(1, 2)).isNull());
        QCOMPARE(model.data(model.index(1, 4)).toInt(), 0);
        QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());

        model.update(rows(R"([{"id":1,"subject_id":12,"name":"Banka A","version":4,"deleted":0},
                              {"id":3,"name":"Novi","deleted":0}])"),
                     false);
        // Without replace, terminal 2 stays although the server did not send it; 1 is updated and
        // 3 added.
        QCOMPARE(model.map.keys(), QList<int>({ 1, 2, 3 }));
        model.update(rows(R"([{"id":3,"name":"Novi","deleted":0}])"), true);
        // With replace, what the server did not send goes. Terminals 1 and 2 leave the map and
        // also the table, where one row is left.
        QCOMPARE(model.map.keys(), QList<int>({ 3 }));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM payment_terminal")).size(), 1);

        PaymentTerminal a;
        PaymentTerminal b;
        a.setId(1);
        b.setId(1);
        a.insert(QStringLiteral("name"), QStringLiteral("A"));
        b.insert(QStringLiteral("name"), QStringLiteral("A"));
        // The operator does not order by size. For equal ids it is false while neither side has a
        // version, and turns true when b gets version 2 and a still has none. Once the ids differ
        // it is false again.
        QVERIFY(!(a > b));
        b.setVersion(2);
        QVERIFY(a > b);
        b.setId(2);
        QVERIFY(!(a > b));
    }
};

QTEST_MAIN(TestPaymentTypes)
#include "tst_paymenttypes.moc"
