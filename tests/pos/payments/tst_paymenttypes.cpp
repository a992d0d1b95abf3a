// The ways of paying and the payment terminals, on the program's schema under both drivers.
#include "core/activemask.h"
#include "logcapture.h"
#include "pos/payments/paymentterminalmodel.h"
#include "pos/payments/paymenttypemodel.h"
#include "shippeddatabase.h"
#include "synctables.h"

#include <QIcon>
#include <QJsonDocument>
#include <QtTest>

#include <type_traits>

namespace {
QJsonArray rows(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// The installation's ways of paying (1 Gotovina giving change, 2 Kartica, 3 Virman for a
// customer), and the ones this test adds to it: a withdrawn one, two of other active
// masks, one without a fiscal type, one of an unknown fiscal type and an account transfer.
// The installation's Virman is made to take a due date and to stand alone.
bool fillTypes()
{
    return ShippedDatabase::prepare(QStringLiteral("pos"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment_type (id, name, active, fiscal_id, `change`, client, due_date, sole, remote_id) VALUES "
            "(4, 'Stara', 0, 0, 0, 0, 0, 0, 4), (5, 'Cetiri', 4, 2, 0, 0, 0, 0, 5), (6, 'Osam', 8, 5, 0, 0, 0, 0, 6), "
            "(7, 'Bez vrste', 1, NULL, 0, 0, NULL, 0, 7), (9, 'Nepoznata', 1, 9, 0, 0, 0, 0, 9), "
            "(10, 'Prenos', 1, 4, 0, 1, 0, 0, 10)"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET due_date = 1, sole = 1 WHERE id = 3"));
}

// Payment terminals are no part of an installation: the test's own.
bool fillTerminals()
{
    return BazaTestDatabase::exec(QStringLiteral(
        "INSERT INTO payment_terminal (id, subject_id, name, version, deleted) VALUES "
        "(1, 12, ' Banka A ', 3, 0), (2, NULL, 'Stari POS', NULL, 1)"));
}

QList<int> ids(const QMap<int, Record *> &map)
{
    return map.keys();
}
} // namespace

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
        ActiveMask::text = QStringLiteral("3");
        PaymentTypeModel model;
        model.load();
        QCOMPARE(ids(model.map), QList<int>({ 1, 2, 3, 7, 9, 10 }));
        ActiveMask::text = QStringLiteral("12");
        PaymentTypeModel other;
        other.load();
        ActiveMask::text = QStringLiteral("3");
        QCOMPARE(ids(other.map), QList<int>({ 5, 6 }));

        auto *cash = static_cast<PaymentType *>(model.map.value(1));
        auto *card = static_cast<PaymentType *>(model.map.value(2));
        auto *transfer = static_cast<PaymentType *>(model.map.value(3));
        auto *untyped = static_cast<PaymentType *>(model.map.value(7));
        QVERIFY(cash->change() && !cash->customer() && !cash->sole());
        QVERIFY(transfer->customer() && transfer->dueDate() && transfer->sole());
        QVERIFY(!card->dueDate() && !card->change());
        QVERIFY(!untyped->dueDate()); // NULL reads as not set
        QCOMPARE(card->remoteId(), 0); // NULL
        QCOMPARE(untyped->remoteId(), 7);
        QCOMPARE(transfer->efiType(), QStringLiteral("ACCOUNT"));
        QCOMPARE(card->efiType(), QStringLiteral("CARD"));
    }

    void aTypeWithoutFiscalTypeIsCash_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("fiscal");
        QTest::addColumn<QString>("efi");
        QTest::addColumn<QString>("icon");
        QTest::newRow("NULL") << 7 << 0 << "BANKNOTE" << ":/RES/Money.png";
        QTest::newRow("unknown 9") << 9 << 9 << "" << ":/RES/Money.png";
        QTest::newRow("card") << 2 << 3 << "CARD" << ":/RES/Visa.png";
        QTest::newRow("cheque") << 3 << 2 << "ACCOUNT" << ":/RES/Cheque.png";
        QTest::newRow("transfer") << 10 << 4 << "ACCOUNT" << ":/RES/Stamp.png";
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
        const int row = model.rows.indexOf(type);
        const QIcon expected(icon);
        for (int column = 0; column < 3; ++column) {
            const QIcon shown = model.data(model.index(row, column), Qt::DecorationRole).value<QIcon>();
            QCOMPARE(shown.pixmap(16).toImage(), expected.pixmap(16).toImage());
        }
        QCOMPARE(model.data(model.index(row, 1)), QVariant(type->value("name")));
        QCOMPARE(model.data(model.index(row, 2)).toInt(), fiscal == 9 ? 9 : fiscal);
        QVERIFY(!model.data(model.index(row, 1), Qt::EditRole).isValid());
        QVERIFY(!model.data(model.index(row, 3)).isValid());
    }

