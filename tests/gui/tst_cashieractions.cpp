// What a cashier can do at the till of every scenario the installer offers: the scenario
// installed as a user installs it, the program built from its rows, and then every entry of
// every menu of the main window, every tool-bar action, tool button and shortcut taken in
// turn with every login and every question refused (so a drop, an exit, a Z report or an
// update does nothing) and the desktop calculator's program unset. Each action either asks
// for the administrator's login or is on the cashier's list; one that does neither hands
// an administrator's tool to whoever stands at the till.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "core/job.h"
#include "core/object.h"
#include "db/baza.h"
#include "db/record.h"
#include "gui/cashieractions.h"
#include "gui/toolsmenu.h"
#include "installer/corvaleninstaller.h"
#include "trade/users/prijava.h"

#include "bazatestdatabase.h"
#include "installedday.h"
#include "logcapture.h"
#include "scenarioinstall.h"
#include "tempworkdir.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

namespace {
// Set in the process that walks one scenario; the test's own process starts one per row.
const char kWalkChild[] = "KELVORA_CASHIER_WALK_CHILD";

struct ScenarioRow
{
    const char *scenario;
    TestDatabase::Driver driver;
};
// Every scenario the installer offers, on the driver it is shipped for; one that adds to a
// base is installed with it. The car park is shipped for MariaDB only.
const ScenarioRow kScenarios[] = {
    { "kelvora", TestDatabase::SQLite },  { "pos", TestDatabase::SQLite },
    { "pos-demo", TestDatabase::SQLite }, { "kelvora,retail", TestDatabase::SQLite },
    { "fiscal", TestDatabase::SQLite },   { "collector", TestDatabase::SQLite },
    { "pn532", TestDatabase::SQLite },    { "sqlite", TestDatabase::SQLite },
    { "parking", TestDatabase::MariaDB },
};

// The site's answers: devices on ports that name nothing attached, servers at a closed
// loopback port, its own servers on any free port; the rest as the scenario offers.
QString answer(const QString &label, const QString &offered, const QString &dir)
{
    if (label.endsWith(QLatin1String(" port")))
        return QStringLiteral("0");
    if (label.startsWith(QLatin1String("Port ")))
        return dir + QStringLiteral("/no-device-") + QString::number(qHash(label));
    if (label.startsWith(QLatin1String("Url ")))
        return QStringLiteral("http://127.0.0.1:9/api");
    return offered;
}

// What the cashier can reach on the main window: the entries of the menus under the
// product button (and their submenus), the actions of its tool bars, the tool buttons of
// its screens and its shortcuts, each once. A tool bar's button of an action is the action.
QList<QPointer<QObject>> reachable(MainWindow *window)
{
    QList<QPointer<QObject>> found;
    QSet<QObject *> seen;
    const auto add = [&](QObject *object) {
        if (!seen.contains(object)) {
            seen.insert(object);
            found << object;
        }
    };
    std::function<void(QMenu *)> addMenu = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            if (action->menu())
                addMenu(action->menu());
            else
                add(action);
        }
    };
    auto *product = window->findChild<QToolButton *>(QStringLiteral("Corvalen"));
    for (QAction *entry : product ? product->actions() : QList<QAction *>())
        if (entry->menu())
            addMenu(entry->menu());
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (!action->isSeparator() && action->isVisible() && !qobject_cast<QWidgetAction *>(action))
                action->menu() ? addMenu(action->menu()) : add(action);
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        if (button == product || button->isHidden())
            continue;
        if (QAction *action = button->defaultAction())
            action->menu() ? addMenu(action->menu()) : add(action);
        else
            add(button);
    }
    for (QShortcut *shortcut : window->findChildren<QShortcut *>())
        if (shortcut->isEnabled())
            add(shortcut);
    for (QAction *action : window->findChildren<QAction *>())
        if (!action->shortcut().isEmpty() && action->isVisible() && !action->menu())
            add(action);
    return found;
}

void take(QObject *object)
{
    if (auto *action = qobject_cast<QAction *>(object))
        action->trigger();
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->click();
    else if (auto *shortcut = qobject_cast<QShortcut *>(object))
        emit shortcut->activated();
}

// A question refused: the box's rejecting or negative button when it has one.
int refuse(QDialog *dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        for (QAbstractButton *button : box->buttons()) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            if (role == QMessageBox::RejectRole || role == QMessageBox::NoRole) {
                button->click();
                return box->result();
            }
        }
    }
    return int(QDialog::Rejected);
}
} // namespace

class TestCashierActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        JobCenter::createInstance();
        MainWindow::setExitFunction([](int) {});
    }

    // A scenario the installer offers without a row below would go unwalked.
    void everyOfferedScenarioIsWalked()
    {
        for (const TestDatabase::Driver driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            Baza::dbType = QLatin1String(driver == TestDatabase::SQLite ? "QSQLITE" : "QMYSQL");
            QStringList walked;
            for (const ScenarioRow &row : kScenarios)
                if (row.driver == driver)
                    walked << QString::fromLatin1(row.scenario).split(QLatin1Char(','));
            for (const QString &name : CorvalenInstaller::builtInScenarios())
                if (driver == TestDatabase::SQLite || name == QLatin1String("parking"))
                    QVERIFY2(walked.contains(name), qPrintable(Baza::dbType + QLatin1Char('/') + name));
        }
    }

    void everyActionIsACashiersOrAsks_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<TestDatabase::Driver>("driver");
        for (const ScenarioRow &row : kScenarios)
            QTest::addRow("%s", row.scenario) << QString::fromLatin1(row.scenario) << row.driver;
    }
    void everyActionIsACashiersOrAsks()
    {
        QFETCH(QString, scenario);
        QFETCH(TestDatabase::Driver, driver);
        INSTALLED_DAY_IN_CHILD(kWalkChild, "everyActionIsACashiersOrAsks", 240000);
        walk(scenario, driver);
    }

private:
    void walk(const QString &scenario, TestDatabase::Driver driver)
    {
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir dir;
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QString error;
        QVERIFY2(
            ScenarioInstall::install(
                scenario, QStringLiteral("Sef-2026"),
                [&dir](const QString &label, const QString &offered) { return answer(label, offered, dir.path()); },
                nullptr, &error),
            qPrintable(error));
        BazaTestDatabase::forgetMainConnection();
        Record::resetSchemaCache();

        // Every login is refused, the administrator's (a login that decides who passes)
        // counted apart; every question gets its "no".
        int administratorAsked = 0;
        QStringList asked;
        InstalledDay::Answering answering([&](QDialog *dialog) {
            if (auto *login = qobject_cast<Prijava *>(dialog)) {
                if (login->admits)
                    ++administratorAsked;
                return int(QDialog::Rejected);
            }
            asked << QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(' ') + dialog->windowTitle();
            return refuse(dialog);
        });
        // A dialog shown past the runners would wait for a person: it is refused and told.
        QStringList unanswered;
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, [&unanswered] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                unanswered << QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(' ')
                        + dialog->windowTitle();
                dialog->reject();
            }
        });
        watchdog.start(200);

        MainApp::setInstallerRunner([] { return false; });
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));
        // A device's or a server's installation shows nothing a cashier could take.
        MainWindow *window = nullptr;
        for (QObject *object : Object::findClass(QStringLiteral("MainWindow")))
            window = static_cast<MainWindow *>(object);
        if (!window)
            QSKIP("the scenario builds no main window");
        for (QObject *tools : Object::findClass(QStringLiteral("ToolsMenu")))
            static_cast<ToolsMenu *>(tools)->setCalculator(QString());

        // Neither on the list nor asking; asking though on the list (the list says what
        // asks nothing, exactly).
        QStringList open;
        QStringList listedButAsking;
        const QList<QPointer<QObject>> actions = reachable(window);
        QVERIFY(!actions.isEmpty());
        for (const QPointer<QObject> &action : actions) {
            if (!action)
                continue;
            const QString name = CashierActions::nameOf(action);
            const QList<QWidget *> before = QApplication::topLevelWidgets();
            administratorAsked = 0;
            unanswered.clear();
            take(action);
            QTest::qWait(10);
            const bool asks = administratorAsked > 0;
            if (!asks && !CashierActions::isCashiers(name))
                open << name;
            if (asks && CashierActions::isCashiers(name))
                listedButAsking << name;
            QVERIFY2(unanswered.isEmpty(), qPrintable(name + QStringLiteral(": ") + unanswered.join(", ")));
            // What it opened goes before the next is taken.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible() && !w->close())
                    w->hide();
        }
        QVERIFY2(open.isEmpty(), qPrintable(QStringLiteral("neither a cashier's nor asking:\n") + open.join('\n')));
        QVERIFY2(listedButAsking.isEmpty(),
                 qPrintable(QStringLiteral("a cashier's, but asking:\n") + listedButAsking.join('\n')));
    }
};

QTEST_MAIN(TestCashierActions)
#include "tst_cashieractions.moc"
