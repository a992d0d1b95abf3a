// The fiscal printer menu, made by class name and bound to the fake fiscal printer in its own
// thread: its entries, the X and Z reports, the tool bar and the windows it opens.
#include "fiscaldaysdatabase.h"
#include "core/object.h"
#include "db/baza.h"
#include "fiscal/framework/fiscalprinterform.h"
#include "fiscal/framework/fiscalprinterklenform.h"
#include "fiscal/framework/fiscalprintermenu.h"
#include "fiscal/tickets/ticketprinter.h"
#include "logcapture.h"
#include "sim/fakefiscalprinterrig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest>

namespace {
// Reads the rig's list of calls anew each time, so the QTRY macros can poll it while the printer
// works in its own thread.
int callCount(const FakeFiscalPrinterRig &rig, const QString &slot)
{
    return rig.printer->callNames().count(slot);
}

// Returns the first top level widget that casts to T, or nullptr when there is none. If two
// windows of one type were open, it could return either, so the tests delete each window they
// find.
template<typename T>
T *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(w))
            return found;
    return nullptr;
}
} // namespace

// Each test gets a fresh log, rig and menu from init(), while the database is made once and serves
// the whole run. The menu starts without a printer, and each test binds one itself by path.
class TestFiscalPrinterMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_db.reset(new FiscalDaysDatabase);
        QVERIFY(m_db->isReady());
        // Puts the class into the map that init() reads. Without this entry the lookup there would
        // give a null pointer, and newInstance() would be called on it.
        Object::addMetaObject(&FiscalPrinterMenu::staticMetaObject);
    }
    void init()
    {
        // The log comes first so that it also catches what the rig and the menu write while they
        // are being built.
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_rig.reset(new FakeFiscalPrinterRig);
        QVERIFY(m_rig->isReady());
        // newInstance() returns a plain QObject, or null when no invokable constructor fits, so
        // the cast result is checked on the next line before use.
        m_menu.reset(qobject_cast<FiscalPrinterMenu *>(Object::metaObjectMap.value("FiscalPrinterMenu")->newInstance()));
        QVERIFY(m_menu);
        m_menu->setObjectName("fp-menu");
        Object::registerObject("/fp-menu", m_menu.data());
    }
    void cleanup()
    {
        // The runner set by a test captures that test's local variables by reference. They are
        // gone by now, so it is removed before anything else can open a dialog.
        Baza::setDialogRunner(nullptr);
        // The path is taken out of the map while the menu still exists, so no lookup can reach a
        // deleted object.
        Object::objectMap.remove("/fp-menu");
        // Torn down in the reverse order of init(): the menu is bound to the rig's printer and
        // goes before it, and the log goes last.
        m_menu.reset();
        m_rig.reset();
        m_log.reset();
    }

    void entriesInOrder()
    {
        QToolBar *early = m_menu->getToolBar();
        QSignalSpy changed(m_menu.data(), &FiscalPrinterMenu::printerChanged);
        // The same path is set twice, and the second call must not emit printerChanged again or
        // add the entries a second time.
        m_menu->setProperty("printer", "/fp");
        m_menu->setProperty("printer", "/fp");
        QCOMPARE(changed.size(), 1);
        QStringList texts;
        for (QAction *a : m_menu->actions()) {
            // Each entry becomes "text|status tip" and each separator "-", so one list comparison
            // covers wording, order and grouping.
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text() + "|" + a->statusTip());
            QVERIFY(a->isSeparator() || !a->icon().isNull());
        }
        QCOMPARE(texts, QStringList({ "Provjera potpisa|Provjera elektronskog potpisa", "Uplata/isplata|Uplata/isplata",
                                      "Fioka za novac|Fioka za novac", "Mapiranje poreza|Mapiranje poreza",
                                      "Presjek stanja (&X)|Presjek stanja (X)",
                                      QString::fromUtf8("Dnevni izvještaj (&Z)|Dnevni izvještaj (Z)"), "-",
                                      QString::fromUtf8("&Duplikat poslednjeg računa|Štampa kopije poslednjeg računa"),
                                      "-", "&Fioka za novac|Otvori fioku za novac", "-",
                                      QString::fromUtf8("&Status|Status fiskalnog štampača"),
                                      QString::fromUtf8("&Elektronski žurnal (KLEN)|Elektronski zurnal") }));
        // A tool bar made before the printer stays empty.
        QVERIFY(early->actions().isEmpty());
        delete early;

        // Index 4 is the X report, counting from 0 in the list above. The call arrives in the
        // printer's thread, hence the polling for up to 10 seconds.
        m_menu->actions().at(4)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(callCount(*m_rig, "xReport"), 1, 10000);
    }

    void zReportAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("confirmed") << "Z Izvjestaj" << 1;
        QTest::newRow("cancelled") << "Odustani" << 0;
    }
    void zReportAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, sent);
        // No printer is set yet, so the call must only log a critical line. No dialog runner is
        // installed at this point either.
        m_menu->zReportShowDialog();
        QVERIFY(m_log->contains(QtCriticalMsg, "nije dodijeljen fiskalni stampac"));
        m_menu->setPrinter("/fp");
        QString question;
        // Stands in for running the dialog: it keeps the question, clicks the button whose text
        // equals the answer, and returns the result which that click left in the box.
        Baza::setDialogRunner([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            question = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == answer)
                    b->click();
            return box->result();
        });
        m_menu->zReportShowDialog();
        QCOMPARE(question, QStringLiteral("Da li zelite da zakljucite fiskalni dan?"));
        if (sent)
            QTRY_COMPARE_WITH_TIMEOUT(callCount(*m_rig, "zReport"), 1, 10000);
        // Waiting until the printer is idle gives a wrong call time to show up: a report sent
        // after "Odustani", or a second one after "Z Izvjestaj".
        QVERIFY(m_rig->waitUntilIdle());
        QCOMPARE(callCount(*m_rig, "zReport"), sent);
    }

    void windowsOpenBound()
    {
        m_menu->setPrinter("/fp");
        m_menu->showInfoForm();
        // The scoped pointer deletes the window at the end of the test, so it is not left among
        // the top level widgets for a later search.
        QScopedPointer<FiscalPrinterForm> info(openWindow<FiscalPrinterForm>());
        QVERIFY(info);
        QCOMPARE(info->printer(), QStringLiteral("/fp"));
        m_menu->showKlenForm();
        QScopedPointer<FiscalPrinterKlenForm> klen(openWindow<FiscalPrinterKlenForm>());
        QVERIFY(klen);
        QCOMPARE(klen->printer(), QStringLiteral("/fp"));
    }

    void iconFollowsThePrinter()
    {
        m_menu->setPrinter("/fp");
        for (const char *state : { "working", "ready", "error" }) {
            // The key is read again before each state, so every state must change the icon from
            // the previous one, not just from the first. The slot is invoked in the printer's
            // thread, so the change is polled for.
            const qint64 before = m_menu->icon().cacheKey();
            QMetaObject::invokeMethod(m_rig->printer, state);
            QTRY_VERIFY2(m_menu->icon().cacheKey() != before, state);
        }
    }

    void ticketPrinterGivesTheFixedEntries()
    {
        TicketPrinter tickets;
        tickets.setDrawerPin(2);
        Object::registerObject("/tp", &tickets);
        QSignalSpy sent(&tickets, &TicketPrinter::sent);
        QSignalSpy changed(m_menu.data(), &FiscalPrinterMenu::printerChanged);
        // A ticket printer brings no entries of its own: 4 remain, against the 13 actions,
        // separators included, that the fiscal printer gives.
        m_menu->setPrinter("/tp");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_menu->actions().size(), 4);
        // Index 2 is the cash drawer entry. The ticket printer lives in the test's thread, so its
        // signal is checked at once, without polling.
        m_menu->actions().at(2)->trigger();
        QCOMPARE(sent.size(), 1);
        QVERIFY(m_log->contains(QtDebugMsg, "Poslata komanda otvori fioku"));
        // A ticket printer does not count as a fiscal one here, so the Z report is refused with
        // the same message as when no printer is set.
        m_menu->zReportShowDialog();
        QVERIFY(m_log->contains(QtCriticalMsg, "nije dodijeljen fiskalni stampac"));
        // The ticket printer is a local object, so its path must leave the map before the function
        // ends.
        Object::objectMap.remove("/tp");
    }

    void badPaths()
    {
        QObject other;
        other.setObjectName("other");
        Object::registerObject("/other", &other);
        // Two failures are told apart: a path with no object gives a critical line, and an object
        // of the wrong kind gives a warning. After both, the printer path is empty and the 4 fixed
        // entries remain.
        m_menu->setPrinter("/nothing");
        QVERIFY(m_log->contains(QtCriticalMsg, "Nije pronadjen uredjaj"));
        m_menu->setPrinter("/other");
        QVERIFY(m_log->contains(QtWarningMsg, "NIJE FISKALNI STAMPAC"));
        QCOMPARE(m_menu->printer(), QString());
        QCOMPARE(m_menu->actions().size(), 4);
        Object::objectMap.remove("/other");
    }

    void missingWindowClassIsTold()
    {
        QString told;
        // Keeps the text of the message box and accepts it without a click. The cast is not
        // checked, so the dialog must be a QMessageBox.
        Baza::setDialogRunner([&](QDialog *dialog) {
            told = qobject_cast<QMessageBox *>(dialog)->text();
            return int(QDialog::Accepted);
        });
        m_menu->showSignatureForm();
        QVERIFY(m_log->contains(QtCriticalMsg, "FiscalSignatureForm"));
        QVERIFY(!told.isEmpty());
    }

private:
    // Members are destroyed in reverse order, so the menu would go first and the log last even if
    // cleanup() had not emptied them.
    QScopedPointer<LogCapture> m_log;
    std::unique_ptr<FiscalDaysDatabase> m_db;
    std::unique_ptr<FakeFiscalPrinterRig> m_rig;
    QScopedPointer<FiscalPrinterMenu> m_menu;
};

QTEST_MAIN(TestFiscalPrinterMenu)
#include "tst_fiscalprintermenu.moc"
