// The Datecs packet monitor and the registration of the Datecs classes by class name.
#include "app/registration.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "datecsrig.h"
#include "fiscal/drivers/datecsw.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

class TestDatecsW : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 11, 12, 345), Qt::LocalTime)); }
    void cleanup() { SystemClock::reset(); }

    void classesAreRegisteredByName()
    {
        Object::metaObjectMap.clear();
        Printer::registerObjects();
        for (const char *name : {"Datecs", "FP550", "FP1000", "FP700", "FP700BiH", "DP55BiH", "FP600", "DatecsW"})
            QVERIFY2(Object::metaObjectMap.contains(name), name);
        QVERIFY(!Object::metaObjectMap.contains("Daisy"));
        QScopedPointer<QObject> made(Object::metaObjectMap.value("FP700BiH")->newInstance());
        QCOMPARE(made->property("iosa").toString(), QString("1234567890123456"));
        QCOMPARE(made->property("country").toString(), QString("BA"));
        QVERIFY(made->property("password").toString().isEmpty());
        QCOMPARE(made->property("maxResends").toInt(), 12);
    }

    void packetsBecomeTimeStampedLines()
    {
        DatecsBench b;
        Object::registerObject("/fp/datecs", b.fp.get());
        QScopedPointer<DatecsW> monitor(qobject_cast<DatecsW *>(DatecsW::staticMetaObject.newInstance()));
        QVERIFY(monitor);
        monitor->setProperty("printer", "/fp/datecs");
        b.fp->setPassword("4711");

        b.fp->xReport();
        b.fp->rollCall();
        b.fp->read(QByteArray("<b>&\x00tail", 9));
        b.answer('E', "1,100");
        b.fp->openReceipt();
        b.fp->rollCall();

        const QStringList lines = monitor->answers().split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), "10:11:12.345\t >> " + QString::fromLatin1(DatecsPrinterDevice::commandFrame(0x20, 'E', "2")));
        QCOMPARE(lines.at(1), QString("10:11:12.345\t<b>&"));
        QVERIFY(lines.at(2).startsWith("10:11:12.345\t\x01"));
        // The open command's data, which carries the password, is not shown.
        QVERIFY(!lines.at(3).contains("4711"));
        QVERIFY(lines.at(3).startsWith("10:11:12.345\t >> \x01" + QString(QChar(0x24 + 8)) + "!0\x05"));
        QVERIFY(monitor->findChild<QPlainTextEdit *>("Odgovor")->toPlainText() == monitor->answers());
        Object::objectMap.remove("/fp/datecs");
    }

    void manualCommandsStayInert()
    {
        DatecsBench b;
        DatecsW monitor;
        monitor.DodijeliDatecs(b.fp.get());
        QCOMPARE(monitor.windowTitle(), QString("Form"));
        QCOMPARE(monitor.findChild<QTabWidget *>()->tabText(0), QString("Rucne komande"));
        QCOMPARE(monitor.findChild<QTabWidget *>()->currentIndex(), 0);
        for (QPushButton *button : monitor.findChildren<QPushButton *>())
            if (button->text() != "Pocisti ")
                button->click();
        for (QLineEdit *edit : monitor.findChildren<QLineEdit *>()) {
            edit->setText("0102");
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(edit->selectedText(), QString("0102"));
        }
        QVERIFY(b.frames.isEmpty());
        QVERIFY(b.fp->commands.isEmpty());

        b.fp->read("x");
        QVERIFY(!monitor.answers().isEmpty());
        for (QPushButton *button : monitor.findChildren<QPushButton *>())
            if (button->text() == "Pocisti ")
                button->click();
        QVERIFY(monitor.answers().isEmpty());
    }
};

QTEST_MAIN(TestDatecsW)
#include "tst_datecsw.moc"
