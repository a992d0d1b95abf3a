// Device views: the port activity lamps and monitor button, the keypad's last line, the
// stock bar with its correcting spin box, and the display imitation.
#include "io/devices/keypad.h"
#include "io/devices/stock.h"
#include "io/port.h"
#include "io/views/displayform.h"
#include "io/views/iodeviceform.h"
#include "io/views/iodevicemonitorform.h"
#include "io/views/keypadform.h"
#include "io/views/stockform.h"

#include "logcapture.h"
#include "registryscope.h"
#include "spypayloads.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

class TestDeviceViews : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_log = std::make_unique<LogCapture>();
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        m_log.reset();
        KeyPadForm::setPrompt(nullptr);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<IODeviceMonitorForm *>(w))
                delete w;
        }
    }
    void activityLampsFollowThePort();
    void unlitLampTakesTheWindowColour();
    void activityButtonOpensTheMonitor();
    void activityViewOfAMissingPort();
    void keypadViewShowsTheLastLine();
    void keypadTestLineGoesToTheKeypad();
    void stockViewShowsAndCorrects();
    void stockViewOfAnUnlimitedStock();
    void stockReportsNeverComeBackAsCorrections();
    void viewsRefuseOtherObjects_data();
    void viewsRefuseOtherObjects();
    void displayImitation();

private:
    std::unique_ptr<LogCapture> m_log;
};

void TestDeviceViews::activityLampsFollowThePort()
{
    RegistryScope registry;
    auto *port = registry.add(QStringLiteral("/com/reader"), new Port);
    port->setObjectName(QStringLiteral("citac"));
    IODeviceForm form;
    QCOMPARE(form.ui().group->title(), QStringLiteral("Forma nije konfigurisana"));
    QCOMPARE(form.ui().text->text(), QStringLiteral("-"));
    form.setViewee(QStringLiteral("/com/reader"));
    QCOMPARE(form.ui().group->title(), QStringLiteral("citac"));
    QVERIFY(form.ui().text->text().isEmpty());

    auto *receiveTimer = form.findChild<QTimer *>(QStringLiteral("receiveTimer"));
    QVERIFY(receiveTimer && receiveTimer->isSingleShot());
    QCOMPARE(receiveTimer->interval(), 100);
    port->read("abc");
    QCOMPARE(form.ui().rx->styleSheet(), QStringLiteral("background-color: lime"));
    QVERIFY(receiveTimer->isActive());
    // Another chunk before the lamp goes out keeps it lit for another 100 ms.
    receiveTimer->stop();
    port->read("d");
    QVERIFY(receiveTimer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(form.ui().rx->styleSheet(), QStringLiteral("background-color: gray"), 5000);

    port->write("x");
    QCOMPARE(form.ui().tx->styleSheet(), QStringLiteral("background-color: blue"));
    QTRY_COMPARE_WITH_TIMEOUT(form.ui().tx->styleSheet(), QStringLiteral("background-color: gray"), 5000);
    QCOMPARE(form.ui().rx->styleSheet(), QStringLiteral("background-color: gray"));
    delete port;
}

void TestDeviceViews::unlitLampTakesTheWindowColour()
{
    QWidget tab;
    QPalette palette = tab.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    tab.setPalette(palette);
    auto *form = new IODeviceForm(&tab);
    form->rxStart();
    form->rxStop();
    QCOMPARE(form->ui().rx->styleSheet(), QStringLiteral("background-color: #123456"));
    // Before any activity the lamps show the plain label background.
    QVERIFY(form->ui().tx->styleSheet().isEmpty());
}

void TestDeviceViews::activityButtonOpensTheMonitor()
{
    RegistryScope registry;
    auto *port = registry.add(QStringLiteral("/com/reader"), new Port);
    IODeviceForm form;
    form.setObjectName(QStringLiteral("com"));
    // Without a port there is nothing to watch.
    form.ui().toolButton->click();
    QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("\"com\" : nije dodijeljen uredjaj")));
    form.setViewee(QStringLiteral("/com/reader"));
    form.ui().toolButton->click();
    IODeviceMonitorForm *monitor = nullptr;
    int opened = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *m = qobject_cast<IODeviceMonitorForm *>(w)) {
            monitor = m;
            ++opened;
        }
    }
    QCOMPARE(opened, 1);
    QCOMPARE(monitor->device(), port);
    QVERIFY(monitor->isVisible());
    QVERIFY(!monitor->parentWidget());
    delete port;
}

