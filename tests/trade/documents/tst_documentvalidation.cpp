// Whether a document may be closed, aspect by aspect, and the totals and texts a document
// gives the sales screen and the printers.
#include "documentdatabase.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
/// "typeId:price" pairs separated by commas.
void pay(Document &document, const QString &payments)
{
    // Empty parts are skipped, so an empty string adds no payment at all; the rows with "" rely on
    // this to leave the document unpaid.
    for (const QString &entry : payments.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        document.documentPaymentModel->add(DocumentDatabase::payment(parts.value(0).toInt(), parts.value(1).toDouble()));
    }
}

// Joins the seven verdicts in the fixed order the "states" column of isValid_data is written in,
// so both must change together. The fields are read as they stand, so isValid() has to run first.
QString states(const Document &d)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(d.itemsState)
        .arg(d.paymentsState)
        .arg(d.noteState)
        .arg(d.installmentState)
        .arg(d.customerState)
        .arg(d.contactState)
        .arg(d.deliveryState);
}
} // namespace

// All test functions share one SQLite database and the models loaded once at the start, while each
// builds its own Document, so no lines or payments carry over from one test to the next.
class TestDocumentValidation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Built on *m_db, hence declared after it: members are destroyed in reverse order, so this one
    // goes first even without cleanupTestCase.
    std::unique_ptr<BazaTestDatabase> m_on;

