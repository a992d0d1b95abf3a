// The tray icon: balloons from the log, icons, the attached window, hiding and restoring
// windows, and the context menu that configuration extends.
#include "core/coremessagehandler.h"
#include "core/object.h"
#include "gui/systemtrayicon.h"
#include "logcapture.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

namespace {
// Checks the tray icon without relying on a desktop that shows one. Balloons are caught as Balloon
// records by RecordingTray, and menus are compared as lists of texts. Windows, menus and actions
// reach the tray by path: a test registers them in the Object registry and passes the path, which
// the tray resolves. That registry is shared by all tests, so init() empties it before each one.
struct Balloon
{
    QString title;
    QString text;
    QSystemTrayIcon::MessageIcon icon;
    int ms;
};

// Overrides the last step, in which a balloon would be shown, and does not call the base class.
// The slots under test still choose title, icon and duration themselves.
class RecordingTray : public SystemTrayIcon
{
public:
    QList<Balloon> balloons;

protected:
    void showBalloon(const QString &title, const QString &text, MessageIcon icon, int ms) override
    {
        balloons.append({title, text, icon, ms});
    }
};

// Separators become "--", so entries and grouping can be compared in one list.
QStringList entryTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
}

// The window has no parent, so the caller must delete it. Delete-on-close is set so that a plain
// close() would destroy it, which the hide-on-close test depends on.
QWidget *window(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

// Returns null when no entry has exactly this text. Callers trigger the result directly, so they
// must name an existing entry.
QAction *entry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}
} // namespace

class TestSystemTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    // Paths such as "/gui" are used by more than one test, and the objects behind them end with
    // their test.
    void init() { Object::objectMap.clear(); }

    void constructionKeepsTheProgramRunningAndBuildsTheMenu()
    {
        // Set explicitly, so that the false read after construction must come from the
        // constructor.
        QApplication::setQuitOnLastWindowClosed(true);
        // Created before the tray, because the message looked for below is logged during
        // construction.
        LogCapture log;
        SystemTrayIcon tray;
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QCOMPARE(entryTexts(tray.contextMenu()), (QStringList{"--", "Prikazi", "Sakrij", "--", "Izadji"}));
        // Depends on the machine: the message is expected only where the platform has no system
        // tray.
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QVERIFY(log.contains(QtCriticalMsg, "SystemTrayIcon nije dostupan na ovom OS-u"));
    }

    void balloonsByLevel_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        // Debug and info messages look the same; title and icon differ from warning level up.
        QTest::newRow("debug") << "showDebugMessage" << "Poruka" << int(QSystemTrayIcon::Information);
        QTest::newRow("info") << "showInfoMessage" << "Poruka" << int(QSystemTrayIcon::Information);
        QTest::newRow("warning") << "showWarningMessage" << "Upozorenje" << int(QSystemTrayIcon::Warning);
        QTest::newRow("critical") << "showCriticalMessage" << "Greska" << int(QSystemTrayIcon::Critical);
    }
    void balloonsByLevel()
    {
        QFETCH(QString, slot);
        QFETCH(QString, title);
        QFETCH(int, icon);
        RecordingTray tray;
        // The slots are called by name through the meta-object. A misspelt or missing slot makes
        // the call return false and the check fail.
        QVERIFY(QMetaObject::invokeMethod(&tray, slot.toLatin1().constData(), Q_ARG(QString, "Papir je pri kraju")));
        QCOMPARE(tray.balloons.size(), 1);
        QCOMPARE(tray.balloons.first().title, title);
        QCOMPARE(tray.balloons.first().text, QStringLiteral("Papir je pri kraju"));
        QCOMPARE(int(tray.balloons.first().icon), icon);
        QCOMPARE(tray.balloons.first().ms, 10000);
    }

    void aCriticalLogLineBecomesAWarningBalloon()
    {
        RecordingTray tray;
        CoreMessageHandler handler;
        // A text-based connection is checked at run time, so its result is verified. The critical
        // signal goes to the warning slot here, which is why the title below is "Upozorenje" and
        // not "Greska".
        QVERIFY(connect(&handler, SIGNAL(onCritical(QString)), &tray, SLOT(showWarningMessage(QString))));
        // As components log: an object's (here empty) name, then texts, each in the stream's quotes.
        qCritical() << QString() << QStringLiteral("Stampac ne odgovara na") << QStringLiteral("COM1");
        // Keeps processing events while it waits, so the balloon may also arrive through the event
        // queue.
        QTRY_COMPARE(tray.balloons.size(), 1);
        QCOMPARE(tray.balloons.first().title, QStringLiteral("Upozorenje"));
        // The balloon reads in plain words, without the stream's quotes.
        QVERIFY2(tray.balloons.first().text.contains("Stampac ne odgovara na COM1")
                     && !tray.balloons.first().text.contains('"'),
                 qPrintable(tray.balloons.first().text));
    }

    void defaultIconGoesToTheTrayAndTheWindow()
    {
        SystemTrayIcon tray;
        QWidget *main = window("main");
        Object::registerObject("/gui", main);
        const QIcon own(":/RES/Info.png");
        main->setWindowIcon(own);
        tray.setWidget("/gui"); // no default icon yet: the window keeps its own
        // QIcon has no equality operator, so the cache keys tell whether it is still the same
        // icon.
        QCOMPARE(main->windowIcon().cacheKey(), own.cacheKey());
        QSignalSpy changed(&tray, &SystemTrayIcon::defaultIconChanged);
        tray.setDefaultIcon(":/RES/OK.png");
        QCOMPARE(changed.count(), 1);
        QVERIFY(!tray.icon().isNull());
        QVERIFY(!main->windowIcon().isNull());

        // Both icons are cleared first. Setting the same path again must then put them back,
        // though the value has not changed and no signal is due.
        main->setWindowIcon(QIcon());
        tray.setIcon(QIcon());
        tray.setDefaultIcon(":/RES/OK.png"); // unchanged: applied again, no signal
        QCOMPARE(changed.count(), 1);
        QVERIFY(!tray.icon().isNull());
        QVERIFY(!main->windowIcon().isNull());
        delete main;
    }

    void iconSwitchesUseTheStoredPaths()
    {
        SystemTrayIcon tray;
        // No path is stored yet, so there is nothing to show and the icon stays empty.
        tray.showActiveIcon();
        QVERIFY(tray.icon().isNull());
        QSignalSpy active(&tray, &SystemTrayIcon::activeIconChanged);
        tray.setActiveIcon(":/RES/Info.png");
        tray.setActiveIcon(":/RES/Info.png");
        tray.setErrorIcon(":/RES/Error.png");
        QCOMPARE(active.count(), 1);
        QVERIFY(tray.icon().isNull()); // storing a path shows nothing yet
        tray.showErrorIcon();
        QVERIFY(!tray.icon().isNull());
        // The default path was not set in this test, so switching to it leaves the tray without an
        // icon again.
        tray.showDefaultIcon();
        QVERIFY(tray.icon().isNull());
    }

    void closingTheAttachedWindowOnlyHidesIt()
    {
        SystemTrayIcon tray;
        // A guarded pointer: it turns null if the window is destroyed, which the check after
        // close() uses.
        QPointer<QWidget> main = window("main");
        Object::registerObject("/gui", main);
        LogCapture log;
        // An unknown path is logged and not stored, so widget() stays empty.
        tray.setWidget("/nowhere");
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen widget za tray icon"));
        QVERIFY(tray.widget().isEmpty());
        QSignalSpy changed(&tray, &SystemTrayIcon::widgetChanged);
        tray.setWidget("/gui");
        QCOMPARE(changed.count(), 1);
        main->show();
        main->close();
        // Delete-on-close only schedules the deletion. Running the deferred deletes here makes
        // sure the window really survived and was not just waiting to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main);
        QVERIFY(!main->isVisible());
        entry(tray.contextMenu(), "Prikazi")->trigger();
        QVERIFY(main->isVisible());
        entry(tray.contextMenu(), "Sakrij")->trigger();
        QVERIFY(!main->isVisible());
        delete main;
    }

    void hidingWithoutAWindowRestoresExactlyTheVisibleOnes()
    {
        SystemTrayIcon tray;
        // The third window is never shown, so it must not be among those brought back.
        QScopedPointer<QWidget> shown1(window("a")), shown2(window("b")), hidden(window("c"));
        // One window keeps delete-on-close and the other does not. Both have to survive being
        // hidden.
        shown1->setAttribute(Qt::WA_DeleteOnClose, false);
        shown1->show();
        shown2->show();
        tray.hideWidgets();
        tray.hideWidgets(); // already hidden: not listed twice
        QVERIFY(!shown1->isVisible());
        QVERIFY(!shown2->isVisible());
        tray.showWidgets();
        QVERIFY(shown1->isVisible());
        QVERIFY(shown2->isVisible());
        QVERIFY(!hidden->isVisible());
        // Hidden by hand this time, so a leftover entry in the tray's list would wrongly show it
        // again.
        shown1->hide();
        tray.showWidgets(); // the list was emptied
        QVERIFY(!shown1->isVisible());
    }

    void configurationExtendsTheContextMenu()
    {
        SystemTrayIcon tray;
        QMenu printer, sync;
        printer.setTitle("Fiskalni");
        sync.setTitle("Sinhronizacija");
        QAction reconnect("Ponovo spoji", nullptr);
        Object::registerObject("/fp-menu", &printer);
        Object::registerObject("/sync-menu", &sync);
        Object::registerObject("/reconnect", &reconnect);
        // Each addition goes to the top of the menu, so the entries appear in reverse order of the
        // calls: the action added last comes first, above the built-in part.
        tray.addMenu("/fp-menu");
        tray.addMenu("/sync-menu");
        tray.addAction("/reconnect");
        QCOMPARE(entryTexts(tray.contextMenu()),
                 (QStringList{"Ponovo spoji", "Sinhronizacija", "Fiskalni", "--", "Prikazi", "Sakrij", "--", "Izadji"}));
        LogCapture log;
        // Neither call may change the menu. The first path is unknown, and the second leads to an
        // object of the wrong type.
        tray.addMenu("/missing");
        tray.addAction("/fp-menu"); // a menu is not an action
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen meni za tray icon (addMenu) \"/missing\""));
        QVERIFY(log.contains(QtCriticalMsg, "Nije pronadjen meni za tray icon (addAction) \"/fp-menu\""));
        // Three additions and the five built-in entries, separators included.
        QCOMPARE(tray.contextMenu()->actions().size(), 8);
    }
};

QTEST_MAIN(TestSystemTrayIcon)
#include "tst_systemtrayicon.moc"