void TestDeviceViews::activityViewOfAMissingPort()
{
    IODeviceForm form;
    form.setObjectName(QStringLiteral("com"));
    form.setViewee(QStringLiteral("/nowhere"));
    QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("\"com\" :  \"/nowhere\"  nije pronadjen")));
    QCOMPARE(form.ui().group->title(), QStringLiteral("Forma nije konfigurisana"));
    QVERIFY(!form.device());
}

void TestDeviceViews::keypadViewShowsTheLastLine()
{
    RegistryScope registry;
    auto *keypad = registry.add(QStringLiteral("/exit/keypad"), new KeyPad);
    keypad->setObjectName(QStringLiteral("izlaz"));
    KeyPadForm form;
    QCOMPARE(form.ui().group->title(), QStringLiteral("Forma nije konfigurisana!"));
    QCOMPARE(form.ui().text->text(), QStringLiteral("Nije dodijeljen uredjaj"));
    QVERIFY(form.ui().test->isHidden());
    QVERIFY(!form.ui().icon->pixmap(Qt::ReturnByValue).isNull());
    form.setViewee(QStringLiteral("/exit/keypad"));
    QCOMPARE(form.ui().group->title(), QStringLiteral("izlaz"));
    QVERIFY(form.ui().text->text().isEmpty());
    keypad->read("12345\r");
    QCOMPARE(form.ui().text->text(), QStringLiteral("12345"));
    keypad->read("678\n");
    QCOMPARE(form.ui().text->text(), QStringLiteral("678"));
    delete keypad;
}

void TestDeviceViews::keypadTestLineGoesToTheKeypad()
{
    RegistryScope registry;
    auto *keypad = registry.add(QStringLiteral("/exit/keypad"), new KeyPad);
    KeyPadForm form;
    form.setViewee(QStringLiteral("/exit/keypad"));
    QSignalSpy lines(keypad, &KeyPad::inputInt);
    QStringList asked;
    KeyPadForm::setPrompt([&](QWidget *, const QString &title, const QString &label) {
        asked << title << label;
        return asked.size() > 2 ? QString() : QStringLiteral("4711");
    });
    QVERIFY(QMetaObject::invokeMethod(&form, "on_test_clicked"));
    QCOMPARE(asked, (QStringList{"QInputDialog::testInput()", "Tekst:"}));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).at(0).toInt(), 4711);
    QCOMPARE(form.ui().text->text(), QStringLiteral("4711"));
    // A cancelled or empty answer sends nothing.
    QVERIFY(QMetaObject::invokeMethod(&form, "on_test_clicked"));
    QCOMPARE(lines.size(), 1);
    delete keypad;
}

void TestDeviceViews::stockViewShowsAndCorrects()
{
    RegistryScope registry;
    auto *stock = registry.add(QStringLiteral("/parking"), new Stock);
    stock->setObjectName(QStringLiteral("parking"));
    stock->setCapacity(150);
    stock->setOccupied(37);
    StockForm form;
    QCOMPARE(form.ui().group->title(), QStringLiteral("Forma nije konfigurisana"));
    QCOMPARE(form.ui().occupied->maximum(), 99999);
    form.setViewee(QStringLiteral("/parking"));
    QCOMPARE(form.ui().group->title(), QStringLiteral("parking"));
    QCOMPARE(form.ui().stock->value(), 37);
    QCOMPARE(form.ui().stock->maximum(), 150);
    QCOMPARE(form.ui().stock->text(), QStringLiteral("37/150 (24%)"));
    QCOMPARE(form.ui().occupied->value(), 37);

    form.ui().occupied->stepUp();
    QCOMPARE(stock->occupied(), 38);
    stock->occupy(2);
    QCOMPARE(form.ui().occupied->value(), 40);
    QCOMPARE(form.ui().stock->value(), 40);
    stock->setCapacity(200);
    QCOMPARE(form.ui().occupied->maximum(), 200);
    delete stock;
}

