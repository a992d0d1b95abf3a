// The fiscal printer control panel against the fake fiscal printer in its own thread: every
// button reaches the printer slot of its purpose in the printer's thread, the dialogs are
// answered both ways, and binding by path is checked.
#include "fiscaldaysdatabase.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinterform.h"
#include "logcapture.h"
#include "sim/fakefiscalprinterrig.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
// With the clock held at this moment, a form's untouched period runs from the first of the month
// to the end of the day, as the rows "sum by date" and "detail by date" expect.
const QDateTime kFiscalprinterformNow(QDate(2026, 5, 14), QTime(10, 20, 30));

// Finds the button by object name and presses it with a real mouse event, so a disabled button
// fails the test later by sending nothing. QVERIFY2 returns from this helper alone: the calling
// test runs on, already marked as failed.
void click(QWidget *form, const QString &name)
{
    auto *button = form->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// The calls of `slot` the printer received so far.
QList<FakeFiscalPrinter::Call> callsOf(const FakeFiscalPrinterRig &rig, const QString &slot)
{
    QList<FakeFiscalPrinter::Call> found;
    for (const FakeFiscalPrinter::Call &call : rig.printer->calls())
        if (call.slot == slot)
            found << call;
    return found;
}

// Answers the next message box with the button whose text is `text`.
void answerBox(const QString &text)
{
    // The runner stays installed for later dialogs too, until it is replaced or cleanup removes
    // it. It must be set before the click that opens the box, because the box is answered while
    // that click is still being handled.
    Baza::setDialogRunner([text](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return int(QDialog::Rejected);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == text) {
                // Clicking the box's own button lets QMessageBox record which one was pressed,
                // which a bare result code would not do. A text that matches no button ends as
                // Rejected, just like a foreign dialog.
                b->click();
                return box->result();
            }
        return int(QDialog::Rejected);
    });
}
} // namespace

class TestFiscalPrinterForm : public QObject
{
    Q_OBJECT

private slots:
    // Every started printer reads the fiscal days.
    void initTestCase()
    {
        // Built once, before the first rig, and kept for the whole run.
        m_db.reset(new FiscalDaysDatabase);
        QVERIFY(m_db->isReady());
    }
    void init()
    {
        // The clock is fixed before a test builds its form, so defaults taken from the current
        // time are predictable.
        SystemClock::setFixed(kFiscalprinterformNow);
        // cleanup has already emptied m_log; otherwise the new capture would be constructed before
        // the old one is destroyed.
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        // QtTest calls this after a failed test as well. The runner of manualPayment holds
        // references to locals of that test, so it must not stay installed once the test has
        // returned.
        Baza::setDialogRunner(nullptr);
        SystemClock::reset();
        m_log.reset();
    }

