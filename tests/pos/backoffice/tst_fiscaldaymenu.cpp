// "Uplata/isplata" of the fiscal printer menu: the deposit and withdrawal dialog, made by
// class name, books the start and the end of the fiscal day through the POS engine on the
// fake fiscal printer; without an engine nothing is booked and the operator is told.
#include "core/object.h"
#include "enginedatabase.h"
#include "fiscal/framework/fiscalprintermenu.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalprinterrig.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

namespace {
// Answers the deposit and withdrawal dialog with `button` after typing `amount`; message
// boxes are recorded and closed.
void answerDayForm(const char *button, const QString &amount, QStringList *told)
{
    Baza::setDialogRunner([=](QDialog *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            *told << box->text();
            return int(QDialog::Accepted);
        }
        auto *form = qobject_cast<FiscalClosureForm *>(dialog);
        if (!form)
            return int(QDialog::Rejected);
        auto *edit = form->findChild<QLineEdit *>(QByteArray(button) == "start" ? "inDeposit" : "inWithdraw");
        edit->setText(amount);
        form->findChild<QAbstractButton *>(button)->click();
        return form->result();
    });
}

QAction *dayAction(FiscalPrinterMenu &menu)
{
    return menu.actions().at(1);
}
} // namespace

class TestFiscalDayMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Object::addMetaObject(&FiscalClosureForm::staticMetaObject); }
    void cleanup() { Baza::setDialogRunner(nullptr); }

    void startAndEndOfDay()
    {
        ENGINE_SQLITE();
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        FiscalPrinterMenu menu;
        menu.setPrinter("/fp");
        QCOMPARE(dayAction(menu)->text(), QStringLiteral("Uplata/isplata"));
        QStringList told;

        answerDayForm("start", "100", &told);
        dayAction(menu)->trigger();
        QCOMPARE(EngineDatabase::value("SELECT deposit FROM fiscal_closure ORDER BY id DESC").toDouble(), 100.0);
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document WHERE type_id = 9").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.device.cash, 100.0, 10000);

        answerDayForm("stop", "40", &told);
        dayAction(menu)->trigger();
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document WHERE type_id = 10").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.device.cash, 60.0, 10000);
        QVERIFY(told.isEmpty());
        Object::objectMap.remove(QStringLiteral("/tickets"));
        Fiscalizer::one = nullptr;
    }

    void withoutAnEngineTheOperatorIsTold()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        FiscalPrinterMenu menu;
        QStringList told;
        answerDayForm("start", "100", &told);
        dayAction(menu)->trigger();
        QVERIFY(log.contains(QtCriticalMsg, "uplata/isplata nije proknjizena"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(EngineDatabase::value("SELECT COUNT(*) FROM document WHERE type_id = 9").toInt(), 0);
    }
};

QTEST_MAIN(TestFiscalDayMenu)
#include "tst_fiscaldaymenu.moc"
