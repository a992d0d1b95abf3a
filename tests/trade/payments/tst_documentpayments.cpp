// The payments of a document: one payment's rules and the document's payments model, on the
// program's schema. The shared models of types, terminals and subjects load once per
// program, from the database the test case opens first.
#include "core/systemclock.h"
#include "logcapture.h"
#include "shippeddatabase.h"
#include "synctables.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QIcon>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {
// The installation's ways of paying (1 Gotovina, 2 Virman, 3 Kartica asking for its terminal
// and slip number, 4 Virman/Rate and 5 Kartica/Rate paid off in installments, 6 Vaučer) and
// its terminal (1), with what this test changes and adds on top: the server's id of the cash
// type, a guarantor that the deferred transfer takes, a second cash type without a server
// id and a withdrawn type. The guarantor is the test's own row.
bool fill()
{
    // The chain stops at the first statement that fails. The schema has to be prepared first,
    // because the updates change rows 1 and 4 that it brings and the inserts need its tables.
    return ShippedDatabase::prepare(QStringLiteral("pos"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET remote_id = 11 WHERE id = 1"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE payment_type SET guarantor = 1 WHERE id = 4"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment_type (id, name, active, fiscal_id, terminal, reference, guarantor, installment, "
            "remote_id) VALUES (7, 'Gotovina 2', 1, 0, 0, 0, 0, 0, NULL), (8, 'Ugasena', 0, 5, 0, 1, 0, 0, 18)"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO subject (id, name) VALUES (7, 'Jemac d.o.o.')"));
}

// Documents issued on 1 December 2026 at 10:00, written as the program writes the time.
bool documents(const QList<int> &ids)
{
    // No time zone is given, so this is 10:00 local time.
    const QDateTime issued(QDate(2026, 12, 1), QTime(10, 0));
    for (int id : ids) {
        QSqlQuery insert(BazaTestDatabase::connection());
        insert.prepare(QStringLiteral("INSERT INTO document (id, issue_date) VALUES (?, ?)"));
        insert.addBindValue(id);
        // SQLite gets the text that Record::isoDateTime() makes, while the other driver is given
        // the QDateTime itself to convert.
        insert.addBindValue(BazaTestDatabase::isSqlite() ? QVariant(Record::isoDateTime(issued)) : QVariant(issued));
        if (!insert.exec()) {
            qWarning() << "test document" << id << insert.lastError().text();
            return false;
        }
    }
    return true;
}

// Builds an unsaved payment with its type taken from the shared type model. An id that the model
// does not hold, such as the withdrawn 8, gives a null type, because QMap::value() returns null
// for a missing key. The object is on the heap, and the tests hand it to merge().
DocumentPayment *payment(int typeId, double price, double received)
{
    auto *p = new DocumentPayment;
    p->setPaymentType(static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(typeId)));
    p->setPrice(price);
    p->setReceived(received);
    return p;
}
} // namespace

// The shared models are filled once, in initTestCase(), and payment() reads its types from them in
// the later tests too, even where a test opens a database of its own. Both kinds of database
// therefore go through the same fill(), so that the type ids in the models match the stored rows.
class TestDocumentPayments : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built from *m_db and declared after it, so it is destroyed first. cleanupTestCase() keeps
    // the same order.
    std::unique_ptr<BazaTestDatabase> m_on;

private slots:
    // QtTest runs this before the first test. The database must be open and filled before the
    // first instance() call, since that call loads the rows which the whole run then uses.
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        QVERIFY(fill());
        LogCapture quiet;
        quiet.setQuiet(true);
        // The installation's six types and the added type 7 make 7. Type 8 has active 0 and is
        // left out.
        QCOMPARE(PaymentTypeModel::instance()->rowCount(), 7);
        QCOMPARE(PaymentTerminalModel::instance()->rowCount(), 1);
        QVERIFY(SubjectModel::instance()->map.contains(7));
    }
    void cleanupTestCase()
    {
        m_on.reset();
        m_db.reset();
        SyncTables::dropMysqlSchema();
    }

    void amountsAndChange()
    {
        DocumentPayment p;
        p.setReceived(100);
        p.setPrice(87.5);
        // Change is what was received less the price: 100 - 87.5 = 12.5. These values are exact in
        // binary.
        QCOMPARE(p.change(), 12.5);
        DocumentPayment unpaid;
        unpaid.setPrice(20);
        // Change is not cut off at zero. With nothing received it is 0 - 20 = -20, the amount
        // still owed.
        QCOMPARE(unpaid.change(), -20.0);
        QCOMPARE(QString::number(unpaid.id()), QStringLiteral("0"));
        LogCapture log;
        qDebug() << unpaid;
        QVERIFY(log.contains(QtDebugMsg, "Placanje (dokument): 0"));
    }

    // A terminal or guarantor of 0 stands for none. The values in each row must follow the order
    // of the columns above them.
    void rulesOfTheType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("terminal");
        QTest::addColumn<int>("guarantor");
        QTest::addColumn<bool>("valid");
        QTest::newRow("card without terminal") << 3 << "1234" << 0 << 0 << false;
        QTest::newRow("card with terminal") << 3 << "1234" << 1 << 0 << true;
        // Blanks count as a reference, so the text is not trimmed before the check; the next row
        // shows that an empty one is refused.
        QTest::newRow("card, reference of blanks") << 3 << "   " << 1 << 0 << true;
        QTest::newRow("card, no reference") << 3 << "" << 1 << 0 << false;
        // A number alone is not enough: the terminal must be one the shared model holds, and that
        // model has just one row.
        QTest::newRow("card, unknown terminal") << 3 << "1234" << 9 << 0 << false;
        QTest::newRow("guarantor unknown") << 4 << "" << 0 << 99 << false;
        QTest::newRow("guarantor known") << 4 << "" << 0 << 7 << true;
        // Type 8 asks for a reference in its own row, but with active 0 it is not in the shared
        // model. Its rules cannot be looked up there, and the payment passes with an empty
        // reference.
        QTest::newRow("type outside the mask") << 8 << "" << 0 << 0 << true;
    }
    void rulesOfTheType()
    {
        QFETCH(int, type);
        QFETCH(QString, reference);
        QFETCH(int, terminal);
        QFETCH(int, guarantor);
        QFETCH(bool, valid);
        DocumentPayment p;
        // The columns are written directly instead of through setPaymentType(), because the shared
        // model has no object for type 8.
        p.insert(QStringLiteral("payment_type_id"), type);
        p.insert(QStringLiteral("type"), 5);
        p.setReference(reference);
        p.setTerminalId(terminal);
        p.setGuarantorId(guarantor);
        QCOMPARE(p.isValid(), valid);
        // The fiscal type comes from the payment's own "type" column. It stays 5 for the card rows
        // as well, whatever their payment type says.
        QCOMPARE(p.fiscalId(), 5);
        p.setGuarantorId(0);
        p.setReference(QString());
        QVERIFY(!p.guarantor());
        // A null reference leaves the column without a value, which is different from holding an
        // empty text; reference() still reads as an empty string.
        QVERIFY(!p.value("reference").isValid());
        QCOMPARE(p.reference(), QString());
    }

    void typeIsCopied()
    {
        DocumentPayment p;
        p.setPaymentType(static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(7)));
        QCOMPARE(p.value("payment_type_remote_id").toInt(), 0);
        QCOMPARE(p.value("payment_type_id").toInt(), 7);
        QCOMPARE(p.fiscalId(), 0);
        // toInt() gives 0 for a NULL and for a missing key alike, so the zero above cannot tell
        // them apart. This line checks that the key is there even for a type without a server id.
        QVERIFY(p.toJsonObject().contains("payment_type_remote_id"));
    }

    void cashIsOneRow()
    {
        LogCapture log;
        log.setQuiet(true);
        DocumentPaymentModel model;
        model.merge(payment(3, 30, 30)); // card first
        model.merge(payment(1, 10, 20));
        model.merge(payment(1, 5, 5));
        model.merge(payment(7, 1, 1)); // another cash type joins the same row
        QCOMPARE(model.rowCount(), 2);
        // Rows keep the order in which they were merged: the card is row 0 and the joined cash is
        // row 1.
        auto *cash = static_cast<DocumentPayment *>(model.at(1));
        // Joining adds up both amounts: the price is 10 + 5 + 1 = 16 and the received sum 20 + 5 +
        // 1 = 26.
        QCOMPARE(cash->price(), 16.0);
        QCOMPARE(cash->received(), 26.0);
        // The row keeps the type of the first cash payment, so type 7 leaves no trace except in
        // the sums.
        QCOMPARE(cash->paymentType()->id(), 1);
        QCOMPARE(cash->saveState(), Record::New);
        // The payments are unsaved and have no id yet, so they are reached through the rows and
        // not through the map.
        QVERIFY(model.map.isEmpty());
        QCOMPARE(model.price(), 46.0);
        QVERIFY(model.contains(PaymentType::CARD));
        QVERIFY(!model.contains(PaymentType::TRANSFER));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("26.00"));
        // The change of the joined row is worked out from its sums, 26 - 16 = 10. The card, with
        // 30 received for 30, has an empty cell instead of 0.00.
        QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("10.00"));
        QVERIFY(!model.data(model.index(0, 2)).isValid());
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("kusur"));
        // QIcon has no equality operator, so both icons are drawn at the same size and the images
        // compared.
        QCOMPARE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(),
                 QIcon(QStringLiteral(":/RES/Visa.png")).pixmap(16).toImage());
    }

    void describesAPayment()
    {
        // A fixed clock keeps "today" at 17 December whenever the test runs, and lets the due date
        // of an empty model be compared exactly with now().
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        LogCapture log;
        log.setQuiet(true);
        DocumentPaymentModel model;
        DocumentPayment *p = payment(4, 100, 100);
        p->setGuarantorId(7);
        p->setReference(QStringLiteral("A-1"));
        // Due on the 18th by the shop's clock, held in UTC as SQLite may hold it.
        const QDateTime due(QDate(2026, 12, 17), QTime(23, 30), Qt::UTC);
        // The date must be taken after converting to local time. The UTC date alone would print
        // the 17th, while the expected text has the 18th.
        p->setDueDate(due);
        model.merge(p);
        DocumentPayment *today = payment(3, 1, 1);
        today->setTerminalId(1);
        // Due later on the current day, 23:00 against the clock's 10:00. The text expected for
        // this row has no due date, so the comparison goes by day and not by hour.
        today->setDueDate(QDateTime(QDate(2026, 12, 17), QTime(23, 0)));
        model.merge(today);
        const QString text = model.data(model.index(0, 0)).toString();
        QCOMPARE(text, QStringLiteral("Virman/Rate, \nreferenca: A-1, \ngarant: Jemac d.o.o., \nDatum valute: ")
                           + QLocale().toString(QDate(2026, 12, 18), QLocale::ShortFormat));
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Kartica, \nPlatni terminal"));
        QVERIFY(model.hasGuarantor());
        QCOMPARE(model.dueDate(), due);
        // Just the transfer of type 4 is paid in installments, so its 100 counts and the card's 1
        // does not. A column that no type has gives 0 instead of an error.
        QCOMPARE(model.requirementSum(QStringLiteral("installment")), 100.0);
        QCOMPARE(model.requirementSum(QStringLiteral("nema_kolone")), 0.0);
        DocumentPaymentModel empty;
        QCOMPARE(empty.dueDate(), SystemClock::now());
        // The clock is shared by the whole program, so it is released for the tests that follow.
        SystemClock::reset();
    }

    void savedWithItsDocument_data() { TestDatabase::addDriverRows(); }
    void savedWithItsDocument()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fill());
        // The documents go in first, since the payments and the graph rows below refer to their
        // ids.
        QVERIFY(documents({ 10, 11, 12, 20 }));
        LogCapture log;
        log.setQuiet(true);

        DocumentPaymentModel model;
        QSignalSpy idChanged(&model, &DocumentPaymentModel::documentIdChanged);
        model.merge(payment(1, 10, 10));
        model.merge(payment(3, 20, 20));
        model.setDocumentId(10);
        model.setDocumentId(10);
        // Setting the same id a second time changes nothing and emits no signal.
        QCOMPARE(idChanged.count(), 1);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.at(row)->dbSave());

        // A payment whose type row is gone is not loaded.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment (document_id, payment_type_id, type, price, received) VALUES (10, 1, 0, 1, 1)")));
        DocumentPaymentModel loaded;
        loaded.load(10);
        // Loading does not join cash as merge() does. The saved cash payment of 10 and the
        // inserted one of 1 stay separate, which with the card makes 3.
        QCOMPARE(loaded.rowCount(), 3);
        QCOMPARE(loaded.documentId(), 10);
        QCOMPARE(loaded.at(0)->value("payment_type_remote_id").toInt(), 11);

        // A copy of the document inserts its payments anew.
        loaded.dbDetach();
        // Detaching makes each save an insert. The old document id is dropped, so a new one must
        // be set before saving.
        QCOMPARE(loaded.at(0)->saveState(), Record::New);
        QVERIFY(!loaded.at(0)->contains("document_id"));
        loaded.setDocumentId(11);
        for (int row = 0; row < loaded.rowCount(); ++row)
            QVERIFY(loaded.at(row)->dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM payment WHERE document_id = 11"))
                     .value(0).value(0).toInt(),
                 3);

        // A summary invoice sums the payments of the invoices it covers.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO document_graph (parent_id, child_id, layer, name, weight, version) VALUES "
            "(20, 10, 'summary', 'R-10', 31, 1), (20, 11, 'summary', 'R-11', 31, 1), (20, 12, 'other', 'R-12', 0, 1)")));
        DocumentPaymentModel summary;
        summary.loadRelated(20, QStringLiteral("summary"));
        // Documents 10 and 11 are linked to 20 in the layer "summary"; 12 is linked in another
        // layer and does not count. Their payments collapse into one cash and one card row.
        QCOMPARE(summary.rowCount(), 2);
        QVERIFY(summary.map.isEmpty());
        double cash = 0;
        for (int row = 0; row < summary.rowCount(); ++row) {
            auto *p = static_cast<DocumentPayment *>(summary.at(row));
            // A sum stands for no stored payment, so it has no id, and the map stays empty.
            QCOMPARE(p->id(), 0);
            // Cash is found by its fiscal type, so the check does not rely on the order of the
            // sums.
            if (p->fiscalId() == 0)
                cash = p->price();
        }
        // Each of the two documents has cash of 10 + 1 = 11, together 22.
        QCOMPARE(cash, 22.0);
        DocumentPaymentModel none;
        none.loadRelated(20, QStringLiteral("nema"));
        QCOMPARE(none.rowCount(), 0);
    }

    void installmentPlan_data() { TestDatabase::addDriverRows(); }
    void installmentPlan()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(fill());
        QVERIFY(documents({ 30, 31 }));
        LogCapture log;
        log.setQuiet(true);
        InstallmentModel model;
        QCOMPARE(QString::number(model.sum(), 'f', 2), QStringLiteral("0.00"));
        QSignalSpy idChanged(&model, &InstallmentModel::documentIdChanged);
        model.load(30); // none stored yet
        QCOMPARE(model.rowCount(), 0);
        // load() sets the document id and signals it even when no rows are found. That is why
        // setDocumentId(30) further down leaves the count at 1.
        QCOMPARE(idChanged.count(), 1);
        // The last installment takes the odd cent: 33.33 + 33.33 + 33.34 = 100.00. Sums are
        // compared as text with two decimals, because adding doubles need not give exactly 100.
        const double amounts[] = { 33.33, 33.33, 33.34 };
        for (int i = 0; i < 3; ++i) {
            auto *row = new Installment;
            row->insert(QStringLiteral("amount"), amounts[i]);
            row->insert(QStringLiteral("due_date"), QDateTime(QDate(2027, 1 + i, 15), QTime(0, 0)));
            // Just the first installment is paid, a day before it is due, so that column 6 can be
            // checked for both cases after loading.
            if (i == 0)
                row->insert(QStringLiteral("payment_date"), QDate(2027, 1, 14));
            model.add(row);
        }
        QCOMPARE(QString::number(model.total(), 'f', 2), QStringLiteral("100.00"));
        model.setDocumentId(30);
        QCOMPARE(idChanged.count(), 1);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.at(row)->dbSave());

        InstallmentModel loaded;
        loaded.load(30);
        QCOMPARE(loaded.rowCount(), 3);
        // Column 6 gives 2 for the installment with a payment date and 0 for the next one, which
        // has none.
        QCOMPARE(loaded.data(loaded.index(0, 6)).toInt(), 2);
        QCOMPARE(loaded.data(loaded.index(1, 6)).toInt(), 0);
        QCOMPARE(loaded.data(loaded.index(2, 3)).toString(), QStringLiteral("33.34"));
        QVERIFY(loaded.data(loaded.index(2, 3), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!loaded.data(loaded.index(2, 6), Qt::FontRole).isValid());
        QVERIFY(!loaded.data(loaded.index(0, 1), Qt::EditRole).isValid());
        QCOMPARE(loaded.headerData(3, Qt::Horizontal).toString(), QStringLiteral("iznos"));
        QVERIFY(!loaded.headerData(3, Qt::Vertical).isValid());
        QVERIFY(!loaded.headerData(7, Qt::Horizontal).isValid());
        // Cells are enabled but neither selectable nor editable, and an invalid index gets the
        // same flags.
        QCOMPARE(loaded.flags(loaded.index(0, 0)), Qt::ItemIsEnabled);
        QCOMPARE(loaded.flags(QModelIndex()), Qt::ItemIsEnabled);

        loaded.dbDetach();
        for (int row = 0; row < loaded.rowCount(); ++row) {
            QCOMPARE(loaded.at(row)->saveState(), Record::New);
            // Without its own id and document id a row can be stored again under document 31 as a
            // new one.
            QVERIFY(!loaded.at(row)->contains("id") && !loaded.at(row)->contains("document_id"));
        }
        loaded.setDocumentId(31);
        for (int row = 0; row < loaded.rowCount(); ++row)
            QVERIFY(loaded.at(row)->dbSave());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM installment WHERE document_id = 31"))
                     .value(0).value(0).toInt(),
                 3);
    }
};

QTEST_MAIN(TestDocumentPayments)
#include "tst_documentpayments.moc"
