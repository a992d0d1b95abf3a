// The installment plan tab and the payment entry form on a document, on the document
// tests' installation (DocumentDatabase): plans generated from the deferred payments and the keys that drive it, stored
// plans deleted at once, closed documents refused; payment types and terminals cycled by
// their keys, refused payments, and cash paid twice summed into one payment. Today is
// 2026-12-17.
#include "core/systemclock.h"
#include "db/baza.h"
#include "documentdatabase.h"
#include "linesfixture.h"
#include "logcapture.h"
#include "gui/numpadlineedit.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/installmentgeneratorform.h"
#include "trade/documents/selectpaymenttypeform.h"
#include "gui/modaldialog.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/installmentmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace LinesFixture;

namespace {
const QDateTime nowInPaymentforms(QDate(2026, 12, 17), QTime(12, 0));

/// The document tests' installation (its card asks for the terminal and the card's last
/// digits) with what these forms need on top: three terminals, the installation's one named
/// after its bank, a deleted one and another bank's; the article the documents' line names.
bool paymentDatabase()
{
    return DocumentDatabase::prepare()
        && BazaTestDatabase::exec(QStringLiteral("UPDATE payment_terminal SET name = 'Banka A' WHERE id = 1"))
        && BazaTestDatabase::exec(QStringLiteral(
            "INSERT INTO payment_terminal (id, name, deleted) VALUES (2, 'Stara', 1), (3, 'Banka B', 0)"))
        && storeArticles({ article(7, 10, -1)->id() });
}

/// The installation's card and where the form lists it.
const PaymentType *card()
{
    return static_cast<const PaymentType *>(
        PaymentTypeModel::instance()->map.value(DocumentDatabase::paymentTypeId(PaymentType::CARD)));
}
int listed(const SelectPaymentTypeForm &form, const PaymentType *type)
{
    return type ? form.placanjeComboBox->findText(type->name()) : -1;
}

/// A stored document of 100.00 worth of lines with a deferred payment of `deferred`.
std::unique_ptr<Document> document(double deferred)
{
    auto doc = std::make_unique<Document>();
    doc->setIssueDate(nowInPaymentforms);
    doc->setStatus(QStringLiteral("open"));
    DocumentItem *l = line(7, 1);
    l->setPrice(100);
    doc->documentItemModel->add(l);
    if (deferred != 0) {
        auto *p = new DocumentPayment;
        p->setPaymentType(
            static_cast<PaymentType *>(PaymentTypeModel::instance()->map.value(DocumentDatabase::instalmentPaymentTypeId())));
        p->setPrice(deferred);
        p->setReceived(deferred);
        doc->documentPaymentModel->add(p);
    }
    doc->dbSave();
    return doc;
}

QStringList amounts(InstallmentModel *plan)
{
    QStringList result;
    for (const Record *row : plan->rows)
        result << QString::number(row->value(QStringLiteral("amount")).toDouble(), 'f', 2);
    return result;
}

int stored(const QString &table)
{
    return BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value(0).value(0).toInt();
}
} // namespace

class TestPaymentForms : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;