void TestDeviceViews::stockViewOfAnUnlimitedStock()
{
    RegistryScope registry;
    auto *stock = registry.add(QStringLiteral("/area"), new Stock);
    StockForm form;
    form.setViewee(QStringLiteral("/area"));
    QCOMPARE(form.ui().occupied->maximum(), 0);
    QCOMPARE(form.ui().stock->maximum(), 0);
    form.ui().occupied->stepUp();
    QCOMPARE(stock->occupied(), 0);
    delete stock;
}

// The spin box only holds 0..capacity; what it cannot show it must not write back. A car
// park driven past its capacity and a capacity lowered below the count keep their count.
void TestDeviceViews::stockReportsNeverComeBackAsCorrections()
{
    RegistryScope registry;
    auto *stock = registry.add(QStringLiteral("/parking"), new Stock);
    stock->setCapacity(10);
    stock->setOccupied(9);
    StockForm form;
    form.setViewee(QStringLiteral("/parking"));
    stock->occupy(2);
    QCOMPARE(stock->occupied(), 11);
    QCOMPARE(form.ui().occupied->value(), 10);

    stock->setCapacity(150);
    stock->setOccupied(37);
    stock->setCapacity(20);
    QCOMPARE(form.ui().occupied->value(), 20);
    QCOMPARE(stock->occupied(), 37);
    delete stock;
}

void TestDeviceViews::viewsRefuseOtherObjects_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("critical");
    QTest::addColumn<QString>("title");
    QTest::newRow("keypad view of a stock") << "KeyPadForm" << "/parking" << "\"pogled\" :  \"parking\"  nije klase KeyPad,"
                                            << "Forma nije konfigurisana!";
    QTest::newRow("keypad view of nothing") << "KeyPadForm" << "/none" << "\"pogled\" :  \"/none\"  nije pronadjen"
                                            << "Forma nije konfigurisana!";
    QTest::newRow("stock view of a keypad") << "StockForm" << "/exit/keypad" << "\"pogled\" :  \"izlaz\"  nije klase Stock,"
                                            << "Forma nije konfigurisana";
    QTest::newRow("stock view of an unknown id") << "StockForm" << "7" << "\"pogled\" :  \"7\"  nije pronadjen"
                                                 << "Forma nije konfigurisana";
}

void TestDeviceViews::viewsRefuseOtherObjects()
{
    QFETCH(QString, view);
    QFETCH(QString, path);
    QFETCH(QString, critical);
    QFETCH(QString, title);
    RegistryScope registry;
    auto *stock = registry.add(QStringLiteral("/parking"), new Stock);
    stock->setObjectName(QStringLiteral("parking"));
    auto *keypad = registry.add(QStringLiteral("/exit/keypad"), new KeyPad);
    keypad->setObjectName(QStringLiteral("izlaz"));
    // Created by class name, as configuration creates them.
    const QMetaObject *meta = view == QLatin1String("KeyPadForm") ? &KeyPadForm::staticMetaObject : &StockForm::staticMetaObject;
    std::unique_ptr<QObject> form(meta->newInstance());
    QVERIFY(form);
    form->setObjectName(QStringLiteral("pogled"));
    QVERIFY(QMetaObject::invokeMethod(form.get(), "setViewee", Q_ARG(QString, path)));
    QCOMPARE(m_log->texts(QtCriticalMsg), QStringList{critical});
    QCOMPARE(form->findChild<QGroupBox *>(QStringLiteral("group"))->title(), title);
    delete keypad;
    delete stock;
}

void TestDeviceViews::displayImitation()
{
    DisplayForm form;
    QCOMPARE(form.text()->text(), QStringLiteral("V25-UI1"));
    QCOMPARE(form.text()->font().pointSize(), 24);
    QCOMPARE(form.text()->alignment(), Qt::AlignCenter);
    QVERIFY(form.edit()->autoRaise());
    QCOMPARE(form.edit()->iconSize(), QSize(48, 48));
    QVERIFY(!form.edit()->icon().isNull());
    QCOMPARE(form.windowTitle(), QStringLiteral("Form"));
    QCOMPARE(form.size(), QSize(304, 80));
}

QTEST_MAIN(TestDeviceViews)
#include "tst_deviceviews.moc"
