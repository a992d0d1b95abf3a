// The car park installed as the installer leaves it when nobody runs a central access
// server yet: its access synchroniser keeps the example address the scenario offers. The
// program starts without sending anything there and without an error for the operator; the
// status bar says synchronisation is off. The server's real address, set later, switches
// synchronisation on.
#include "access/control/accesscenter.h"
#include "access/control/accesssync.h"
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/clock.h"
#include "core/object.h"
#include "gui/messagepopupform.h"

#include "logcapture.h"
#include "scenarioinstall.h"
#include "sim/accessserversim.h"
#include "tempworkdir.h"
#include "testdatabase.h"

#include <QLabel>
#include <QStatusBar>
#include <QtTest>

class TestAccessSyncOff : public QObject
{
    Q_OBJECT

private slots:
    void carParkWithoutItsServer()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        TempWorkDir work;
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        // The installer's form as it comes, but for devices that are not attached here.
        int ports = 0;
        QString error;
        QVERIFY2(ScenarioInstall::install(
                     QStringLiteral("parking"), QStringLiteral("Sef-2026"),
                     [&](const QString &label, const QString &offered) {
                         if (label.startsWith(QLatin1String("Port ")))
                             return work.filePath(QStringLiteral("no-device-%1").arg(++ports));
                         if (label == QLatin1String("Kontrola pristupa WebSocket port"))
                             return QStringLiteral("0");
                         return offered;
                     },
                     nullptr, &error),
                 qPrintable(error));

        // The program's objects live to the end of the process, as in the program.
        MainApp::setInstallerRunner([] { return false; });
        auto *app = new MainApp(nullptr);
        app->init();
        QVERIFY2(!app->property("error").isValid(), qPrintable(app->property("error").toString()));
        // Caught from here on: the program's own handler was installed by the start.
        LogCapture log;
        auto *centre = qobject_cast<AccessCenter *>(Object::findObject(QStringLiteral("/ac")));
        QVERIFY(centre);
        AccessSync *sync = centre->accessSync();
        QCOMPARE(sync->url(), QStringLiteral("https://server.kelvora.me/api/access"));
        auto *window = qobject_cast<MainWindow *>(Object::findObject(QStringLiteral("/gui")));
        QVERIFY(window);
        auto *status = window->statusBar()->findChild<QLabel *>(QStringLiteral("spareLabel"));
        QVERIFY(status);

        // The first roll call comes a tenth of a second after the start; the next ones later.
        const int before = sync->runCount();
        QTRY_VERIFY_WITH_TIMEOUT(sync->runCount() > before, 60000);
        sync->syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(sync->runCount() > before + 1, 60000);
        QCOMPARE(log.count(QtDebugMsg, QStringLiteral("Request (post)")), 0);
        QCOMPARE(status->text(), QStringLiteral("Sinhronizacija isključena: adresa servera nije podešena"));
        auto *popup = qobject_cast<MessagePopupForm *>(Object::findObject(QStringLiteral("/popup")));
        QVERIFY(popup);
        for (const QString &message : popup->messages())
            QVERIFY2(!message.contains(QStringLiteral("Server ne odgovara")) && !message.contains("kelvora.me")
                         && !message.contains(QStringLiteral("sinhronizacije")),
                     qPrintable(message));
        QVERIFY2(log.texts(QtCriticalMsg).filter(QStringLiteral("Server ne odgovara")).isEmpty(),
                 qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));

        // The site's own server: the status bar has nothing more to say, and the roll call
        // goes to it.
        AccessServerSim server;
        QVERIFY(server.listen());
        Clock::instance()->setClockSource(Clock::NTP);
        sync->setUrl(server.url());
        QCOMPARE(status->text(), QString());
        sync->syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests(QStringLiteral("version")).isEmpty(), 10000);
    }
};

QTEST_MAIN(TestAccessSyncOff)
#include "tst_accesssyncoff.moc"