    // `button` is an object name and `slot` the printer slot expected to be called. `typed`
    // depends on the row: keystrokes for the amount, the word "closure" to switch the report to
    // closure numbers, or the whole text of the header or footer. Empty means press the button
    // with the form as it stands.
    void buttonsReachThePrinterInItsThread_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QVariantList>("arguments");
        // The test enters no dates, so these are the form's own defaults: for the fixed 14 May
        // 2026, from 1 May 00:00:00 to 14 May 23:59:59.
        const QDateTime from(QDate(2026, 5, 1), QTime(0, 0, 0));
        const QDateTime to(QDate(2026, 5, 14), QTime(23, 59, 59));
        QTest::newRow("test") << "test" << "" << "test" << QVariantList();
        QTest::newRow("clock") << "setDateTime" << "" << "setDateTime" << QVariantList();
        QTest::newRow("drawer") << "drawer" << "" << "openDrawer" << QVariantList();
        QTest::newRow("cancel receipt") << "cancelReceipt" << "" << "cancelReceipt" << QVariantList();
        QTest::newRow("close receipt") << "closeReceipt" << "" << "closeReceipt" << QVariantList();
        QTest::newRow("copy") << "duplicate" << "" << "lastReceiptCopy" << QVariantList();
        QTest::newRow("deposit") << "Depozit" << "123.45" << "deposit" << QVariantList({ 123.45 });
        QTest::newRow("withdrawal") << "Depozit" << "-20.5" << "deposit" << QVariantList({ -20.5 });
        QTest::newRow("sum by date") << "sumReport" << "" << "sumReportByDate" << QVariantList({ from, to });
        QTest::newRow("detail by date") << "detailReport" << "" << "detailReportByDate" << QVariantList({ from, to });
        // From after to goes out unchanged: the printer refuses it.
        QTest::newRow("sum by closures") << "sumReport" << "closure" << "sumReportByNumber"
                                         << QVariantList({ 9u, 4u });
        QTest::newRow("detail by closures") << "detailReport" << "closure" << "detailReportByNumber"
                                            << QVariantList({ 9u, 4u });
        QTest::newRow("read header") << "readHeader" << "" << "getHeader" << QVariantList();
        QTest::newRow("read footer") << "readFooter" << "" << "getFooter" << QVariantList();
        QTest::newRow("write header") << "writeHeader" << "KELVORA\nd.o.o." << "sendHeader"
                                      << QVariantList({ "KELVORA\nd.o.o." });
        QTest::newRow("write footer") << "writeFooter" << "Hvala" << "sendFooter" << QVariantList({ "Hvala" });
    }
    void buttonsReachThePrinterInItsThread()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, slot);
        QFETCH(QVariantList, arguments);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        // A starting printer asks for its status with a test of its own: the calls counted
        // here are the button's only once that is answered and forgotten.
        QVERIFY(rig.waitUntilInitialised());
        rig.printer->clearCalls();
        FiscalPrinterForm form;
        form.setPrinter(QStringLiteral("/fp"));
        form.show();
        // Tab indexes start at 0, so the form is expected to open on its second tab.
        QCOMPARE(form.findChild<QTabWidget *>("tabWidget")->currentIndex(), 1);
        // The button "Depozit" and the spin box "depozit" differ in the case of one letter.
        // Selecting the old content first makes the typed amount replace it, and Enter has the
        // spin box interpret the text before the button is pressed.
        if (button == "Depozit") {
            auto *spin = form.findChild<QDoubleSpinBox *>("depozit");
            spin->selectAll();
            QTest::keyClicks(spin, typed);
            QTest::keyClick(spin, Qt::Key_Enter);
        } else if (typed == "closure") {
            auto *danOd = form.findChild<QSpinBox *>("danOd");
            // The closure numbers are locked until the radio button is chosen, so the click has to
            // come before the values are set.
            QVERIFY(!danOd->isEnabled());
            QTest::mouseClick(form.findChild<QRadioButton *>("closure"), Qt::LeftButton);
            QVERIFY(danOd->isEnabled());
            danOd->setValue(9);
            form.findChild<QSpinBox *>("danDo")->setValue(4);
        } else if (!typed.isEmpty()) {
            auto *edit = form.findChild<QPlainTextEdit *>(button == "writeHeader" ? "header" : "footer");
            edit->setPlainText(typed);
        }
        click(&form, button);
        // The call is made in another thread, so the test polls while running its event loop, for
        // up to ten seconds. Filtering by slot keeps unrelated calls out of the count.
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, slot).size(), 1, 10000);
        const FakeFiscalPrinter::Call call = callsOf(rig, slot).constFirst();
        QCOMPARE(call.arguments, arguments);
        // Proves that the slot ran in the printer's thread and not in the GUI thread that handled
        // the click.
        QCOMPARE(call.thread, rig.printer->thread());
    }

    void fieldsFollowThePrinter()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        // The text is given to the simulated device, not to the form, so it can appear in the edit
        // only by way of the printer's reading.
        rig.device.header = QStringLiteral("Prodavnica 1");
        // The calls into the printer's thread below block this one: a start-up question still
        // waiting for the device, whose answer this thread reads, would never end.
        QVERIFY(rig.waitUntilInitialised());
        FiscalPrinterForm form;
        form.setPrinter(QStringLiteral("/fp"));
        click(&form, "readHeader");
        auto *header = form.findChild<QPlainTextEdit *>("header");
        QTRY_COMPARE_WITH_TIMEOUT(header->toPlainText(), QStringLiteral("Prodavnica 1"), 10000);
        // The error is set where the printer lives; the label changes once this thread has
        // processed the notification, hence the polling after it.
        rig.inPrinterThread([&] { rig.printer->setLastError(QStringLiteral("Nema papira")); });
        QTRY_COMPARE(form.findChild<QLabel *>("lastError")->text(), QStringLiteral("Nema papira"));
        auto *state = form.findChild<QTableView *>("state");
        QVERIFY(state->model());
        // The status is defined first and then announced by hand, so that the table refreshes with
        // the new entry already in place.
        rig.inPrinterThread([&] { rig.printer->defineStatus(90, QStringLiteral("Nema papira"), true);
            emit rig.printer->statusChanged();
        });
        // The newest status is looked for in the last row, second column.
        QTRY_COMPARE(state->model()->index(state->model()->rowCount() - 1, 1).data().toString(),
                     QStringLiteral("Nema papira"));
    }

    void deleteConfirmation_data()
    {
        // `answer` must equal the button's text exactly, or answerBox falls back to Rejected.
        // `sent` is the number of calls expected and also selects how the test waits.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("confirmed") << QString::fromUtf8("Obriši sve artikle") << 1;
        QTest::newRow("cancelled") << QStringLiteral("Odustani") << 0;
    }
    void deleteConfirmation()
    {
        QFETCH(QString, answer);
        QFETCH(int, sent);
        FakeFiscalPrinterRig rig;
        FiscalPrinterForm form;
        form.setPrinter(QStringLiteral("/fp"));
        answerBox(answer);
        click(&form, "deleteAllItems");
        // A missing call cannot be polled for: a comparison with 0 would pass at once, before a
        // wrong call had time to arrive. The cancelled row therefore waits until the printer has
        // nothing left to do and counts afterwards.
        if (sent)
            QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "deleteAllItems").size(), 1, 10000);
        else
            QVERIFY(rig.waitUntilIdle());
        QCOMPARE(callsOf(rig, "deleteAllItems").size(), sent);
    }

    void manualPayment_data()
    {
        // `row` is the index picked in the combo box and is expected as the second argument.
        // "12.5" with row 3 gives the call (12.5, 3), while "12,5" and "abc" still send a payment,
        // with amount 0. The amount of the "closed" row is not looked at.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<double>("amount");
        QTest::newRow("point") << "12.5" << 3 << true << 12.5;
        QTest::newRow("comma is no number") << "12,5" << 0 << true << 0.0;
        QTest::newRow("letters") << "abc" << 1 << true << 0.0;
        QTest::newRow("closed") << "12.5" << 0 << false << 0.0;
    }
    void manualPayment()
    {
        QFETCH(QString, typed);
        QFETCH(int, row);
        QFETCH(bool, confirmed);
        QFETCH(double, amount);
        FakeFiscalPrinterRig rig;
        FiscalPrinterForm form;
        form.setPrinter(QStringLiteral("/fp"));
        QString preset;
        // The lambda must return an int, so QCOMPARE, which returns without a value, cannot be
        // used inside it. The preset text is carried out by reference and compared after the
        // click.
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>();
            preset = edit->text();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
            dialog->findChild<QComboBox *>()->setCurrentIndex(row);
            if (!confirmed)
                return int(QDialog::Rejected);
            // The dialog is closed through its own button, so its result comes from the form's
            // wiring and not from this test.
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->text() == "Potvrdi")
                    b->click();
            return dialog->result();
        });
        click(&form, "completePayment");
        QCOMPARE(preset, QStringLiteral("0.0"));
        if (!confirmed) {
            QVERIFY(rig.waitUntilIdle());
            QVERIFY(callsOf(rig, "registerPayment").isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "registerPayment").size(), 1, 10000);
        QCOMPARE(callsOf(rig, "registerPayment").constFirst().arguments, QVariantList({ amount, row }));
    }

    void xReportAsksInTheGuiThread()
    {
        FakeFiscalPrinterRig rig;
        FiscalPrinterForm form;
        form.setPrinter(QStringLiteral("/fp"));
        // Picks the choice that just reads the report: xReportInfo must arrive, and the printing
        // slot xReport must not have been called by then.
        answerBox(QString::fromUtf8("Samo pročitaj"));
        click(&form, "xReport");
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "xReportInfo").size(), 1, 10000);
        QVERIFY(callsOf(rig, "xReport").isEmpty());
    }

    void bindingByPath()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        rig.printer->clearCalls();
        QObject other;
        // A registered object that is no printer, to tell a wrong type apart from an unknown path.
        Object::registerObject(QStringLiteral("/other"), &other);
        FiscalPrinterForm form;
        QSignalSpy changed(&form, &FiscalPrinterForm::printerChanged);
        form.setPrinter(QStringLiteral("/fp"));
        // Binding the same path again must change nothing: one signal here, and one call for one
        // click below. A second connection would send the test twice.
        form.setPrinter(QStringLiteral("/fp"));
        QCOMPARE(changed.size(), 1);
        for (const QString &path : { QStringLiteral("/nothing"), QStringLiteral("/other") }) {
            form.setPrinter(path);
            // The double space before the quoted path is part of the text being matched.
            QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("nije pronadjen fiskalni printer  \"%1\"").arg(path)));
        }
        // A refused path leaves the earlier binding in force, both in the property and for the
        // button.
        QCOMPARE(form.printer(), QStringLiteral("/fp"));
        click(&form, "test");
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "test").size(), 1, 10000);
        // Waiting for idle gives a surplus second call time to show up before the final count.
        QVERIFY(rig.waitUntilIdle());
        QCOMPARE(callsOf(rig, "test").size(), 1);
        // The static map outlives this test but `other` does not, so the entry is removed before
        // its pointer goes stale.
        Object::objectMap.remove(QStringLiteral("/other"));
    }

    void createdByThePrinterAndByName()
    {
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        rig.printer->clearCalls();
        // The direct call runs createForm in this thread although the printer lives in another,
        // because widgets may be created only in the GUI thread.
        QMetaObject::invokeMethod(rig.printer, "createForm", Qt::DirectConnection);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Kreiram formu za fiskalni")));
        FiscalPrinterForm *opened = nullptr;
        // createForm hands back no pointer, so the new form is searched for among the top-level
        // windows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<FiscalPrinterForm *>(w))
                opened = f;
        QVERIFY(opened && opened->isVisible());
        click(opened, "drawer");
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "openDrawer").size(), 1, 10000);
        // The test disposes of the form itself, while the printer it is bound to still exists.
        delete opened;

        Object::addMetaObject(&FiscalPrinterForm::staticMetaObject);
        // newInstance returns null unless the class has an invokable constructor that takes no
        // arguments. The form is then bound through its property by name, with no use of its C++
        // type.
        QScopedPointer<QObject> made(Object::metaObjectMap.value("FiscalPrinterForm")->newInstance());
        QVERIFY(made);
        made->setProperty("printer", QStringLiteral("/fp"));
        click(qobject_cast<QWidget *>(made.data()), "test");
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(rig, "test").size(), 1, 10000);
    }

private:
    // Replaced for each test, whereas the database below is shared by the whole run.
    QScopedPointer<LogCapture> m_log;
    std::unique_ptr<FiscalDaysDatabase> m_db;
};

QTEST_MAIN(TestFiscalPrinterForm)
#include "tst_fiscalprinterform.moc"
