// The payments of a POS receipt and the kinds of payment.
#include "fiscal/framework/receiptpaymentsmodel.h"
#include "trade/payments/paymentsmodel.h"
#include "trade/payments/paymentterminal.h"

#include <QComboBox>
#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Fills the payments model of a receipt and checks how payments join into rows, what each column
// shows and which sums and signals follow. The payment types are plain records built by hand, with
// flags such as "terminal" and "installment" deciding what a payment needs and which sums it
// counts in. Payments hold bare pointers to their type and terminal, so the fixtures own the types
// and every test declares its terminals before the model. The last test turns to the separate,
// shared list of payment kinds.
PaymentType *type(int id, int fiscal, const QString &name, const QVariantMap &flags = {})
{
    auto *t = new PaymentType;
    t->insert(QStringLiteral("id"), id);
    t->insert(QStringLiteral("fiscal_id"), fiscal);
    t->insert(QStringLiteral("name"), name);
    for (auto it = flags.constBegin(); it != flags.constEnd(); ++it)
        t->insert(it.key(), it.value());
    return t;
}

// Received defaults to 0, meaning nothing was entered; the model then counts the amount itself as
// received. The type and terminal are only pointed at and must outlive the payment.
Payment payment(PaymentType *t, double amount, double received = 0, PaymentTerminal *terminal = nullptr,
                const QString &reference = QString())
{
    Payment p;
    p.paymentType = t;
    p.terminal = terminal;
    p.reference = reference;
    p.setAmount(amount);
    p.setReceived(received);
    return p;
}

// QIcon has no comparison operator, so icons are compared by the pixels they draw at one fixed
// size.
QImage image(const QVariant &icon)
{
    return icon.value<QIcon>().pixmap(16).toImage();
}
} // namespace

// The three types live as long as the test object, so their addresses stay the same through all
// tests. That matters because rows are told apart by type record, not just by id.
class TestReceiptPayments : public QObject
{
    Q_OBJECT

