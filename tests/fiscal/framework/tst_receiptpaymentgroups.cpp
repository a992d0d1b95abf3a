// A receipt's payments as the printers take them: summed by type in the order entered,
// highest type first, and whether anything is given back told in whole cents.
#include "fiscal/framework/fpreceipt.h"
#include "fiscal/framework/receiptpaymentgroups.h"

#include <QtTest>

namespace {
/// Payments given as type, received and change.
QList<FPPayment> groupsPayments(const QList<QList<double>> &given)
{
    QList<FPPayment> payments;
    for (const QList<double> &p : given) {
        FPPayment payment;
        payment.type = int(p.value(0));
        payment.received = p.value(1);
        payment.change = p.value(2);
        payments << payment;
    }
    return payments;
}

/// The groups as "type:amount" with a "*" on the one sent last.
QStringList shownGroups(const ReceiptPaymentGroups &groups)
{
    QStringList shown;
    for (const ReceiptPaymentGroups::Group &group : groups.inPrinterOrder())
        shown << QString::number(group.type) + ':' + QString::number(group.amount, 'g', 17) + (group.last ? "*" : "");
    return shown;
}
} // namespace

class TestReceiptPaymentGroups : public QObject
{
    Q_OBJECT

private slots:
    void grouped_data()
    {
        QTest::addColumn<QList<QList<double>>>("payments"); // type, received, change
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("noChange");
        QTest::newRow("none") << QList<QList<double>> {} << QStringList {} << true;
        QTest::newRow("cash and card, cash twice")
            << QList<QList<double>> { { 0, 10 }, { 3, 5 }, { 0, 2 } } << QStringList { "3:5", "0:12*" } << true;
        QTest::newRow("summed in the order entered")
            << QList<QList<double>> { { 2, 0.1 }, { 2, 0.2 } } << QStringList { "2:0.30000000000000004*" } << true;
        QTest::newRow("change") << QList<QList<double>> { { 0, 20, 3 } } << QStringList { "0:20*" } << false;
        QTest::newRow("half a cent of change is a cent")
            << QList<QList<double>> { { 0, 20, 0.005 } } << QStringList { "0:20*" } << false;
        // The noise of a difference of amounts is no change given.
        QTest::newRow("change below half a cent")
            << QList<QList<double>> { { 1, 5, 1e-16 }, { 0, 12, 0.004 } } << QStringList { "1:5", "0:12*" } << true;
    }

    void grouped()
    {
        QFETCH(QList<QList<double>>, payments);
        QFETCH(QStringList, groups);
        QFETCH(bool, noChange);
        const ReceiptPaymentGroups made(groupsPayments(payments));
        QCOMPARE(shownGroups(made), groups);
        QCOMPARE(made.isEmpty(), payments.isEmpty());
        QCOMPARE(made.givesNoChange(), noChange);
    }

    // A driver with a rule of its own fills the groups itself: a type set to an amount
    // forgets what it had.
    void setReplacesWhatATypeHad()
    {
        ReceiptPaymentGroups groups;
        groups.add(2, 4);
        groups.add(0, 3);
        groups.set(2, 0);
        groups.add(0, 1.5);
        QCOMPARE(shownGroups(groups), (QStringList { "2:0", "0:4.5*" }));
    }
};

QTEST_MAIN(TestReceiptPaymentGroups)
#include "tst_receiptpaymentgroups.moc"
