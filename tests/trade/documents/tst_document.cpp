// The document record in memory: how its setters store empty values, when it is
// read-only, what counts as a change, and the payment sums the sales screen reads.
#include "logcapture.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"

#include <QtTest>

using Setter = std::function<void(Document &)>;
// Lets a setter travel as a column of test data: addColumn() and QFETCH need the type known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(Setter)

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    // Each row calls one setter on a new document and names the column it writes and the value
    // expected there. Ids of 0, empty texts and invalid dates become NULL, so that no row refers
    // to a record 0.
    void emptyValues_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("stored");
        const QVariant null;
        // The exception among the texts: even a null string is stored as an empty text, not as
        // NULL.
        QTest::newRow("description keeps an empty text")
            << Setter([](Document &d) { d.setDescription(QString()); }) << "description" << QVariant(QString(""));
        QTest::newRow("note empty is NULL") << Setter([](Document &d) { d.setNote(""); }) << "note" << null;
        QTest::newRow("code empty is NULL") << Setter([](Document &d) { d.setCode(""); }) << "code" << null;
        QTest::newRow("customer 0 is NULL") << Setter([](Document &d) { d.setCustomerId(0); }) << "customer_id" << null;
        QTest::newRow("shift 0 is NULL") << Setter([](Document &d) { d.setShiftId(0); }) << "shift_id" << null;
        QTest::newRow("option 0 is NULL")
            << Setter([](Document &d) { d.setDocumentOptionId(0); }) << "document_option_id" << null;
        QTest::newRow("exemption 0 is NULL")
            << Setter([](Document &d) { d.setTaxExemptId(0); }) << "tax_exempt_id" << null;
        QTest::newRow("supplier kept") << Setter([](Document &d) { d.setSupplierId(4); }) << "supplier_id" << QVariant(4);
        QTest::newRow("invalid delivery date is NULL")
            << Setter([](Document &d) { d.setDeliveryDate(QDate()); }) << "delivery_date" << null;
        // 10:11:12.345 goes in and 10:11:12 is stored.
        QTest::newRow("issue date without milliseconds")
            << Setter([](Document &d) { d.setIssueDate(QDateTime(QDate(2026, 12, 17), QTime(10, 11, 12, 345))); })
            << "issue_date" << QVariant(QDateTime(QDate(2026, 12, 17), QTime(10, 11, 12)));
    }
    void emptyValues()
    {
        QFETCH(Setter, set);
        QFETCH(QString, column);
        QFETCH(QVariant, stored);
        LogCapture log;
        log.setQuiet(true);
        Document document;
        set(document);
        // The setter has to write the column even when the value is NULL; a null value alone would
        // not tell a written column from a missing one.
        QVERIFY(document.contains(column));
        const QVariant value = document.value(column);
        // Compared separately because Qt treats a null and an empty string as equal, so the values
        // alone would not tell NULL from an empty text.
        QCOMPARE(value.isNull(), stored.isNull());
        QCOMPARE(value, stored);
    }

    void deliveryDateReadsBackAsDate()
    {
        Document document;
        document.setDeliveryDate(QDate(2026, 12, 24));
        QCOMPARE(document.deliveryDate(), QDate(2026, 12, 24));
        // As stored text, the form a date-time column reads back in under SQLite.
        document.insert(QStringLiteral("delivery_date"), QStringLiteral("2026-12-24T00:00:00+01:00"));
        // Midnight at +01:00 is 23:00 of the 23rd in UTC, so the date has to be taken as written,
        // not after a conversion to UTC.
        QCOMPARE(document.deliveryDate(), QDate(2026, 12, 24));
    }

    // The status is compared with its case: "ok" closes the document, "OK" leaves it open to
    // edits. A deleted document is not read-only either.
    void readOnlyOnlyWhenClosed_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("none") << "" << false;
        QTest::newRow("open") << "open" << false;
        QTest::newRow("OK") << "OK" << false;
        QTest::newRow("deleted") << "deleted" << false;
        QTest::newRow("ok") << "ok" << true;
    }
    void readOnlyOnlyWhenClosed()
    {
        QFETCH(QString, status);
        QFETCH(bool, readOnly);
        Document document;
        document.setStatus(status);
        QCOMPARE(document.readOnly(), readOnly);
        // The payment model asks its owner, the document, before it takes an edit.
        auto *payment = new DocumentPayment;
        document.documentPaymentModel->add(payment);
        // Column 1 of the only payment. Its editable flag has to be the opposite of the document's
        // read-only state.
        const QModelIndex cell = document.documentPaymentModel->index(0, 1);
        QCOMPARE(bool(document.documentPaymentModel->flags(cell) & Qt::ItemIsEditable), !readOnly);
    }

    void childrenCountAsChanges()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        // A new document's defaults are pending; as if just read, it is in step.
        QVERIFY(document.isModified());
        // The qualified call runs only the base class's part on the document's own columns. An
        // empty record brings no values, but the document then counts as read from the database.
        document.Record::loadRecord(QSqlRecord());
        QVERIFY(!document.isModified());
        QVERIFY(!document.hasRecords());
        // Not yet stored, so it is itself a pending change. The document's own columns are in step
        // by now, so the installment alone makes the document modified.
        auto *installment = new Installment;
        installment->insert(QStringLiteral("amount"), 10.0);
        document.installmentModel->add(installment);
        QVERIFY(document.hasRecords());
        QVERIFY(document.isModified());
        // A stored installment in step with its row is no change.
        installment->loadRecord(QSqlRecord());
        // The document asks its children each time and keeps no flag of its own for them: once the
        // installment is in step, so is the document. It still has the record.
        QVERIFY(!document.isModified());
    }

    // Prices are summed first and rounded once: 10.004 + 5.003 = 15.007, which gives 15.01.
    // Rounding each price first would give 10.00 + 5.00 = 15.00.
    void paymentSumsRoundTheWhole()
    {
        LogCapture log;
        log.setQuiet(true);
        Document document;
        for (double price : { 10.004, 5.003 }) {
            auto *payment = new DocumentPayment;
            payment->setPrice(price);
            document.documentPaymentModel->add(payment);
        }
        QCOMPARE(document.paymentAcceptedTotal(), 15.01);
        QCOMPARE(document.paymentAmountTotal(), 15.01);
    }
};

QTEST_MAIN(TestDocument)
#include "tst_document.moc"