    std::unique_ptr<PaymentType> m_cash{ type(1, 0, QStringLiteral("Gotovina"), { { "change", 1 } }) };
    std::unique_ptr<PaymentType> m_card{ type(3, 3, QStringLiteral("Kartica"),
                                              { { "terminal", 1 }, { "reference", 1 }, { "installment", 0 } }) };
    // Shares fiscal id 3 with m_card but has its own id and the instalment flag, so a sum by flag
    // can separate two types of the same kind.
    std::unique_ptr<PaymentType> m_cardInstalments{ type(5, 3, QStringLiteral("Kartica/Rate"), { { "installment", 1 } }) };

private slots:
    void aRepeatedPaymentJoinsItsRow()
    {
        ReceiptPaymentsModel model;
        QSignalSpy changed(&model, &ReceiptPaymentsModel::paymentsChanged);
        QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
        model.append(payment(m_cash.get(), 10));
        model.append(payment(m_cash.get(), 5));
        QCOMPARE(model.rowCount(), 1);
        // One signal for each append, whether it adds a row or joins an existing one.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(cells.count(), 3);
        QCOMPARE(model.payments.first().amount(), 15.0);
        // Neither payment stated what was received, so 10 and 5 count as received in full.
        QCOMPARE(model.payments.first().received(), 15.0);
        // With received equal to the amount there is no change, and the cell is empty instead of
        // showing 0.00.
        QVERIFY(!model.data(model.index(0, 2)).isValid());
        QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("15.00"));
    }

    void otherReferenceTerminalOrTypeRecordMakesARow_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("other reference") << 0;
        QTest::newRow("other terminal") << 1;
        QTest::newRow("same id, other record") << 2;
    }
    void otherReferenceTerminalOrTypeRecordMakesARow()
    {
        QFETCH(int, variant);
        PaymentTerminal one;
        PaymentTerminal two;
        // Repeats the id, fiscal id and name of m_card in a separate record. It is declared before
        // the model, as the terminals are, so the model is destroyed first.
        std::unique_ptr<PaymentType> twin(type(3, 3, QStringLiteral("Kartica")));
        ReceiptPaymentsModel model;
        model.append(payment(m_card.get(), 10, 0, &one, QStringLiteral("1234")));
        if (variant == 0)
            model.append(payment(m_card.get(), 5, 0, &one, QStringLiteral("9999")));
        else if (variant == 1)
            model.append(payment(m_card.get(), 5, 0, &two, QStringLiteral("1234")));
        else
            model.append(payment(twin.get(), 5, 0, &one, QStringLiteral("1234")));
        QCOMPARE(model.rowCount(), 2);
    }

    void columns()
    {
        PaymentTerminal terminal;
        terminal.insert(QStringLiteral("name"), QStringLiteral("Banka A"));
        ReceiptPaymentsModel model;
        model.append(payment(m_cash.get(), 12.5, 20));
        model.append(payment(m_card.get(), 30, 10, &terminal, QStringLiteral("1234")));
        // Columns are type, received, change and amount, in that order: 20 received for 12.50
        // leaves 7.50 change.
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("20.00"));
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("7.50"));
        // Less received than the amount: the amount counts as received, no change.
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("30.00"));
        QVERIFY(!model.data(model.index(1, 2)).isValid());
        // Terminal and reference follow the type's name, each on a line of its own.
        QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("Kartica, \nBanka A, \nreferenca: 1234"));
        QVERIFY(model.data(model.index(1, 3), Qt::FontRole).value<QFont>().bold());
        // An absent font reads as a default QFont, which is not bold, so this holds whether the
        // model returns a plain font or none.
        QVERIFY(!model.data(model.index(1, 2), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("uplata"));
        // Uses the corrected 30 of the second row, not the 10 entered: 20 + 30 = 50. The three
        // sums agree, as 50 - 42.5 = 7.5.
        QCOMPARE(model.receivedSum(), 50.0);
        QCOMPARE(model.paymentSum(), 42.5);
        QCOMPARE(model.changeSum(), 7.5);
        QCOMPARE(model.sumOfPayment(PaymentType::CARD), 30.0);
        QVERIFY(model.contains(PaymentType::CARD));
        // -1 stands for a kind that no row has.
        QCOMPARE(model.indexOf(PaymentType::VOUCHER), -1);
    }

    void iconsOfTheKinds_data()
    {
        QTest::addColumn<int>("fiscal");
        QTest::addColumn<QString>("icon");
        QTest::newRow("cash") << 0 << ":/RES/Money.png";
        QTest::newRow("card") << 3 << ":/RES/Visa.png";
        QTest::newRow("transfer") << 4 << ":/RES/Stamp.png";
        // Kinds 5 and 6 lie past the five entries of the payment list, numbered 0 to 4, and fall
        // back to the same picture as cash.
        QTest::newRow("voucher, outside the list") << 5 << ":/RES/Money.png";
        QTest::newRow("company card, outside the list") << 6 << ":/RES/Money.png";
    }
    void iconsOfTheKinds()
    {
        QFETCH(int, fiscal);
        QFETCH(QString, icon);
        std::unique_ptr<PaymentType> t(type(9, fiscal, QStringLiteral("x")));
        ReceiptPaymentsModel model;
        model.append(payment(t.get(), 1));
        QCOMPARE(image(model.data(model.index(0, 0), Qt::DecorationRole)), QIcon(icon).pixmap(16).toImage());
        // Only the type column carries an icon; the received column returns nothing for this role.
        QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    }

    void removingRowsAndFlagSums()
    {
        ReceiptPaymentsModel model;
        model.append(payment(m_cash.get(), 1));
        model.append(payment(m_card.get(), 2, 0, nullptr, QStringLiteral("1")));
        model.append(payment(m_cardInstalments.get(), 4));
        // Given a name, the sum covers the rows whose type has that flag set: the card's flag is 0
        // and cash has no such field, so only the 4 counts. A name no type has gives 0.
        QCOMPARE(model.sumOfPayment(QStringLiteral("installment")), 4.0);
        QCOMPARE(model.sumOfPayment(QStringLiteral("nema")), 0.0);
        // Created after the appends, so their signals are not counted. Removing two rows in one
        // call then reports a single change.
        QSignalSpy changed(&model, &ReceiptPaymentsModel::paymentsChanged);
        QVERIFY(model.removeRows(1, 2));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void validity()
    {
        PaymentTerminal terminal;
        // Cash has neither the terminal nor the reference flag, so an amount is enough. The card
        // has both, and either one missing makes the payment invalid.
        QVERIFY(payment(m_cash.get(), 1).isValid());
        QVERIFY(!payment(m_card.get(), 1, 0, &terminal).isValid());
        QVERIFY(!payment(m_card.get(), 1, 0, nullptr, QStringLiteral("1234")).isValid());
        QVERIFY(payment(m_card.get(), 1, 0, &terminal, QStringLiteral("1234")).isValid());
    }

    void theKindsListFivePayments()
    {
        QComboBox box;
        // The combo box does not take ownership of the shared model, which stays usable after the
        // box is gone.
        box.setModel(PaymentsModel::instance());
        QStringList captions;
        for (int i = 0; i < box.count(); ++i)
            captions << box.itemText(i);
        QCOMPARE(captions, QStringList({ "Gotovina", "Kredit", "Ček", "Kartica", "Virman-Odloženo" }));
        // An invalid index is answered with a caption for "unknown" instead of an empty value, for
        // display and tooltip alike.
        QCOMPARE(PaymentsModel::instance()->data(QModelIndex()).toString(), QStringLiteral("Nepoznato"));
        QCOMPARE(PaymentsModel::instance()->data(QModelIndex(), Qt::ToolTipRole).toString(), QStringLiteral("Nepoznato"));
        // Asked for a role it does not serve, the model returns an invalid variant even for a
        // valid row.
        QVERIFY(!PaymentsModel::instance()->data(PaymentsModel::instance()->index(1), Qt::EditRole).isValid());
    }
};

// The icon and combo box tests need a GUI application object, which this macro creates before the
// test object runs.
QTEST_MAIN(TestReceiptPayments)
#include "tst_receiptpayments.moc"
