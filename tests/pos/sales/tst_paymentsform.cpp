// The payments tab: the rules of each way of paying (references, change, sole payments,
// large amounts), its keys, the due date, and the step-by-step payment window.
#include "enginedatabase.h"
#include "gui/modaldialog.h"
#include "gui/numpadlineedit.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/paymentwizardform.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QComboBox>
#include <QDialog>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

enum TypeId { ChangeCash = 21, CardType = 23, Transfer = 24, Voucher = 25, Sole = 26, Plain = 27, Terminal = 28, Guarantor = 29 };

void addType(int id, const char *name, int fiscal, bool reference, bool change, bool sole)
{
    auto *type = new PaymentType;
    type->insert("id", id);
    type->insert("name", QString::fromLatin1(name));
    type->insert("active", 1);
    type->insert("fiscal_id", fiscal);
    type->insert("reference", reference ? 1 : 0);
    type->insert("change", change ? 1 : 0);
    type->insert("sole", sole ? 1 : 0);
    PaymentTypeModel::instance()->add(type);
}

PaymentType *typeOf(int id)
{
    return static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(id));
}

/// Three terminals in the shared model for one test, the middle one withdrawn.
struct Terminals
{
    Terminals()
    {
        add(71, "Banka A", 0);
        add(72, "Banka B", 1);
        add(73, "Banka C", 0);
    }
    ~Terminals()
    {
        for (int id : { 71, 72, 73 })
            PaymentTerminalModel::instance()->removeId(id);
    }
    static void add(int id, const char *name, int deleted)
    {
        auto *terminal = new PaymentTerminal;
        terminal->insert("id", id);
        terminal->insert("name", QString::fromLatin1(name));
        terminal->insert("deleted", deleted);
        PaymentTerminalModel::instance()->add(terminal);
    }
};

} // namespace

class TestPaymentsForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<Document> m_document;
    std::unique_ptr<PaymentsForm> m_form;
    int m_dialogs = 0;

    QComboBox *typeBox() { return m_form->findChild<QComboBox *>("placanjeComboBox"); }
    NumpadLineEdit *received() { return m_form->findChild<NumpadLineEdit *>("received"); }
    QLineEdit *reference() { return m_form->findChild<QLineEdit *>("reference"); }
    void choose(int typeId) { typeBox()->setCurrentIndex(PaymentTypeModel::instance()->rows.indexOf(typeOf(typeId))); }
    /// A document of one line worth `total`.
    void setTotal(double total)
    {
        m_document.reset(new Document);
        m_document->setTypeId(1);
        m_document->documentItemModel->add(DocumentDatabase::line("Kafa", 1, total));
        m_form->setDocument(m_document.get());
    }
    /// Answers the amount confirmation with `accept`, counting the boxes.
    void answerConfirmation(bool accept)
    {
        ModalDialog::setRunner([this, accept](QDialog *dialog) {
            ++m_dialogs;
            auto *box = qobject_cast<QMessageBox *>(dialog);
            for (QAbstractButton *button : box->buttons())
                if (box->buttonRole(button) == (accept ? QMessageBox::AcceptRole : QMessageBox::RejectRole))
                    button->click();
            return accept ? QDialog::Accepted : QDialog::Rejected;
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        addType(ChangeCash, "Gotovina s kusurom", 0, false, true, false);
        addType(CardType, "Kartica", 3, true, false, false);
        addType(Transfer, "Virman", 4, true, false, false);
        addType(Voucher, "Vaucer", 5, true, false, false);
        addType(Sole, "Odlozeno", 1, false, false, true);
        addType(Plain, "Cek", 2, false, false, false);
        addType(Terminal, "POS terminal", 3, false, false, false);
        typeOf(Terminal)->insert("terminal", 1);
        addType(Guarantor, "Kredit", 1, false, false, false);
        typeOf(Guarantor)->insert("guarantor", 1);
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_form.reset(new PaymentsForm);
        m_dialogs = 0;
        answerConfirmation(true);
        setTotal(15.50);
    }
    void cleanup()
    {
        ModalDialog::setRunner(nullptr);
        m_form.reset();
        m_document.reset();
        m_log.reset();
    }
    void cleanupTestCase() { SystemClock::reset(); }

    void referencePatterns_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("complaint");
        QTest::newRow("card, four digits") << int(CardType) << "5678" << true << false;
        QTest::newRow("card, three digits") << int(CardType) << "567" << false << true;
        QTest::newRow("card, pattern inside the text") << int(CardType) << "x56789" << true << false;
        QTest::newRow("card, empty: silent") << int(CardType) << "" << false << false;
        QTest::newRow("card, control characters") << int(CardType) << "\x01\x02\t" << false << true;
        QTest::newRow("voucher") << int(Voucher) << "7-2031-50607080" << true << false;
        QTest::newRow("voucher starting with 0") << int(Voucher) << "0-2031-50607080" << false << true;
        QTest::newRow("transfer") << int(Transfer) << "123" << true << false;
    }
    void referencePatterns()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, ready);
        QFETCH(bool, complaint);
        choose(type);
        QVERIFY(!reference()->isHidden());
        reference()->setText(text);
        QSignalSpy readySpy(m_form.get(), &PaymentsForm::paymentReady);
        QCOMPARE(m_form->preparePayment(), ready);
        QCOMPARE(readySpy.count(), ready ? 1 : 0);
        QCOMPARE(m_log->contains(QtCriticalMsg, "Nije zadovoljen format reference"), complaint);
        QCOMPARE(m_form->pendingPayment().reference, text);
    }

    // Unpaid 15.50: what is taken, what counts, and what is refused.
    // Paid in full, the amount field shows nothing left to pay: "0.00", never "-0.00" from
    // the cents the sums carry.
    void paidSaleLeavesZero_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::newRow("sum above its cents") << QList<double> { 0.1, 0.2 };
        QTest::newRow("sum below its cents") << QList<double> { 0.02, 0.15 };
    }
    void paidSaleLeavesZero()
    {
        QFETCH(QList<double>, prices);
        m_document.reset(new Document);
        m_document->setTypeId(1);
        double sum = 0;
        for (double price : prices) {
            m_document->documentItemModel->add(DocumentDatabase::line("Kafa", 1, price));
            sum += price;
        }
        m_form->setDocument(m_document.get());
        choose(int(Plain));
        received()->setText(QString::number(sum, 'f', 2));
        QVERIFY(m_form->addPayment());
        QCOMPARE(received()->text(), QStringLiteral("0.00"));
    }

    void amounts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("added");
        QTest::addColumn<double>("receivedValue");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("message");
        QTest::newRow("change type gives change") << int(ChangeCash) << "20" << true << 20.0 << 15.50 << "";
        QTest::newRow("no change on a cheque")
            << int(Plain) << "20" << false << 0.0 << 0.0 << "Za ovu vrstu plaćanja nije dozvoljen kusur";
        QTest::newRow("half a cent passes any type") << int(Plain) << "15.505" << true << 15.505 << 15.50 << "";
        QTest::newRow("part payment") << int(Plain) << "10" << true << 10.0 << 10.0 << "";
        QTest::newRow("comma") << int(Plain) << "1,5" << false << 0.0 << 0.0 << "Neispravan iznos 1,5";
        QTest::newRow("letters") << int(Plain) << "abc" << false << 0.0 << 0.0 << "Neispravan iznos abc";
        QTest::newRow("infinite") << int(Plain) << "inf" << false << 0.0 << 0.0 << "Neispravan iznos inf";
        QTest::newRow("terminal required, none current")
            << int(Terminal) << "10" << false << 0.0 << 0.0 << "Niste popunili sva polja";
        QTest::newRow("guarantor required, none chosen")
            << int(Guarantor) << "10" << false << 0.0 << 0.0 << QString::fromUtf8("Plaćanje nije spremno");
        QTest::newRow("card without reference")
            << int(CardType) << "10" << false << 0.0 << 0.0 << QString::fromUtf8("Plaćanje nije spremno");
    }
    void amounts()
    {
        QFETCH(int, type);
        QFETCH(QString, amount);
        QFETCH(bool, added);
        QFETCH(double, receivedValue);
        QFETCH(double, price);
        QFETCH(QString, message);
        choose(type);
        received()->setText(amount);
        QSignalSpy changed(m_form.get(), &PaymentsForm::paymentsChanged);
        QCOMPARE(m_form->addPayment(), added);
        DocumentPaymentModel *payments = m_document->documentPaymentModel;
        QCOMPARE(payments->rowCount(), added ? 1 : 0);
        QCOMPARE(changed.count(), added ? 1 : 0);
        if (added) {
            QCOMPARE(payments->at(0)->received(), receivedValue);
            QVERIFY(qAbs(payments->at(0)->price() - price) < 1e-9);
            QCOMPARE(payments->at(0)->paymentType(), typeOf(type));
            // Every change of the payments puts the way of paying back on cash.
            QCOMPARE(m_form->selectedType(), PaymentTypeModel::instance()->defaultPayment(PaymentType::CASH));
        } else {
            QVERIFY2(m_log->contains(QtCriticalMsg, message) || m_log->contains(QtWarningMsg, message),
                     qPrintable(message));
        }
    }

    void largeAmountAsks_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("rows");
        QTest::newRow("just above a hundred times") << 10.0 << "1000.01" << true << 1 << 1;
        QTest::newRow("a hundred times") << 10.0 << "1000" << true << 0 << 1;
        QTest::newRow("refused") << 10.0 << "1000.01" << false << 1 << 0;
        QTest::newRow("empty document asks always") << 0.0 << "1" << true << 1 << 1;
        QTest::newRow("huge") << 10.0 << "1e300" << false << 1 << 0;
    }
    void largeAmountAsks()
    {
        QFETCH(double, total);
        QFETCH(QString, amount);
        QFETCH(bool, accept);
        QFETCH(int, asked);
        QFETCH(int, rows);
        setTotal(total);
        answerConfirmation(accept);
        choose(ChangeCash);
        received()->setText(amount);
        m_form->addPayment();
        QCOMPARE(m_dialogs, asked);
        QCOMPARE(m_document->documentPaymentModel->rowCount(), rows);
    }

    void solePayments()
    {
        choose(Sole);
        received()->setText("5");
        QVERIFY(m_form->addPayment());
        choose(Plain);
        received()->setText("5");
        QVERIFY(!m_form->addPayment());
        QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("Na dokumentu već postoji plaćanje koje se ne može")));

        setTotal(15.50);
        choose(Plain);
        received()->setText("5");
        QVERIFY(m_form->addPayment());
        choose(Sole);
        received()->setText("5");
        QVERIFY(!m_form->addPayment());
        QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("Odabrano plaćanje se ne može kombinovati")));
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 1);
    }

    void closedDocumentAndNoDocument()
    {
        m_document->setStatus("ok");
        received()->setText("5");
        m_form->on_addPayment_clicked();
        m_form->deleteSelected();
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 0);
        QVERIFY(m_log->contains(QtCriticalMsg,
                                QString::fromUtf8("on_addPayment_clicked Dokument je zaključen i ne može se mijenjati")));
        QVERIFY(m_log->contains(QtCriticalMsg, QString::fromUtf8("deleteSelected Dokument je zaključen")));

        PaymentsForm bare;
        QVERIFY(!bare.addPayment());
        bare.deleteSelected();
        bare.clear();
        QVERIFY(m_log->contains(QtWarningMsg, "Nije postavljen dokument"));
    }

    // The amount field's sign is a euro: the icon theme's currency picture, the one the
    // resource name stands for, is a dollar.
    void amountFieldShowsAEuro()
    {
        QAction *amount = nullptr;
        for (QAction *action : received()->actions())
            amount = action->toolTip() == QStringLiteral("Iznos za uplatu") ? action : amount;
        QVERIFY(amount);
        const QImage sign = amount->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!sign.isNull());
        bool drawn = false;
        for (int y = 0; y < sign.height() && !drawn; ++y) {
            for (int x = 0; x < sign.width() && !drawn; ++x)
                drawn = qAlpha(sign.pixel(x, y)) > 0;
        }
        QVERIFY(drawn);
        const QImage dollar =
            QIcon(QStringLiteral(":/RES/euro.png")).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!dollar.isNull());
        QVERIFY(sign != dollar);
    }

    void keys()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QComboBox *box = typeBox();
        box->setCurrentIndex(box->count() - 1);
        QTest::keyClick(m_form.get(), Qt::Key_F3);
        QCOMPARE(box->currentIndex(), 0);

        choose(ChangeCash);
        received()->setText("4");
        QTest::keyClick(received(), Qt::Key_Return);
        choose(Plain);
        received()->setText("3");
        QTest::keyClick(received(), Qt::Key_Return);
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 2);
        auto *table = m_form->findChild<QTableView *>("payments");
        QCOMPARE(table->currentIndex().row(), 1);
        QTest::keyClick(received(), Qt::Key_Up);
        QCOMPARE(table->currentIndex().row(), 0);

        // Nothing selected: only a warning.
        table->clearSelection();
        m_form->deleteSelected();
        QVERIFY(m_log->contains(QtWarningMsg, "Nije odabrano placanje za brisanje"));
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 2);
    }

    // Terminals not deleted are offered and F4 runs through them; cash goes into one row;
    // Ctrl+D deletes the selected row; clear() empties the table and puts the first type back;
    // a first payment whose type is not loaded blocks nothing.
    void rowsAndKeys()
    {
        Terminals terminals;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto *bank = m_form->findChild<QComboBox *>("bank");
        QCOMPARE(bank->count(), 2);
        bank->setCurrentIndex(0);
        QTest::keyClick(m_form.get(), Qt::Key_F4);
        QCOMPARE(bank->currentText(), QStringLiteral("Banka C"));
        QTest::keyClick(m_form.get(), Qt::Key_F4);
        QCOMPARE(bank->currentText(), QStringLiteral("Banka A"));

        DocumentPaymentModel *payments = m_document->documentPaymentModel;
        for (const char *amount : { "5", "3" }) {
            received()->setText(amount);
            QTest::keyClick(received(), Qt::Key_Return);
        }
        QCOMPARE(payments->rowCount(), 1);
        QCOMPARE(payments->at(0)->received(), 8.0);
        choose(Plain);
        received()->setText("2");
        QTest::keyClick(received(), Qt::Key_Return);
        QCOMPARE(payments->rowCount(), 2);
        auto *table = m_form->findChild<QTableView *>("payments");
        table->selectRow(1);
        // Typed where the cashier types: in the amount field.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        received()->setFocus();
        QTest::keyClick(received(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(payments->rowCount(), 1);
        QCOMPARE(payments->at(0)->received(), 8.0);

        choose(Plain);
        reference()->setText("stara");
        QSignalSpy changed(m_form.get(), &PaymentsForm::paymentsChanged);
        m_form->clear();
        QCOMPARE(payments->rowCount(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(typeBox()->currentIndex(), 0);
        QVERIFY(reference()->text().isEmpty());

        // A payment of a type that is no longer loaded: warned, and the next payment passes.
        auto *orphan = new DocumentPayment;
        orphan->insert("payment_type_id", 999);
        orphan->setReceived(1);
        orphan->setPrice(1);
        payments->add(orphan);
        choose(Plain);
        received()->setText("2");
        QVERIFY(m_form->addPayment());
        QCOMPARE(payments->rowCount(), 2);
        QVERIFY(m_log->contains(QtWarningMsg, QString::fromUtf8("Vrsta prvog plaćanja nije učitana")));
    }

    // A negative amount pays nothing back on a sale; a return is paid out with one.
    void negativeAmounts()
    {
        received()->setText("-5");
        QVERIFY(!m_form->addPayment());
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 0);
        QVERIFY(m_log->contains(QtWarningMsg, "Neispravan iznos -5"));

        setTotal(-15.50);
        received()->setText("-15.50");
        QVERIFY(m_form->addPayment());
        QCOMPARE(m_document->documentPaymentModel->at(0)->price(), -15.50);
    }

    void upDownOnAnEmptyTable()
    {
        QTest::keyClick(received(), Qt::Key_Down);
        QCOMPARE(m_document->documentPaymentModel->rowCount(), 0);
    }

    void dueDays()
    {
        QSignalSpy spy(m_form.get(), &PaymentsForm::dueDaysChanged);
        m_form->setDueDays(m_form->dueDays());
        QCOMPARE(spy.count(), 0);
        m_form->setDueDays(10);
        QCOMPARE(spy.count(), 1);
        auto *date = m_form->findChild<QDateTimeEdit *>("dueDate");
        QCOMPARE(date->dateTime(), EngineDatabase::now().addDays(10));
        date->setDateTime(EngineDatabase::now().addDays(3));
        QCOMPARE(m_form->dueDays(), 3);
    }

    void wizardPages()
    {
        Terminals terminals;
        PaymentWizardForm wizard;
        auto *pages = wizard.findChild<QStackedWidget *>("stackedWidget");
        auto *back = wizard.findChild<QToolButton *>("back");
        auto *next = wizard.findChild<QToolButton *>("next");
        back->click();
        QCOMPARE(pages->currentIndex(), 0);
        next->click();
        next->click();
        next->click();
        QCOMPARE(pages->currentIndex(), 2);
        for (const char *field : { "lineEdit_2", "lineEdit_3", "lineEdit_4" })
            QVERIFY(wizard.findChild<QLineEdit *>(field)->text().isEmpty());
        back->click();
        auto *referenceEdit = wizard.findChild<QLineEdit *>("reference");
        auto *terminal = wizard.findChild<QListView *>("terminal");
        terminal->setCurrentIndex(terminal->model()->index(0, 1));
        QTest::keyClick(referenceEdit, Qt::Key_Down);
        QVERIFY(referenceEdit->text().isEmpty());
        QVERIFY(m_log->contains(QtDebugMsg, "lineEdit -> Qt::Key_Down"));
        QCOMPARE(terminal->currentIndex().row(), 1);
        QTest::keyClick(referenceEdit, Qt::Key_Up);
        QCOMPARE(terminal->currentIndex().row(), 0);
        QTest::keyClick(referenceEdit, Qt::Key_Return);
        QCOMPARE(pages->currentIndex(), 2);
    }
};

QTEST_MAIN(TestPaymentsForm)
#include "tst_paymentsform.moc"
