// The ticket printer's panel: what an operator sees of the printer's state, and the two
// buttons that make the printer announce an outcome as if it had printed or failed.
#include "fiscal/tickets/epson.h"
#include "fiscal/tickets/ticketprinterform.h"
#include "io/port.h"

#include "logcapture.h"
#include "registryscope.h"

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {
// The helpers find the panel's widgets by object name, so renaming one in the form breaks these
// tests. The result is not checked: a missing child is a null pointer and crashes the test instead
// of failing it.
QString title(const TicketPrinterForm &form)
{
    return form.findChild<QGroupBox *>(QStringLiteral("group"))->title();
}

QString state(const TicketPrinterForm &form)
{
    return form.findChild<QLabel *>(QStringLiteral("state"))->text();
}

QToolButton *button(const TicketPrinterForm &form, const char *name)
{
    return form.findChild<QToolButton *>(QLatin1String(name));
}
} // namespace

// The tests read the panel through its labels and drive it through the printer's signals or its
// own buttons. A form finds its printer by a registry path, so the printer is registered before
// setViewee() is called.
class TestTicketPrinterForm : public QObject
{
    Q_OBJECT

private slots:
    void startsUnboundWithHiddenButtons()
    {
        // Creation through the meta-object works only while the form has an invokable constructor
        // that takes no arguments.
        QScopedPointer<QObject> made(TicketPrinterForm::staticMetaObject.newInstance());
        auto *form = qobject_cast<TicketPrinterForm *>(made.data());
        QVERIFY(form);
        // A child of a hidden window is never visible, so without show() the checks for hidden
        // buttons would pass whatever the form did.
        form->show();
        QCOMPARE(form->objectName(), QStringLiteral("TicketPrinterForm"));
        QCOMPARE(form->windowTitle(), QStringLiteral("T"));
        QCOMPARE(title(*form), QStringLiteral("Forma nije konfigurisana!"));
        QCOMPARE(state(*form), QStringLiteral("Nije dodijeljen stampac"));
        // Its pictures are the program's own.
        QVERIFY(!form->findChild<QLabel *>(QStringLiteral("icom"))->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!button(*form, "debug1")->icon().isNull());
        QVERIFY(!button(*form, "debug0")->icon().isNull());
        QVERIFY(!button(*form, "debug1")->isVisible());
        QVERIFY(!button(*form, "debug0")->isVisible());
        form->showControls();
        QVERIFY(button(*form, "debug1")->isVisible());
        QVERIFY(button(*form, "debug0")->isVisible());
    }

    // Busy ending without an outcome leaves the last text in place.
    void followsThePrintersState()
    {
        // Locals are destroyed in reverse order: the form goes before the printer it watches, and
        // the scope goes last.
        RegistryScope scope;
        Epson printer;
        printer.setObjectName(QStringLiteral("Ulaz 1"));
        scope.add(QStringLiteral("/ulaz"), &printer);
        TicketPrinterForm form;
        form.setViewee(QStringLiteral("/ulaz"));
        QCOMPARE(title(form), QStringLiteral("Ulaz 1"));
        // Binding clears the unbound message, and the state stays empty until the printer reports
        // something.
        QCOMPARE(state(form), QString());

        LogCapture log;
        log.setQuiet(true);
        // Writing a ticket is enough to make the printer busy; the outcome comes only with the
        // reply passed to read().
        printer.write("TICKET");
        QCOMPARE(state(form), QStringLiteral("Stampac je zauzet"));
        // The length is given because the reply contains a zero byte, at which a plain C string
        // would end.
        printer.read(QByteArray("\x16\x00", 2));
        QCOMPARE(state(form), QStringLiteral("Stampac spreman"));
        printer.write("TICKET");
        printer.read(QByteArray("\x12"));
        QCOMPARE(state(form), QStringLiteral("GRESKA STAMPE"));
        // Busy is switched directly, with no reply, so neither outcome is announced.
        printer.setBusy(true);
        printer.setBusy(false);
        QCOMPARE(state(form), QStringLiteral("Stampac je zauzet"));
    }

    // The buttons go through the printer, so whatever else is wired to it (the gate) hears.
    void buttonsMakeThePrinterAnnounceTheOutcome()
    {
        RegistryScope scope;
        TicketPrinter printer;
        scope.add(QStringLiteral("/tp"), &printer);
        TicketPrinterForm form;
        form.setViewee(QStringLiteral("/tp"));
        form.showControls();
        // The spies listen to the printer, not the form, so a button that only changed the label
        // would fail here.
        QSignalSpy completed(&printer, &TicketPrinter::ticketCompleted);
        QSignalSpy failed(&printer, &TicketPrinter::ticketFailed);

        button(form, "debug1")->click();
        QCOMPARE(completed.count(), 1);
        QCOMPARE(state(form), QStringLiteral("Stampac spreman"));
        button(form, "debug0")->click();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(state(form), QStringLiteral("GRESKA STAMPE"));
        // A second look at the count shows that the failure button does not also announce a
        // completed ticket.
        QCOMPARE(completed.count(), 1);
    }

    void staysUnboundWithoutAPrinter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no such object") << "/nema" << "panel: /nema nije pronadjen";
        // This path does lead to an object, the Port registered by the test below, but one of the
        // wrong type.
        QTest::newRow("not a printer") << "/linija" << "panel linija";
    }

    void staysUnboundWithoutAPrinter()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        RegistryScope scope;
        Port port;
        port.setObjectName(QStringLiteral("linija"));
        scope.add(QStringLiteral("/linija"), &port);
        LogCapture log;
        log.setQuiet(true);
        TicketPrinterForm form;
        // The name must be set before binding, because the expected log lines begin with it.
        form.setObjectName(QStringLiteral("panel"));
        form.setViewee(path);
        QCOMPARE(title(form), QStringLiteral("Forma nije konfigurisana!"));
        QCOMPARE(state(form), QStringLiteral("Nije dodijeljen stampac"));
        const QStringList lines = log.texts(QtCriticalMsg);
        // Exactly one line is required. QCOMPARE leaves the test on a mismatch, so first() below
        // is not reached with an empty list.
        QCOMPARE(lines.size(), 1);
        // Only the start of the line is compared; the whole line is shown if it differs.
        QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
    }
};

QTEST_MAIN(TestTicketPrinterForm)
#include "tst_ticketprinterform.moc"