private slots:
    // Runs once before the tests. A failed QVERIFY here keeps QtTest from running them. prepare()
    // takes no database argument, so it comes after both objects have been set up.
    void initTestCase()
    {
        QVERIFY(DocumentDatabase::loadSharedModels());
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        QVERIFY(DocumentDatabase::prepare());
    }
    void cleanupTestCase()
    {
        // Released in the reverse order of creation, because m_on was built from *m_db. Resetting
        // a pointer that was never filled does nothing.
        m_on.reset();
        m_db.reset();
    }

    // In the expected states 1 is an aspect that is satisfied, -1 one that blocks closing and 0
    // one with nothing to judge. In these rows a document is ready exactly when its items state is
    // 1 and no state is -1.
    void isValid_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<QString>("payments");
        QTest::addColumn<QList<double>>("installments");
        // An id, with 0 for no customer; deliveryType uses 0 the same way.
        QTest::addColumn<int>("customer");
        QTest::addColumn<bool>("contact");
        QTest::addColumn<int>("deliveryType");
        QTest::addColumn<bool>("ready");
        // items, payments, note, installments, customer, contact, delivery
        QTest::addColumn<QString>("states");
        using L = QList<double>;
        // Nothing is refused here, yet the document is not ready: without lines the items state
        // stays 0.
        QTest::newRow("new sale") << 1 << L() << "" << L() << 0 << false << 0 << false << "0 0 0 0 0 0 0";
        QTest::newRow("paid exactly") << 1 << L{ 10 } << "1:10" << L() << 0 << false << 0 << true << "1 1 0 0 0 0 0";
        // One cent either way is enough to refuse: 9.99 and 10.01 against a total of 10 both give
        // -1.
        QTest::newRow("paid short") << 1 << L{ 10 } << "1:9.99" << L() << 0 << false << 0 << false << "1 -1 0 0 0 0 0";
        QTest::newRow("paid over") << 1 << L{ 10 } << "1:10.01" << L() << 0 << false << 0 << false << "1 -1 0 0 0 0 0";
        QTest::newRow("lines unpaid") << 1 << L{ 10 } << "" << L() << 0 << false << 0 << false << "1 -1 0 0 0 0 0";
        // The 5 paid against 10 does not matter for type 4: its payments state is 1 regardless of
        // the amount.
        QTest::newRow("estimate takes no payments")
            << 4 << L{ 10 } << "1:5" << L() << 0 << false << 0 << true << "1 1 0 0 0 0 0";
        QTest::newRow("type needs a customer") << 2 << L{ 10 } << "1:10" << L() << 0 << false << 0 << false
                                               << "1 1 0 0 -1 0 0";
        // The installation's transfer (2) needs a customer; its deferred transfer (4), paid off
        // in installments, a customer and a contact.
        QTest::newRow("payment needs a customer") << 1 << L{ 10 } << "2:10" << L() << 0 << false << 0 << false
                                                  << "1 1 0 0 -1 0 0";
        QTest::newRow("payment's customer given") << 1 << L{ 10 } << "2:10" << L() << 5 << false << 0 << true
                                                  << "1 1 0 0 1 0 0";
        // The plan of 10 matches the 10 paid with type 4 and customer 5 is given, so the missing
        // contact is the only thing that blocks.
        QTest::newRow("payment needs a contact") << 1 << L{ 10 } << "4:10" << L{ 10 } << 5 << false << 0 << false
                                                 << "1 1 0 1 1 -1 0";
        // For type 15 the need for a contact depends on the customer: 6 passes without one, while
        // 5 in the next row does not.
        QTest::newRow("contact mask, natural person") << 15 << L{ 10 } << "1:10" << L() << 6 << false << 0 << true
                                                      << "1 1 0 0 1 0 0";
        QTest::newRow("contact mask, legal person") << 15 << L{ 10 } << "1:10" << L() << 5 << false << 0 << false
                                                    << "1 1 0 0 1 -1 0";
        // With no customer to decide by, the contact is still demanded, although the customer
        // state itself stays 0.
        QTest::newRow("contact mask, no customer") << 15 << L{ 10 } << "1:10" << L() << 0 << false << 0 << false
                                                   << "1 1 0 0 0 -1 0";
        QTest::newRow("contact mask, contact given") << 15 << L{ 10 } << "1:10" << L() << 5 << true << 0 << true
                                                     << "1 1 0 0 1 1 0";
        QTest::newRow("deferred as planned") << 1 << L{ 300 } << "4:300" << L{ 100, 100, 100 } << 5 << true << 0
                                             << true << "1 1 0 1 1 1 0";
        // Three times 99.99 is 299.97, which is 0.03 short of the 300 paid with type 4, so the
        // plan is refused.
        QTest::newRow("plan short of the deferred") << 1 << L{ 300 } << "4:300" << L{ 99.99, 99.99, 99.99 } << 5
                                                    << true << 0 << false << "1 1 0 -1 1 1 0";
        // Payment type 1 defers nothing, so a plan of 300 has no deferred amount to match, even
        // though the document is paid in full.
        QTest::newRow("plan without deferred") << 1 << L{ 300 } << "1:300" << L{ 100, 100, 100 } << 0 << false << 0
                                               << false << "1 1 0 -1 0 0 0";
        QTest::newRow("delivery type, nothing to deliver") << 1 << L{ 10 } << "1:10" << L() << 0 << false << 1
                                                           << false << "1 1 0 0 0 0 -1";
        // No type 77 is loaded, so nothing type-specific is asked for, but the payments must still
        // equal the lines, as the next row shows.
        QTest::newRow("no type: only what is there decides") << 77 << L{ 10 } << "1:10" << L() << 0 << false << 0
                                                             << true << "1 1 0 0 0 0 0";
        QTest::newRow("no type, unpaid") << 77 << L{ 10 } << "" << L() << 0 << false << 0 << false << "1 -1 0 0 0 0 0";
    }
    void isValid()
    {
        QFETCH(int, typeId);
        QFETCH(QList<double>, lines);
        QFETCH(QString, payments);
        QFETCH(QList<double>, installments);
        QFETCH(int, customer);
        QFETCH(bool, contact);
        QFETCH(int, deliveryType);
        QFETCH(bool, ready);
        QFETCH(QString, states);
        // Set up before the document so that the message about the missing type is caught by the
        // check at the end.
        LogCapture log;
        log.setQuiet(true);
        Document document;
        document.insert(QStringLiteral("type_id"), typeId);
        for (double price : lines)
            document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Stavka"), 1, price));
        pay(document, payments);
        for (double amount : installments)
            document.installmentModel->add(DocumentDatabase::installment(QDateTime(QDate(2027, 1, 1), QTime()), amount));
        document.setCustomerId(customer);
        if (contact)
            document.setContact(new Contact);
        document.setDeliveryTypeId(deliveryType);
        // The spies are attached after the document is filled, so the counts below cover only what
        // the isValid() call emits and not signals from the setup.
        QSignalSpy readySpy(&document, &Document::documentReady);
        QSignalSpy validatedSpy(&document, &Document::validated);

        QCOMPARE(document.isValid(), ready);
        // The :: is needed because the fetched QString named states hides the function of the same
        // name.
        QCOMPARE(::states(document), states);
        QCOMPARE(readySpy.count(), 1);
        // The signal has to carry the same verdict that isValid() returns, for listeners that
        // never call it themselves.
        QCOMPARE(readySpy.first().first().toBool(), ready);
        QCOMPARE(validatedSpy.count(), 1);
        // Compares both ways: the message must appear for type 77 and must be absent for the other
        // types.
        QCOMPARE(log.contains(QtCriticalMsg, "Nema definisanu vrstu dokumenta"), typeId == 77);
    }

    void deliveryAndNote()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        DocumentItem *line = DocumentDatabase::line(QStringLiteral("Ormar"), 1, 10);
        // A line with something to deliver makes a delivery type compulsory, the reverse of the
        // "nothing to deliver" row: -1 until a type is set, then 1.
        line->insert(QStringLiteral("delivery"), 1.0);
        document.documentItemModel->add(line);
        pay(document, QStringLiteral("1:10"));
        QVERIFY(!document.isValid());
        QCOMPARE(document.deliveryState, -1);
        document.setDeliveryTypeId(1);
        QVERIFY(document.isValid());
        QCOMPARE(document.deliveryState, 1);
        QCOMPARE(document.noteState, 0);
        document.setDescription(QStringLiteral("opis"));
        // Called for its effect on noteState, which is read right after; the verdict itself is not
        // checked here.
        document.isValid();
        QCOMPARE(document.noteState, 1);
    }

    void unpaid_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("unpaid");
        // 10.004 counts as 10.00, so nothing is owed. An overpayment comes out negative: 10.00
        // less 10.01 gives -0.01.
        QTest::newRow("both round to 10.00") << 1 << 10.004 << 10.0 << 0.0;
        QTest::newRow("paid a cent more") << 1 << 10.0 << 10.01 << -0.01;
        QTest::newRow("owed") << 1 << 25.5 << 20.0 << 5.5;
        // Types 4 and 9 owe nothing whatever the figures, while the unknown type 77 is reckoned
        // like a sale: 25.5 less 20 leaves 5.5.
        QTest::newRow("no payments taken") << 4 << 25.5 << 20.0 << 0.0;
        QTest::newRow("no lines taken") << 9 << 25.5 << 20.0 << 0.0;
        QTest::newRow("no type sells") << 77 << 25.5 << 20.0 << 5.5;
    }
    void unpaid()
    {
        QFETCH(int, typeId);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(double, unpaid);
        LogCapture log;
        log.setQuiet(true);
        Document document;
        document.insert(QStringLiteral("type_id"), typeId);
        document.documentItemModel->add(DocumentDatabase::line(QStringLiteral("Stavka"), 1, total));
        pay(document, QStringLiteral("1:%1").arg(paid));
        // QCOMPARE allows doubles a tiny relative error, which lets -0.01 match. Against 0.0 that
        // leaves no room, so those rows need an exact zero.
        QCOMPARE(document.unpaid(), unpaid);
    }

    void sumsOfPayments()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        pay(document, QStringLiteral("1:10.004,3:5.003,1:2")); // cash, card, cash
        // The sum is rounded, not each payment: 10.004 + 5.003 + 2 is 17.007 and gives 17.01,
        // whereas rounding first would give 17.00. The cash total below stays unrounded, 10.004 +
        // 2 = 12.004.
        QCOMPARE(document.paymentAcceptedTotal(), 15.01 + 2);
        QCOMPARE(document.paymentAmountTotal(), 17.01);
        QCOMPARE(document.totalCash(), 12.004);
        QCOMPARE(document.paymentType(), QStringLiteral("K"));
        QVERIFY(!document.validationWanted());
        // pay() adds to the payments already there, so one transfer beside cash and card is enough
        // to change both answers.
        pay(document, QStringLiteral("2:1")); // a transfer
        QVERIFY(document.validationWanted());
        QCOMPARE(document.paymentType(), QStringLiteral("V"));

        // A payment whose type is not loaded asks for nothing and is no cash.
        auto *unknown = new DocumentPayment;
        // Built by hand with a type id that is not loaded. The cash total must stay at 12.004, and
        // the warning must name the id.
        unknown->insert(QStringLiteral("payment_type_id"), 42);
        unknown->setPrice(3);
        document.documentPaymentModel->add(unknown);
        QCOMPARE(document.totalCash(), 12.004);
        QVERIFY(log.contains(QtWarningMsg, "42"));
    }

    void texts()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        // A new document gives empty texts rather than placeholders. QCOMPARE treats a null and an
        // empty QString as equal, so either would pass.
        QCOMPARE(document.paymentType(), QString());
        QCOMPARE(document.anyDescription(), QString());
        QCOMPARE(document.installmentInfo(), QString());
        QCOMPARE(document.contactInfo(), QString());
        QCOMPARE(document.documentOption(), QString());
        QCOMPARE(document.taxExempt(), QString());
        QCOMPARE(document.customerName(), QString());

        for (const char *name : { "Hljeb", "Mlijeko", "Jaja" })
            document.documentItemModel->add(DocumentDatabase::line(QString::fromLatin1(name), 1, 1));
        // Without a description the text is the first line's name and the number of the others, so
        // three lines give +2. A description replaces it entirely.
        QCOMPARE(document.anyDescription(), QStringLiteral("Hljeb (+2 artikala)"));
        document.setDescription(QStringLiteral("Nabavka"));
        QCOMPARE(document.anyDescription(), QStringLiteral("Nabavka"));

        for (double amount : { 100.0, 100.0, 100.0, 50.0 })
            document.installmentModel->add(DocumentDatabase::installment(QDateTime(QDate(2027, 1, 1), QTime()), amount));
        // Neighbouring equal amounts are counted together: 100, 100, 100, 50 become a run of three
        // and a run of one.
        QCOMPARE(document.installmentInfo(), QStringLiteral("Odloženo plaćanje:\r\n3 rata u iznosu od 100.00\r\n1 rata u "
                                                            "iznosu od 50.00"));

        auto *contact = new Contact;
        contact->setName(QStringLiteral("Ana"));
        contact->insert(QStringLiteral("phone"), QStringLiteral("067"));
        contact->insert(QStringLiteral("approval_number"), QStringLiteral("A1"));
        // The identity card is left empty, so the ID line must show the approval number alone.
        contact->insert(QStringLiteral("identity_card"), QString());
        document.setContact(contact);
        QCOMPARE(document.contactInfo(), QStringLiteral("Ana\r\nTelefon: 067\r\nID: A1"));

        document.setDocumentOptionId(2);
        QCOMPARE(document.documentOption(), QStringLiteral("Odustao kupac"));
        // An id that is not found gives a fallback text ending in that id, not an empty string;
        // the tax exemption below behaves the same way.
        document.setDocumentOptionId(9);
        QCOMPARE(document.documentOption(), QStringLiteral("NIJE PRONAĐEN RAZLOG POVRATA 9"));
        document.setTaxExemptId(3);
        QCOMPARE(document.taxExempt(), QStringLiteral("VAT_EX Clan 25"));
        document.setTaxExemptId(8);
        QCOMPARE(document.taxExempt(), QStringLiteral("NIJE PRONAĐEN OSLOB. PDV 8"));
        document.setCustomerId(5);
        QCOMPARE(document.customerName(), QStringLiteral("Firma d.o.o."));
        document.setLocationId(6);
        QCOMPARE(document.locationCode(), QStringLiteral("P6"));
        QCOMPARE(document.locationName(), QStringLiteral("Petar Petrovic"));
    }

    void installmentRuns()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        for (double amount : { 100.0, 50.0, 100.0 })
            document.installmentModel->add(DocumentDatabase::installment(QDateTime(QDate(2027, 1, 1), QTime()), amount));
        // Only neighbours are merged. Grouping 100, 50, 100 by amount would give two entries, and
        // the phrase for a single installment would occur once instead of three times.
        QCOMPARE(document.installmentInfo().count(QStringLiteral("1 rata u iznosu od")), 3);
        Document single;
        single.installmentModel->add(DocumentDatabase::installment(QDateTime(QDate(2027, 1, 1), QTime()), 12.5));
        // A lone installment must still be written out, with two decimals, so 12.5 reads 12.50.
        QCOMPARE(single.installmentInfo(), QStringLiteral("Odloženo plaćanje:\r\n1 rata u iznosu od 12.50"));
    }
};

// Supplies main(). The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestDocumentValidation)
#include "tst_documentvalidation.moc"
