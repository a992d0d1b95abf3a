// The receipt records a fiscal printer driver receives.
#include "fiscal/framework/fpreceipt.h"
#include "logcapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
FPSale sale(int item, double quantity, double price, double percent = 0, double amount = 0)
{
    FPSale s;
    s.item = item;
    s.quantity = quantity;
    s.price = price;
    s.discountPercent = percent;
    s.discountPrice = amount;
    return s;
}

FPPayment payment(double received)
{
    FPPayment p;
    p.received = received;
    return p;
}
} // namespace

class TestFPReceipt : public QObject
{
    Q_OBJECT

private slots:
    void saleAmounts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("total");
        QTest::newRow("percent") << 3.0 << 1.0 << 10.0 << 0.0 << 0.30 << 2.70;
        QTest::newRow("half cent up") << 1.0 << 0.125 << 0.0 << 0.0 << 0.0 << 0.13;
        QTest::newRow("half cent up below zero") << 1.0 << -0.125 << 0.0 << 0.0 << 0.0 << -0.12;
        QTest::newRow("amount whatever the quantity") << 7.0 << 2.0 << 0.0 << 0.5 << 0.5 << 13.5;
        QTest::newRow("percent rounded, amount added") << 1.0 << 0.99 << 33.0 << 0.004 << 0.334 << 0.66;
        QTest::newRow("just below a half cent") << 1.0 << 0.005 << 0.0 << 0.0 << 0.0 << 0.01;
        QTest::newRow("under a half cent") << 1.0 << 0.004 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("refund with percent") << -2.0 << 5.0 << 10.0 << 0.0 << -1.0 << -9.0;
    }

    void saleAmounts()
    {
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(double, percent);
        QFETCH(double, amount);
        const FPSale s = sale(1, quantity, price, percent, amount);
        QCOMPARE(s.totalNoDiscount(), quantity * price);
        QFETCH(double, discount);
        QFETCH(double, total);
        QCOMPARE(s.discount(), discount);
        QCOMPARE(s.total(), total);
    }

    void sums()
    {
        FPReceipt receipt(nullptr);
        QCOMPARE(receipt.salesSum(), 0.0);
        QCOMPARE(receipt.paymentsSum(), 0.0);

        FPSale text = sale(0, 1, 4.0);
        text.text = "Hvala";
        receipt.sales << text;
        QCOMPARE(receipt.salesSum(), 0.0);

        receipt.sales << sale(5, 2, 1.5) << sale(6, 1, 0.25);
        QCOMPARE(receipt.salesSum(), 3.25);

        receipt.payments << payment(1) << payment(2);
        QCOMPARE(receipt.paymentsSum(), 3.0);
        // A zero payment pays the rest, whatever came before it or after it.
        receipt.payments << payment(0) << payment(10);
        QCOMPARE(receipt.paymentsSum(), 3.25);
        receipt.payments = { payment(10), payment(0) };
        QCOMPARE(receipt.paymentsSum(), receipt.salesSum());
    }

    void itemComparisonLogsTheFirstDifference()
    {
        FPItem a;
        a.id = 7;
        a.name = "Kafa";
        a.tax = 1;
        a.price = 1.2;
        FPItem b = a;
        b.price = 9.9;
        b.spare = 3;
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(a == b);
        QVERIFY(log.entries().isEmpty());

        b.name = "Čaj";
        b.tax = 2;
        QVERIFY(!(a == b));
        QCOMPARE(log.count(QtDebugMsg, "naziv se razlikuje"), 1);
        QVERIFY(log.contains(QtDebugMsg, "c4 8c 61 6a"));
        QCOMPARE(log.count(QtDebugMsg, "poreska stopa se razlikuje"), 0);

        log.clear();
        b.name = a.name;
        QVERIFY(a != b);
        QVERIFY(log.contains(QtDebugMsg, "poreska stopa se razlikuje 1 2"));

        log.clear();
        b.id = 8;
        QVERIFY(!(a == b));
        QVERIFY(log.contains(QtDebugMsg, "id se razlikuje 7 8"));
        QCOMPARE(log.entries().size(), 1);

        QString text;
        QDebug(&text) << a;
        QCOMPARE(text, QString("FPItem:  7 \"Kafa\" 1.2 'B' "));
    }

    void settersSignalOnlyOnChange()
    {
        FPReceipt receipt(nullptr);
        QSignalSpy fiscalId(&receipt, &FPReceipt::fiscalIdChanged);
        QSignalSpy queued(&receipt, &FPReceipt::queuedChanged);
        QSignalSpy error(&receipt, &FPReceipt::lastErrorChanged);
        receipt.setFiscalId(5);
        receipt.setFiscalId(5);
        receipt.setQueued(true);
        receipt.setQueued(true);
        receipt.setLastError("Nema papira");
        receipt.setLastError("Nema papira");
        QCOMPARE(fiscalId.count(), 1);
        QCOMPARE(fiscalId.first().first().toInt(), 5);
        QCOMPARE(queued.count(), 1);
        QCOMPARE(error.count(), 1);
        QVERIFY(receipt.property("queued").toBool());
        QVERIFY(receipt.setProperty("fiscalId", 6));
        QCOMPARE(receipt.fiscalId(), 6);
    }

    void clearResetsAndSignalsOnlyWhatChanged()
    {
        FPReceipt fresh(nullptr);
        QSignalSpy freshSignals(&fresh, &FPReceipt::lastErrorChanged);
        QSignalSpy freshId(&fresh, &FPReceipt::fiscalIdChanged);
        fresh.clear();
        QCOMPARE(freshSignals.count(), 0);
        QCOMPARE(freshId.count(), 0);

        FPReceipt receipt(nullptr);
        receipt.id = 3;
        receipt.returnId = 44;
        receipt.fiscal = false;
        receipt.code = "1234567890128";
        receipt.user.name = "Ana";
        receipt.customer.id = 9;
        receipt.sales << sale(1, 1, 1);
        receipt.payments << payment(1);
        receipt.items.insert(1, FPItem());
        receipt.setFiscalId(12);
        receipt.setPrinting(true);
        QSignalSpy fiscalId(&receipt, &FPReceipt::fiscalIdChanged);
        QSignalSpy printing(&receipt, &FPReceipt::printingChanged);
        QSignalSpy queued(&receipt, &FPReceipt::queuedChanged);
        receipt.clear();
        QCOMPARE(fiscalId.count(), 1);
        QCOMPARE(fiscalId.first().first().toInt(), 0);
        QCOMPARE(printing.count(), 1);
        QCOMPARE(queued.count(), 0);
        QCOMPARE(receipt.id, 0);
        QCOMPARE(receipt.returnId, 0);
        QVERIFY(receipt.fiscal);
        QVERIFY(receipt.code.isEmpty());
        QVERIFY(receipt.user.name.isEmpty());
        QCOMPARE(receipt.customer.id, 0);
        QVERIFY(receipt.sales.isEmpty() && receipt.payments.isEmpty() && receipt.items.isEmpty());
    }

    void outcomeSignals()
    {
        FPReceipt receipt(nullptr);
        QSignalSpy completed(&receipt, &FPReceipt::completed);
        QSignalSpy failed(&receipt, &FPReceipt::failed);
        QVERIFY(QMetaObject::invokeMethod(&receipt, "notifyCompleted"));
        QVERIFY(QMetaObject::invokeMethod(&receipt, "notifyFailed"));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(failed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFPReceipt)
#include "tst_fpreceipt.moc"