    void defaultPayment()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET id = 8 WHERE id = 1")));
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel model;
        model.load();
        // Two cash types (7 with no fiscal type, 8): the lower id.
        QCOMPARE(model.defaultPayment(PaymentType::CASH)->id(), 7);
        QCOMPARE(model.defaultPayment(PaymentType::CARD)->id(), 2);
        QCOMPARE(log.count(QtCriticalMsg, QString()), 0);
        QCOMPARE(model.defaultPayment(PaymentType::VOUCHER)->id(), 7);
        QVERIFY(log.contains(QtCriticalMsg, "\"PaymentTypeModel\" Nije pronadjeno podrazumjevano placanje za  5 "
                                            "Postavljam podrazumjevano na CASH"));

        PaymentTypeModel empty;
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
        model.update(rows(R"([{"id":12,"name":"Prvi","active":4},{"id":12,"name":"Cek","active":4,"fiscal_id":2},
                              {"id":11,"name":"Nova","active":0,"fiscal_id":1}])"),
                     false);
        QCOMPARE(model.errorCount, 0);
        QCOMPARE(model.map.value(12)->value("name"), QVariant(QStringLiteral("Cek")));
        QVERIFY(model.map.contains(11));
        QVERIFY(model.map.contains(1)); // kept without replace
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT name FROM payment_type WHERE id = 11")),
                 QList<QVariantList>({ { QStringLiteral("Nova") } }));
    }

    void instanceLoadsOnce()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(fillTypes());
        QVERIFY(fillTerminals());
        LogCapture log;
        log.setQuiet(true);
        PaymentTypeModel *types = PaymentTypeModel::instance();
        PaymentTerminalModel *terminals = PaymentTerminalModel::instance();
        QCOMPARE(types->rowCount(), 6);
        QCOMPARE(terminals->rowCount(), 2);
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
        QCOMPARE(model.map.value(1)->name(), QStringLiteral("Banka A"));
        QCOMPARE(model.data(model.index(0, 2)).toInt(), 12);
        QVERIFY(model.data(model.index(1, 2)).isNull());
        QCOMPARE(model.data(model.index(1, 4)).toInt(), 0);
        QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());

        model.update(rows(R"([{"id":1,"subject_id":12,"name":"Banka A","version":4,"deleted":0},
                              {"id":3,"name":"Novi","deleted":0}])"),
                     false);
        QCOMPARE(model.map.keys(), QList<int>({ 1, 2, 3 }));
        model.update(rows(R"([{"id":3,"name":"Novi","deleted":0}])"), true);
        QCOMPARE(model.map.keys(), QList<int>({ 3 }));
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT id FROM payment_terminal")).size(), 1);

        PaymentTerminal a;
        PaymentTerminal b;
        a.setId(1);
        b.setId(1);
        a.insert(QStringLiteral("name"), QStringLiteral("A"));
        b.insert(QStringLiteral("name"), QStringLiteral("A"));
        QVERIFY(!(a > b));
        b.setVersion(2);
        QVERIFY(a > b);
        b.setId(2);
        QVERIFY(!(a > b));
    }
};

QTEST_MAIN(TestPaymentTypes)
#include "tst_paymenttypes.moc"