private slots:
    void initTestCase()
    {
        SystemClock::setFixed(nowInPaymentforms);
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        QVERIFY(paymentDatabase());
        openModels();
        LogCapture quiet;
        quiet.setQuiet(true);
        QCOMPARE(PaymentTypeModel::instance()->rowCount(), stored(QStringLiteral("payment_type")));
        QCOMPARE(PaymentTerminalModel::instance()->rowCount(), 3);
        QVERIFY(card() && card()->value(QStringLiteral("terminal")).toBool());
        QVERIFY(DocumentDatabase::instalmentPaymentTypeId());
        SubjectModel::instance();
    }
    void cleanup() { BazaTestDatabase::pointAt(*m_db); }
    void cleanupTestCase()
    {
        m_on.reset();
        m_db.reset();
        SyncTables::dropMysqlSchema();
        SystemClock::reset();
    }

    void plan_data()
    {
        QTest::addColumn<double>("deferred");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("instalments");
        QTest::addColumn<bool>("warned");
        QTest::newRow("100.00 in 3") << 100.0 << "3" << "" << QStringList{ "33.33", "33.33", "33.34" } << false;
        QTest::newRow("100.00 in the default 6") << 100.0 << "" << "" << QStringList{ "16.67", "16.67", "16.67", "16.67", "16.67", "16.65" } << false;
        QTest::newRow("30 a month covers it in 4") << 100.0 << "6" << "30" << QStringList{ "30.00", "30.00", "30.00", "10.00" } << true;
        QTest::newRow("the last takes the rest") << 100.0 << "3" << "20" << QStringList{ "20.00", "20.00", "60.00" } << false;
        QTest::newRow("a negative sum") << -100.0 << "3" << "" << QStringList{ "-33.33", "-33.33", "-33.34" } << false;
        QTest::newRow("nothing deferred") << 0.0 << "3" << "" << QStringList() << true;
        QTest::newRow("no count") << 100.0 << "0" << "" << QStringList() << false;
        QTest::newRow("a count that is no number") << 100.0 << "x" << "" << QStringList() << false;
    }
    void plan()
    {
        QFETCH(double, deferred);
        QFETCH(QString, count);
        QFETCH(QString, amount);
        LogCapture log;
        log.setQuiet(true);
        auto doc = document(deferred);
        InstallmentGeneratorForm form;
        form.setCurrentDocument(doc.get());
        QCOMPARE(form.count->text(), QStringLiteral("6"));
        QCOMPARE(form.installmentNeed->text(), QString::number(deferred, 'f', 2));
        if (!count.isEmpty())
            form.count->setText(count);
        if (count.toInt() < 1 && !count.isEmpty())
            QVERIFY(form.amount->text().isEmpty());
        if (!amount.isEmpty())
            form.amount->setText(amount);
        QSignalSpy changed(&form, &InstallmentGeneratorForm::installmentsChanged);
        form.generate->click();
        QTEST(amounts(doc->installmentModel), "instalments");
        QTEST(log.contains(QtWarningMsg, QStringLiteral(" otplacen u ")), "warned");
        QCOMPARE(changed.count(), 1);
    }

    void datesAndKeys()
    {
        LogCapture quiet;
        quiet.setQuiet(true);
        auto doc = document(100);
        InstallmentGeneratorForm form;
        form.setCurrentDocument(doc.get());
        QCOMPARE(form.firstDate->date(), QDate(2027, 1, 17));
        form.firstDate->setDate(QDate(2027, 1, 31));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        form.count->setFocus();
        form.count->setText(QStringLiteral("4"));
        QTest::keyClick(form.count, Qt::Key_Return);
        QTRY_VERIFY(form.amount->hasFocus());
        QSignalSpy changed(&form, &InstallmentGeneratorForm::installmentsChanged);
        QTest::keyClick(form.amount, Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QList<QDate> due;
        for (const Record *row : doc->installmentModel->rows)
            due << row->value(QStringLiteral("due_date")).toDateTime().date();
        QCOMPARE(due, (QList<QDate>{ QDate(2027, 1, 31), QDate(2027, 2, 28), QDate(2027, 3, 31), QDate(2027, 4, 30) }));
        QVERIFY(doc->installmentModel->rows.first()->value(QStringLiteral("payment_date")).isNull());
        // The plan shows them in the system's format.
        const QAbstractItemModel *plan = form.installmentTable->model();
        QCOMPARE(plan->index(0, 2).data().toString(), QStringLiteral("2027-01-31 00:00:00"));
        // A document a sale: what the form holds for its plan stays the same however many
        // documents it is given.
        const int held = form.findChildren<QObject *>().size();
        for (int i = 0; i < 3; ++i) {
            auto next = document(100 + i);
            form.setCurrentDocument(next.get());
            form.setCurrentDocument(doc.get());
        }
        QCOMPARE(form.findChildren<QObject *>().size(), held);

        // A first due date in the past: those due by today count as paid that day.
        form.firstDate->setDate(QDate(2026, 11, 17));
        form.generate->click();
        QCOMPARE(doc->installmentModel->rows.at(1)->value(QStringLiteral("payment_date")).toDate(), QDate(2026, 12, 17));
        QVERIFY(doc->installmentModel->rows.at(2)->value(QStringLiteral("payment_date")).isNull());
    }

    // Generating again or clearing leaves the stored plan in place until the document's
    // next save deletes it in the save's transaction: a save that fails keeps the stored
    // plan, the next one replaces it.
    void storedPlanGoesWithTheSave_data() { TestDatabase::addDriverRows(); }
    void storedPlanGoesWithTheSave()
    {
        QFETCH(TestDatabase::Driver, driver);
        LogCapture log;
        log.setQuiet(true);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(paymentDatabase());
        auto doc = document(100);
        InstallmentGeneratorForm form;
        form.setCurrentDocument(doc.get());
        form.count->setText(QStringLiteral("3"));
        form.generate->click();
        QVERIFY(doc->dbSave());
        QCOMPARE(stored(QStringLiteral("installment")), 3);

        form.count->setText(QStringLiteral("2"));
        form.generate->click();
        QCOMPARE(doc->installmentModel->rowCount(), 2);
        QCOMPARE(stored(QStringLiteral("installment")), 3);
        const bool sqlite = driver == TestDatabase::SQLite;
        QVERIFY(BazaTestDatabase::exec(
            sqlite ? QStringLiteral("CREATE TRIGGER refuse_plan BEFORE INSERT ON installment BEGIN SELECT "
                                    "RAISE(ABORT, 'odbijeno'); END")
                   : QStringLiteral("CREATE TRIGGER refuse_plan BEFORE INSERT ON installment FOR EACH ROW SIGNAL "
                                    "SQLSTATE '45000' SET MESSAGE_TEXT = 'odbijeno'")));
        QVERIFY(!doc->dbSave());
        QCOMPARE(stored(QStringLiteral("installment")), 3);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse_plan")));
        QVERIFY(doc->dbSave());
        QCOMPARE(stored(QStringLiteral("installment")), 2);

        form.clearInstallments();
        QCOMPARE(doc->installmentModel->rowCount(), 0);
        QCOMPARE(stored(QStringLiteral("installment")), 2);
        QVERIFY(doc->dbSave());
        QCOMPARE(stored(QStringLiteral("installment")), 0);

        // A closed document keeps its plan.
        form.generate->click();
        QVERIFY(doc->dbSave());
        doc->setStatus(QStringLiteral("ok"));
        QSignalSpy changed(&form, &InstallmentGeneratorForm::installmentsChanged);
        form.generate->click();
        form.clearInstallments();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(doc->installmentModel->rowCount(), 2);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("on_generate_clicked Dokument je zaključen i ne može se mijenjati")));
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("clearInstallments Dokument je zaključen i ne može se mijenjati")));
    }

    // A mistyped count builds nothing on the GUI thread: above the limit (360 unless set
    // otherwise) the plan stays as it was, nothing is announced and the user is told the
    // limit; the limit itself is a plan like any other.
    void countAboveTheLimit()
    {
        LogCapture log;
        log.setQuiet(true);
        auto doc = document(100);
        InstallmentGeneratorForm form;
        form.setCurrentDocument(doc.get());
        form.count->setText(QStringLiteral("3"));
        form.generate->click();
        QCOMPARE(doc->installmentModel->rowCount(), 3);
        QCOMPARE(form.maxCount(), 360);

        QStringList told;
        Baza::setDialogRunner([&told](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            told << (box ? box->text() : QStringLiteral("another dialog"));
            return int(QMessageBox::Ok);
        });
        QSignalSpy changed(&form, &InstallmentGeneratorForm::installmentsChanged);
        for (const char *typed : { "361", "100000000" }) {
            form.count->setText(QLatin1String(typed));
            form.generate->click();
            QCOMPARE(doc->installmentModel->rowCount(), 3);
        }
        form.setMaxCount(12);
        form.count->setText(QStringLiteral("13"));
        form.generate->click();
        QCOMPARE(doc->installmentModel->rowCount(), 3);
        QCOMPARE(changed.count(), 0);
        form.count->setText(QStringLiteral("12"));
        form.generate->click();
        Baza::setDialogRunner(nullptr);
        QCOMPARE(doc->installmentModel->rowCount(), 12);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(told, (QStringList{ QString::fromUtf8("Broj rata ne može biti veći od 360."),
                                     QString::fromUtf8("Broj rata ne može biti veći od 360."),
                                     QString::fromUtf8("Broj rata ne može biti veći od 12.") }));
    }

    void paymentEntry()
    {
        LogCapture log;
        log.setQuiet(true);
        auto doc = document(0);
        SelectPaymentTypeForm form;
        form.setDocument(doc.get());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.received->text(), QStringLiteral("100.00"));
        QCOMPARE(form.bank->count(), 2);

        // F3 runs through the types and back to the first; F4 through the terminals.
        const int types = form.placanjeComboBox->count();
        const int cardAt = listed(form, card());
        QVERIFY(cardAt > 0);
        form.placanjeComboBox->setCurrentIndex(0);
        for (int press = 0; press < cardAt; ++press)
            QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(form.placanjeComboBox->currentText(), card()->name());
        QVERIFY(form.bank->isEnabled());
        QCOMPARE(form.reference->placeholderText(), QStringLiteral("Poslednje 4 cifre sa kartice"));
        form.bank->setCurrentIndex(1);
        QTest::keyClick(&form, Qt::Key_F4);
        QCOMPARE(form.bank->currentText(), QStringLiteral("Banka A"));
        QSignalSpy ready(&form, &SelectPaymentTypeForm::paymentReady);
        QTest::keyClick(form.reference, Qt::Key_Return);
        QCOMPARE(ready.count(), 0);
        QVERIFY(!form.addPayment());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Niste popunili sva polja")));
        for (int press = cardAt; press < types; ++press)
            QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(form.placanjeComboBox->currentIndex(), 0);
        // The first listed is the installation's cash, which gives change.
        QCOMPARE(form.placanjeComboBox->currentText(),
                 PaymentTypeModel::instance()->map.value(DocumentDatabase::paymentTypeId(PaymentType::CASH))->name());

        // Refused amounts.
        for (const QString &text : { QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("12,5") }) {
            form.received->setText(text);
            QVERIFY(!form.addPayment());
        }
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Uplaćen iznos mora biti veći od 0")), 3);
        QCOMPARE(doc->documentPaymentModel->rowCount(), 0);

        // Cash twice: one payment; it counts for what was unpaid, the rest is change.
        form.received->setText(QStringLiteral("20.5"));
        QVERIFY(form.addPayment());
        QCOMPARE(form.received->text(), QStringLiteral("79.50"));
        form.received->setText(QStringLiteral("100"));
        QVERIFY(form.addPayment());
        QCOMPARE(doc->documentPaymentModel->rowCount(), 1);
        auto *cash = static_cast<DocumentPayment *>(doc->documentPaymentModel->rows.first());
        QCOMPARE(cash->price(), 100.0);
        QCOMPARE(cash->received(), 120.5);
        QCOMPARE(cash->change(), 20.5);
        QCOMPARE(form.received->text(), QStringLiteral("0.00"));

        // A closed document takes no payment through the button.
        doc->setStatus(QStringLiteral("ok"));
        form.received->setText(QStringLiteral("5"));
        form.addPaymentButton->click();
        QCOMPARE(cash->received(), 120.5);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("on_addPayment_clicked Dokument je zaključen")));
    }

    // The amount typed on the keypad is added at once (a decimal comma read as a point);
    // a keypad closed without a number adds nothing.
    void amountThroughTheKeypad()
    {
        LogCapture log;
        log.setQuiet(true);
        auto doc = document(0);
        SelectPaymentTypeForm form;
        form.setDocument(doc.get());
        form.placanjeComboBox->setCurrentIndex(0);
        QString title;
        ModalDialog::setRunner([&title](QDialog *dialog) {
            title = dialog->windowTitle();
            for (const char *key : { "digit3", "digit5", "comma", "digit5", "enter" })
                dialog->findChild<QToolButton *>(QLatin1String(key))->click();
            return dialog->result();
        });
        form.editPaymentAmount();
        QCOMPARE(title, QStringLiteral("Unesite iznos"));
        QCOMPARE(doc->documentPaymentModel->rowCount(), 1);
        QCOMPARE(doc->documentPaymentModel->price(), 35.5);
        QCOMPARE(form.received->text(), QStringLiteral("64.50"));

        ModalDialog::setRunner([](QDialog *dialog) {
            dialog->findChild<QToolButton *>(QStringLiteral("cancel"))->click();
            return dialog->result();
        });
        form.editPaymentAmount();
        ModalDialog::setRunner({});
        QCOMPARE(doc->documentPaymentModel->price(), 35.5);
        QCOMPARE(form.received->text(), QStringLiteral("64.50"));
    }

    // A subject whose status holds a capital "B" is refused as guarantor; another is taken,
    // a search accepted without a subject removes the guarantor, a rejected one changes nothing.
    void guarantorSearch()
    {
        LogCapture log;
        log.setQuiet(true);
        auto *blocked = new Subject;
        blocked->setId(41);
        blocked->setName(QStringLiteral("Blokiran d.o.o."));
        blocked->insert(QStringLiteral("status"), QStringLiteral("aB"));
        auto *approved = new Subject;
        approved->setId(42);
        approved->setName(QStringLiteral("Odobren d.o.o."));
        approved->insert(QStringLiteral("status"), QStringLiteral("active"));
        SubjectModel::instance()->add(blocked);
        SubjectModel::instance()->add(approved);
        // A way of paying that needs a guarantor.
        auto *guaranteed = new PaymentType;
        guaranteed->setId(PaymentTypeModel::instance()->map.lastKey() + 1);
        guaranteed->setName(QStringLiteral("Garancija"));
        for (const char *flag : { "active", "guarantor" })
            guaranteed->insert(QLatin1String(flag), 1);
        PaymentTypeModel::instance()->add(guaranteed);
        auto doc = document(0);
        SelectPaymentTypeForm form;
        form.setDocument(doc.get());
        form.placanjeComboBox->setCurrentIndex(PaymentTypeModel::instance()->rowCount() - 1);
        QCOMPARE(form.placanjeComboBox->currentText(), QStringLiteral("Garancija"));
        form.received->setText(QStringLiteral("10"));
        QVERIFY(!form.addPayment());
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Niste popunili sva polja")));
        Subject *answer = nullptr;
        int result = QDialog::Accepted;
        ModalDialog::setRunner([&](QDialog *dialog) {
            static_cast<SubjectSearchForm *>(dialog)->subject = answer;
            return result;
        });

        answer = approved;
        form.selectGuarantor();
        QCOMPARE(form.guarantor->text(), QStringLiteral("Odobren d.o.o."));
        form.received->setText(QStringLiteral("10"));
        QVERIFY(form.addPayment());
        QCOMPARE(static_cast<DocumentPayment *>(doc->documentPaymentModel->rows.first())->guarantor(), approved);
        answer = blocked;
        form.selectGuarantor();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Blokiran d.o.o. nema odobrenu prodaju, klijent nije izmijenjen")));
        QCOMPARE(form.guarantor->text(), QStringLiteral("Odobren d.o.o."));
        result = QDialog::Rejected;
        answer = nullptr;
        form.selectGuarantor();
        QCOMPARE(form.guarantor->text(), QStringLiteral("Odobren d.o.o."));
        result = QDialog::Accepted;
        form.selectGuarantor();
        QCOMPARE(form.guarantor->text(), QString());
        ModalDialog::setRunner({});
        doc.reset();
        PaymentTypeModel::instance()->removeId(guaranteed->id());
        SubjectModel::instance()->removeId(41);
        SubjectModel::instance()->removeId(42);
    }

    // A type that needs a terminal, with no terminals defined: a warning, and the payment
    // has no terminal, so it is refused.
    void terminalTypeWithoutTerminals()
    {
        LogCapture log;
        log.setQuiet(true);
        auto doc = document(0);
        SelectPaymentTypeForm form;
        form.setDocument(doc.get());
        PaymentTerminalModel::instance()->setMap({});
        QCOMPARE(PaymentTerminalModel::instance()->rowCount(), 0);
        form.placanjeComboBox->setCurrentIndex(listed(form, card()));
        QCOMPARE(form.placanjeComboBox->currentText(), card()->name());
        form.preparePayment();
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("Platni terminali nisu definisani")));
        form.reference->setText(QStringLiteral("1234"));
        form.received->setText(QStringLiteral("10"));
        QVERIFY(!form.addPayment());
        QCOMPARE(doc->documentPaymentModel->rowCount(), 0);
        PaymentTerminalModel::instance()->load();
        QCOMPARE(PaymentTerminalModel::instance()->rowCount(), 3);
    }
};

QTEST_MAIN(TestPaymentForms)
#include "tst_paymentforms.moc"
