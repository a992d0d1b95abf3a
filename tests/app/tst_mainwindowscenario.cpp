// The installation scenario "kelvora" on both drivers: seeded into a fresh database, the
// application builds it and its main window appears, assembled, with nothing gone wrong.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/object.h"
#include "gui/messageloggerform.h"
#include "gui/messagepopupform.h"
#include "gui/stackedwidget.h"
#include "gui/systemtrayicon.h"
#include "tempworkdir.h"
#include "../pos/users/usersfixture.h"

#include <QScreen>
#include <QToolButton>

namespace {
QStringList textsInMainwindowscenario(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *a : actions)
        result << a->text();
    return result;
}

// Deletes what the configuration built: first the objects that are no widgets (the tray
// icon takes its own menu along), then the windows with their pages; the application and
// the database manager stay.
void tearDownConfiguration()
{
    QList<QPointer<QObject>> built;
    for (auto it = Object::objectMap.cbegin(); it != Object::objectMap.cend(); ++it) {
        if (it.key() != QLatin1String("/") && it.key() != QLatin1String("/db") && !it.value()->isWidgetType())
            built << it.value();
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Desktop)
            built << w;
    }
    Object::objectMap.clear();
    for (const QPointer<QObject> &object : built)
        delete object.data();
}

struct ConfigurationGuard
{
    ~ConfigurationGuard()
    {
        tearDownConfiguration();
        MainApp::one = nullptr;
        Baza::setDialogRunner(nullptr);
    }
};
} // namespace

class TestMainWindowScenario : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MainApp::setInstallerRunner([] { return false; });
    }

    void kelvoraShowsItsAssembledWindow_data() { TestDatabase::addDriverRows(); }
    void kelvoraShowsItsAssembledWindow()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir work;
        UsersFixture fixture(db, UsersFixture::Schema);
        QVERIFY(fixture.schemaCreated());
        ConfigurationGuard guard;
        // The placeholder form is accepted as it comes: the company keeps its default name.
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Accepted); });
        QVERIFY(Baza::instance()->dbInitScenario(QStringLiteral("kelvora")));

        Object::objectMap.clear();
        MainApp::one = nullptr;
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));

        auto *window = qobject_cast<MainWindow *>(Object::findObject(QStringLiteral("/gui")));
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Kelvora"));
        QCOMPARE(window->icon(), QStringLiteral(":/RES/Corvalen.png"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->size(), QGuiApplication::primaryScreen()->availableGeometry().size());

        auto *pages = qobject_cast<StackedWidget *>(window->centralWidget());
        QVERIFY(pages);
        QCOMPARE(pages->objectName(), QStringLiteral("Ekrani"));
        auto *log = qobject_cast<MessageLoggerForm *>(pages->widget(0));
        QVERIFY(log);
        QCOMPARE(log->windowTitle(), QStringLiteral("Sistemske poruke"));
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-mainToolBar")), static_cast<QObject *>(window->getToolBar()));
        QToolBar *pageBar = pages->getToolBar();
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-") + pageBar->objectName()), static_cast<QObject *>(pageBar));
        QCOMPARE(pageBar->parentWidget(), window);

        auto *product = window->findChild<QToolButton *>(QStringLiteral("Corvalen"));
        QVERIFY(product);
        QCOMPARE(textsInMainwindowscenario(product->actions()), (QStringList{"Korisnici", "Tabele", "Alati"}));
        QVERIFY(Object::objectMap.value(QStringLiteral("/tbi-Azuriranje")));

        auto *tray = qobject_cast<SystemTrayIcon *>(Object::findObject(QStringLiteral("/tray")));
        QVERIFY(tray);
        QCOMPARE(tray->widget(), QStringLiteral("/gui"));

        // Nothing critical happened once the message forms were there.
        auto *popup = qobject_cast<MessagePopupForm *>(Object::findObject(QStringLiteral("/popup")));
        QVERIFY(popup);
        QVERIFY2(popup->messages().isEmpty(), qPrintable(popup->messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMainWindowScenario)
#include "tst_mainwindowscenario.moc"
