// The main window: assembling configured objects by path into pages, panes, tabs, layouts,
// tool bars and the product menu; the status bar, tray icon, dark theme and compact mode;
// and the user and shift actions, with user administration behind an administrator login.
#include "app/mainapp.h"
#include "app/mainwindow.h"
#include "app/registration.h"
#include "core/object.h"
#include "gui/hboxlayout.h"
#include "gui/menuinterface.h"
#include "gui/messageloggerform.h"
#include "gui/modaldialog.h"
#include "gui/splitter.h"
#include "gui/stackedwidget.h"
#include "gui/tabwidget.h"
#include "gui/vboxlayout.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "pos/engine/poscore.h"
#include "selector/graphicsselector.h"
#include "tempworkdir.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/users/korisnici.h"
#include "trade/users/promjenalozinke.h"
#include "usersfixture.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {
int s_exitCalls = 0;
int s_exitCode = -1;

void recordExit(int code)
{
    ++s_exitCalls;
    s_exitCode = code;
}

QIcon colourIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

template<class T>
T *make(const QString &path, const QString &name)
{
    auto *object = new T;
    object->setObjectName(name);
    Object::registerObject(path, object);
    return object;
}

QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *a : actions)
        result << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return result;
}

QToolButton *productButton(QMainWindow *window)
{
    return window->findChild<QToolButton *>(QStringLiteral("Corvalen"));
}

// Every top-level window of a class, visible or not.
template<class T>
QList<T *> windowsOf()
{
    QList<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w))
            found << t;
    }
    return found;
}

// An object that is no menu but offers one, as the sales point does.
class MenuOfferer : public QObject, public MenuInterface
{
    Q_OBJECT
    Q_INTERFACES(MenuInterface)

public:
    QMenu *newMenu() override
    {
        auto *menu = new QMenu;
        menu->setTitle(objectName());
        return menu;
    }
};

bool call(QObject *object, const char *slot)
{
    return QMetaObject::invokeMethod(object, slot);
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<UsersFixture> m_users;
    MainApp *m_app = nullptr;

    // A window named "POS" at "/gui", as the scenarios configure it.
    MainWindow *window()
    {
        auto *w = make<MainWindow>(QStringLiteral("/gui"), QStringLiteral("POS"));
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        QVERIFY(m_db->isValid());
        m_users = std::make_unique<UsersFixture>(*m_db);
        m_app = new MainApp(nullptr);
        MainWindow::setExitFunction(&recordExit);
    }

    void cleanupTestCase()
    {
        MainWindow::setExitFunction(nullptr);
        m_users.reset();
        m_db.reset();
    }

    void init()
    {
        Object::objectMap.clear();
        UsersFixture::resetSingletons();
        BazaTestDatabase::exec(QStringLiteral("DELETE FROM shift_user"));
        BazaTestDatabase::exec(QStringLiteral("DELETE FROM shift"));
        BazaTestDatabase::exec(QStringLiteral("DELETE FROM user"));
        m_app->korisnik = Korisnik();
        s_exitCalls = 0;
        s_exitCode = -1;
    }

    void cleanup()
    {
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        qApp->setProperty(Korisnici::requiredRightsProperty, QVariant());
        // Every window a test opened goes, so the registry holds no dangling entries either.
        Object::objectMap.clear();
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->windowType() != Qt::Desktop)
                windows << w;
        }
        qDeleteAll(windows);
    }

    // A "COM" port is a pseudo terminal: the status bar names its other side, which the
    // printer simulator attaches to, and follows it when the port opens a new one.
    void theStatusBarNamesAPseudoTerminal()
    {
        TempWorkDir dir; // where "COM7.pty" goes
        auto *port = make<SerialPort>(QStringLiteral("/fp-port"), QStringLiteral("fp-port"));
        const std::unique_ptr<SerialPort> owned(port);
        port->setAddress(QStringLiteral("COM7"));
        QVERIFY(QMetaObject::invokeMethod(port, "start"));
        QVERIFY(port->isOpen());
        MainWindow *w = window();
        w->init();
        auto *label = w->findChild<QLabel *>(QStringLiteral("ptyLabel"));
        QVERIFY(label);
        QVERIFY2(label->text().startsWith(QStringLiteral("COM7: /dev/pts/")), qPrintable(label->text()));
        QCOMPARE(label->text(), QStringLiteral("COM7: ") + port->pseudoTerminalSlave());
        const QString first = port->pseudoTerminalSlave();
        port->close();
        port->open();
        QVERIFY(port->isOpen());
        QCOMPARE(label->text(), QStringLiteral("COM7: ") + port->pseudoTerminalSlave());
        QVERIFY(!first.isEmpty());
        port->close();
    }

    void constructionGivesAnEmptyWindowWithThePlanView()
    {
        MainWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(w.windowTitle(), QStringLiteral("MainWindow"));
        QCOMPARE(w.size(), QSize(1200, 900));
        auto *plan = qobject_cast<GraphicsSelector *>(w.centralWidget()->findChild<QWidget *>(QStringLiteral("widget")));
        QVERIFY(plan);
        QVERIFY(w.findChildren<QToolBar *>().isEmpty());
        QCOMPARE(w.icon(), QString());
        QVERIFY(qobject_cast<ToolBarInterface *>(&w));
        QVERIFY(Object::passesClassTest(&w, QStringLiteral("ToolBarInterface")));
    }

    // The layout of a retail till: a page stack whose first page is a splitter with the
    // sales screen and a tab widget, and whose second page is the log.
    void placesWidgetsByPathInPathOrder()
    {
        MainWindow *w = window();
        auto *stack = make<StackedWidget>(QStringLiteral("/gui/tab"), QStringLiteral("Stranice"));
        auto *log = make<MessageLoggerForm>(QStringLiteral("/gui/tab/2log"), QStringLiteral("Poruke"));
        auto *touch = make<QWidget>(QStringLiteral("/gui/tab/1h/2tab/2touch"), QStringLiteral("Dodir"));
        auto *tabs = make<TabWidget>(QStringLiteral("/gui/tab/1h/2tab"), QStringLiteral("Kartice"));
        auto *retail = make<QWidget>(QStringLiteral("/gui/tab/1h/1retail"), QStringLiteral("Prodaja"));
        auto *splitter = make<Splitter>(QStringLiteral("/gui/tab/1h"), QStringLiteral("Podjela"));
        retail->setWindowIcon(colourIcon(Qt::green));

        call(w, "init");

        QCOMPARE(w->windowTitle(), QStringLiteral("POS"));
        QCOMPARE(w->centralWidget(), stack);
        QTRY_VERIFY(!w->findChild<GraphicsSelector *>());
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->widget(0), splitter);
        QCOMPARE(stack->widget(1), log);
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(0), retail);
        QCOMPARE(splitter->widget(1), tabs);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->widget(0), touch);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Dodir"));
        QCOMPARE(log->windowTitle(), QStringLiteral("Poruke"));

        // The stack's own tool bar joins the window's, with one action per page.
        QToolBar *pages = stack->getToolBar();
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-") + pages->objectName()), pages);
        QCOMPARE(pages->parentWidget(), w);
        QCOMPARE(w->toolBarArea(pages), Qt::TopToolBarArea);
        QCOMPARE(pages->actions().size(), 2);
        QCOMPARE(pages->actions().at(1)->toolTip(), QStringLiteral("Poruke"));

        // The splitter shows its first pane's icon and the stack its first page's, and both
        // follow a later change.
        QCOMPARE(splitter->windowIcon().cacheKey(), retail->windowIcon().cacheKey());
        QCOMPARE(stack->windowIcon().cacheKey(), retail->windowIcon().cacheKey());
        retail->setWindowIcon(colourIcon(Qt::blue));
        QCOMPARE(splitter->windowIcon().cacheKey(), retail->windowIcon().cacheKey());
        QCOMPARE(stack->windowIcon().cacheKey(), retail->windowIcon().cacheKey());
    }

    void aWidgetWithoutItsParentIsReportedAndSkipped()
    {
        MainWindow *w = window();
        auto *tabs = make<QTabWidget>(QStringLiteral("/gui/a"), QStringLiteral("Kartice"));
        auto *orphan = make<QWidget>(QStringLiteral("/gui/nema/x/1w"), QStringLiteral("Siroce"));
        auto *after = make<QWidget>(QStringLiteral("/gui/a/2w"), QStringLiteral("Poslije"));
        auto *rootForm = make<QWidget>(QStringLiteral("/forma"), QStringLiteral("Forma"));
        LogCapture log;
        log.setQuiet(true);

        call(w, "init");

        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Nema roditelja")), 1);
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"POS\" : QWidget objekat  \"/gui/nema/x/1w\" Nema roditelja")));
        QCOMPARE(orphan->parentWidget(), nullptr);
        QCOMPARE(tabs->indexOf(after), 0);
        // Widgets directly under the root, the window among them, stay where they are.
        QCOMPARE(rootForm->parentWidget(), nullptr);
        QCOMPARE(w->parentWidget(), nullptr);
        QCOMPARE(w->centralWidget(), tabs);
    }

    void placesLayoutsByContainerKind()
    {
        MainWindow *w = window();
        auto *stack = make<StackedWidget>(QStringLiteral("/gui/s"), QStringLiteral("Stranice"));
        auto *stackLayout = make<VBoxLayout>(QStringLiteral("/gui/s/1v"), QStringLiteral("Kolona"));
        stackLayout->setIcon(QStringLiteral(":/RES/OK.png"));
        auto *tabs = make<QTabWidget>(QStringLiteral("/t"), QStringLiteral("Kartice"));
        auto *tabLayout = make<HBoxLayout>(QStringLiteral("/t/1h"), QStringLiteral("Red"));
        auto *splitter = make<QSplitter>(QStringLiteral("/p"), QStringLiteral("Podjela"));
        auto *paneLayout = make<QVBoxLayout>(QStringLiteral("/p/1v"), QStringLiteral("Okno"));
        auto *plain = make<QWidget>(QStringLiteral("/w"), QStringLiteral("Prazna"));
        auto *ownLayout = make<QGridLayout>(QStringLiteral("/w/1g"), QStringLiteral("Mreza"));
        auto *holder = make<QWidget>(QStringLiteral("/h"), QStringLiteral("Drzac"));
        auto *outer = make<QVBoxLayout>(QStringLiteral("/h/o"), QStringLiteral("Spolja"));
        auto *inner = make<QHBoxLayout>(QStringLiteral("/h/o/1i"), QStringLiteral("Unutra"));
        auto *rootLayout = make<QVBoxLayout>(QStringLiteral("/korijen"), QStringLiteral("Korijen"));
        auto *lost = make<QVBoxLayout>(QStringLiteral("/nema/1v"), QStringLiteral("Izgubljen"));
        LogCapture log;
        log.setQuiet(true);

        call(w, "init");

        QCOMPARE(stack->count(), 1);
        QWidget *page = stack->widget(0);
        QCOMPARE(page->layout(), stackLayout);
        QVERIFY(!page->windowIcon().isNull());
        // The page follows the layout's icon, and so does the page's tool-bar action.
        QSignalSpy pageIcon(page, &QWidget::windowIconChanged);
        stackLayout->setIcon(QStringLiteral(":/RES/Error.png"));
        QCOMPARE(pageIcon.count(), 1);

        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->widget(0)->layout(), tabLayout);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Red"));
        QCOMPARE(splitter->count(), 1);
        QCOMPARE(splitter->widget(0)->layout(), paneLayout);
        QCOMPARE(plain->layout(), ownLayout);
        QCOMPARE(holder->layout(), outer);
        QCOMPARE(inner->parent(), outer);
        QCOMPARE(outer->indexOf(inner), 0);

        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"POS\" : QLayout  \"/korijen\" Nema roditelja")));
        QCOMPARE(rootLayout->parent(), nullptr);
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Nema roditelja")), 1);
        QCOMPARE(lost->parent(), nullptr);
        delete rootLayout;
        delete lost;
    }

    void layoutUnderTheWindowBecomesItsCentralPage()
    {
        MainWindow *w = window();
        auto *layout = make<QVBoxLayout>(QStringLiteral("/gui/1v"), QStringLiteral("Sadrzaj"));
        call(w, "init");
        QCOMPARE(w->centralWidget()->layout(), layout);
    }

    void toolBarsAndMenusInPathOrder()
    {
        MainWindow *w = window();
        auto *second = make<QMenu>(QStringLiteral("/zmenu"), QStringLiteral("Pomoc"));
        auto *first = make<QMenu>(QStringLiteral("/amenu"), QStringLiteral("Alati"));
        first->setIcon(colourIcon(Qt::red));
        auto *configured = make<QToolBar>(QStringLiteral("/alatke"), QStringLiteral("Alatke"));
        auto *offerer = make<MenuOfferer>(QStringLiteral("/pos-menu"), QStringLiteral("Prodaja"));
        offerer->setParent(w);

        call(w, "init");

        // The window's own tool bar: quit, a separator and the shift action.
        QToolBar *own = w->getToolBar();
        QCOMPARE(Object::objectMap.value(QStringLiteral("/tbi-mainToolBar")), static_cast<QObject *>(own));
        QCOMPARE(own->objectName(), QStringLiteral("mainToolBar"));
        QCOMPARE(own->windowTitle(), QStringLiteral("POS"));
        QCOMPARE(texts(own->actions()), (QStringList{"Potvrdi izlaz", "--", "Smjena"}));
        QCOMPARE(own->actions().first()->objectName(), QStringLiteral("actionPotvrdi_izlaz"));
        QCOMPARE(Object::objectMap.value(QStringLiteral("/qtb-Alatke")), configured);
        QCOMPARE(w->toolBarArea(configured), Qt::TopToolBarArea);

        // The product button lists the user menu first, then the menus by path.
        QToolButton *button = productButton(w);
        QVERIFY(button);
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button->text(), QStringLiteral("Corvalen"));
        QCOMPARE(texts(button->actions()), (QStringList{"Korisnici", "Alati", "Prodaja", "Pomoc"}));
        QCOMPARE(button->actions().at(0)->menu()->objectName(), QStringLiteral("Korisnici / Smjene"));
        QCOMPARE(button->actions().at(1)->menu(), first);
        QCOMPARE(button->actions().at(1)->icon().cacheKey(), first->icon().cacheKey());
        QCOMPARE(button->actions().at(2)->menu(), offerer->getMenu());
        QCOMPARE(button->actions().at(3)->menu(), second);
        QCOMPARE(first->title(), QStringLiteral("Alati"));

        // The product tool bar comes last, its button at the right end.
        auto *product = qobject_cast<QToolBar *>(button->parentWidget());
        QVERIFY(product);
        QCOMPARE(product->windowTitle(), QStringLiteral("Corvalen"));
        QCOMPARE(product->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (QToolBar *bar : {own, configured})
            QVERIFY(bar->geometry().right() < product->geometry().left());
        QVERIFY(button->geometry().right() > product->width() / 2);
    }

    void setIconEmitsOnChangeOnly()
    {
        MainWindow w;
        QSignalSpy changed(&w, &MainWindow::iconChanged);
        w.setIcon(QStringLiteral(":/RES/OK.png"));
        w.setIcon(QStringLiteral(":/RES/OK.png"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(w.property("icon").toString(), QStringLiteral(":/RES/OK.png"));
        QVERIFY(!w.windowIcon().isNull());
    }

    void statusBarShowsTheShiftUserAndTheSize()
    {
        MainWindow *w = window();
        auto *user = w->findChild<QLabel *>(QStringLiteral("userLabel"));
        auto *size = w->findChild<QLabel *>(QStringLiteral("sizeLabel"));
        QCOMPARE(user->text(), QStringLiteral("korisnik?"));
        w->show();
        w->resize(1024, 768);
        QTRY_COMPARE(size->text(), QStringLiteral("1024x768"));

        UsersFixture::addShift(UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna")));
        UsersFixture::resetSingletons();
        call(w, "updateUserInfo");
        QCOMPARE(user->text(), QStringLiteral("ana"));
    }

    // The sales screen, made after the window, logs in at start when no shift is open and
    // starts one: the assembled window names that user, not the last shift's.
    void statusBarNamesTheUserOfAStartUpLogin()
    {
        const int marko = UsersFixture::addUser(QStringLiteral("marko"), QStringLiteral("tajna"));
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        UsersFixture::addShift(marko, true);
        UsersFixture::resetSingletons();
        MainWindow *w = window();
        auto *user = w->findChild<QLabel *>(QStringLiteral("userLabel"));
        QCOMPARE(user->text(), QStringLiteral("marko"));
        Korisnik login;
        login.id = ana;
        login.username = QStringLiteral("ana");
        login.Smjena();
        w->init();
        QCOMPARE(user->text(), QStringLiteral("ana"));
    }

    void trayIconWithoutATrayTogglesTheWindow()
    {
        MainWindow *w = window();
        w->setIcon(QStringLiteral(":/RES/OK.png"));
        w->show();
        call(w, "createTrayIcon");
        auto *tray = w->findChild<QSystemTrayIcon *>();
        QVERIFY(tray);
        QVERIFY(tray->isVisible());
        w->trayAction(QSystemTrayIcon::DoubleClick);
        QVERIFY(w->isVisible());
        w->trayAction(QSystemTrayIcon::Trigger);
        QVERIFY(!w->isVisible());
        w->trayAction(QSystemTrayIcon::Trigger);
        QVERIFY(w->isVisible());
        // Leaving hides the tray icon first.
        call(w, "on_actionExit_triggered");
        QVERIFY(!tray->isVisible());
        QCOMPARE(s_exitCalls, 1);
        QCOMPARE(s_exitCode, 0);
    }

    // The window manager's close: with lines on the screen's sale the cashier is asked
    // first; a tray icon in a desktop without a tray (this test's screen has none) keeps
    // nothing alive, so a close that goes through ends the program.
    void closingAsksOverASaleAndEndsWithoutATray_data()
    {
        QTest::addColumn<bool>("lines");
        QTest::addColumn<bool>("trayIcon");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("empty sale") << false << false << "" << false << true;
        QTest::newRow("sale with lines, the cashier stays") << true << false << "Odustani" << true << false;
        QTest::newRow("sale with lines, closed") << true << false << "Zatvori" << true << true;
        QTest::newRow("tray icon but no tray") << true << true << "Zatvori" << true << true;
    }
    void closingAsksOverASaleAndEndsWithoutATray()
    {
        QFETCH(bool, lines);
        QFETCH(bool, trayIcon);
        QFETCH(QString, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        PosCore engine;
        QVERIFY(engine.document());
        if (lines)
            engine.document()->documentItemModel->add(new DocumentItem);
        QPointer<MainWindow> w = window();
        w->show();
        if (trayIcon)
            call(w, "createTrayIcon");
        QStringList questions;
        ModalDialog::setRunner([&](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return int(QDialog::Rejected);
            questions << box->text();
            // Enter alone must not end the sale's program.
            if (box->defaultButton())
                questions << QStringLiteral("default: ") + box->defaultButton()->text();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == answer)
                    button->click();
            }
            return box->result();
        });
        w->close();
        QCOMPARE(questions.isEmpty(), !asked);
        if (asked)
            QCOMPARE(questions,
                     QStringList({ QString::fromUtf8("Račun na ekranu ima stavke. Zatvoriti program?"),
                                   QStringLiteral("default: Odustani") }));
        QCOMPARE(s_exitCalls, closed ? 1 : 0);
        QVERIFY(w);
        QCOMPARE(w->isVisible(), !closed);
    }

    void darkThemeSetsFusionAndThePalette()
    {
        MainWindow w;
        call(&w, "dark");
        QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));
        const QPalette p = QApplication::palette();
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(p.color(group, QPalette::Window), QColor(53, 53, 53));
            QCOMPARE(p.color(group, QPalette::Base), QColor(25, 25, 25));
            QCOMPARE(p.color(group, QPalette::Text), QColor(Qt::white));
            QCOMPARE(p.color(group, QPalette::BrightText), QColor(Qt::red));
            QCOMPARE(p.color(group, QPalette::Highlight), QColor(42, 130, 218));
            QCOMPARE(p.color(group, QPalette::HighlightedText), QColor(Qt::black));
        }
    }

    void responsiveMovesEveryToolBarToTheTop()
    {
        MainWindow *w = window();
        auto *side = new QToolBar(QStringLiteral("Strana"));
        w->addToolBar(Qt::LeftToolBarArea, side);
        auto *page = new QWidget;
        auto *inner = new QToolBar(page);
        w->setCentralWidget(page);
        ResponsiveWidget::isResponsive = false;

        call(w, "responsive");

        QVERIFY(ResponsiveWidget::isResponsive);
        QCOMPARE(w->toolBarArea(side), Qt::TopToolBarArea);
        QCOMPARE(inner->parentWidget(), w);
        QCOMPARE(w->toolBarArea(inner), Qt::TopToolBarArea);
        ResponsiveWidget::isResponsive = false;
    }

    void loginLogoutAndPasswordChange()
    {
        MainWindow *w = window();
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        LogCapture log;
        log.setQuiet(true);

        // Nobody logged in: the password form does not open.
        call(w, "on_actionPromjena_lozinke_triggered");
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral(" Korisnik nije prijavljen")));
        QVERIFY(windowsOf<PromjenaLozinke>().isEmpty());

        Baza::setDialogRunner(UsersFixture::loginAs(QStringLiteral("ana"), QStringLiteral("pogresna")));
        call(w, "on_actionPrijava_korisnika_triggered");
        QCOMPARE(m_app->korisnik.id, 0);

        Baza::setDialogRunner(UsersFixture::loginAs(QStringLiteral("ana"), QStringLiteral("tajna")));
        call(w, "on_actionPrijava_korisnika_triggered");
        QCOMPARE(m_app->korisnik.id, ana);
        QCOMPARE(w->windowTitle(), QStringLiteral("ana"));

        call(w, "on_actionPromjena_lozinke_triggered");
        QCOMPARE(windowsOf<PromjenaLozinke>().size(), 1);
        QVERIFY(windowsOf<PromjenaLozinke>().first()->isVisible());

        call(w, "on_actionOdjava_korisnika_triggered");
        QCOMPARE(m_app->korisnik.id, 0);
        QCOMPARE(w->windowTitle(), QStringLiteral(" - "));
    }

    void shiftStartsForTheLoggedInUserAndEndsTheProgram()
    {
        const int ana = UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"));
        MainWindow *w = window();
        QSignalSpy userChanged(m_app, &MainApp::userChanged);
        Baza::setDialogRunner(UsersFixture::loginAs(QStringLiteral("ana"), QStringLiteral("tajna")));

        // The tool bar's "Smjena" logs in and starts a shift.
        w->getToolBar()->actions().at(2)->trigger();

        QCOMPARE(m_app->korisnik.id, ana);
        QCOMPARE(userChanged.count(), 1);
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT user_id FROM shift WHERE `end` IS NULL")).toInt(), ana);
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("userLabel"))->text(), QStringLiteral("ana"));

        call(w, "on_actionKraj_smjene_triggered");
        QCOMPARE(UsersFixture::scalar(QStringLiteral("SELECT COUNT(*) FROM shift WHERE `end` IS NULL")).toInt(), 0);
        QCOMPARE(s_exitCalls, 1);
    }

    // User administration opens only for a login that holds the administration rights.
    void userAdministrationNeedsAnAdministratorLogin_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("opens");
        QTest::newRow("administrator") << "sef" << true;
        QTest::newRow("cashier") << "ana" << false;
        QTest::newRow("wrong password") << "nepoznat" << false;
    }
    void userAdministrationNeedsAnAdministratorLogin()
    {
        QFETCH(QString, username);
        QFETCH(bool, opens);
        MainWindow *w = window();
        UsersFixture::addUser(QStringLiteral("ana"), QStringLiteral("tajna"), 1);
        UsersFixture::addUser(QStringLiteral("sef"), QStringLiteral("tajna"), 4 | 1);
        qApp->setProperty(Korisnici::requiredRightsProperty, 4);
        Baza::setDialogRunner(UsersFixture::loginAs(username, QStringLiteral("tajna")));
        LogCapture log;
        log.setQuiet(true);

        // Reached from the user menu of the product button, as an operator reaches it.
        call(w, "init");
        QMenu *userMenu = productButton(w)->actions().first()->menu();
        userMenu->findChild<QAction *>(QStringLiteral("actionPodesavanja"))->trigger();

        const QList<Korisnici *> open = windowsOf<Korisnici>();
        QCOMPARE(open.size(), opens ? 1 : 0);
        if (opens)
            QVERIFY(open.first()->isVisible() && open.first()->isAuthorized());
        // Asking leaves the window's logged-in user alone.
        QCOMPARE(m_app->korisnik.id, 0);
    }

    void userMenuEntriesReachTheWindowsActions()
    {
        MainWindow *w = window();
        call(w, "init");
        QMenu *userMenu = productButton(w)->actions().first()->menu();
        userMenu->findChild<QAction *>(QStringLiteral("actionExit"))->trigger();
        QCOMPARE(s_exitCalls, 1);
        userMenu->findChild<QAction *>(QStringLiteral("actionOdjava_korisnika"))->trigger();
        QCOMPARE(w->windowTitle(), QStringLiteral(" - "));
    }

    void quitAndTestActions()
    {
        MainWindow *w = window();
        LogCapture log;
        log.setQuiet(true);
        w->getToolBar()->actions().first()->trigger();
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"POS\" Pokrenuto gašenje aplikacije \"actionPotvrdi_izlaz\"")));
        QCOMPARE(s_exitCalls, 1);

        call(w, "on_actionTest_triggered");
        QVERIFY(log.contains(QtDebugMsg, QStringLiteral("\"POS\" Invoke testTicket false")));
    }

    void accessControlActionOpensAnUnboundView()
    {
        MainWindow *w = window();
        const int windows = QApplication::topLevelWidgets().size();
        LogCapture log;
        log.setQuiet(true);
        // Without the access-control module registered there is nothing to open.
        Object::metaObjectMap.remove(QStringLiteral("AccessPointForm"));
        call(w, "on_actionAccessControlForm_triggered");
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("AccessPointForm")));
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);

        AccessControl::registerObjects();
        call(w, "on_actionAccessControlForm_triggered");
        QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
        QWidget *opened = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("AccessPointForm"))
                opened = widget;
        }
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        QCOMPARE(opened->findChild<QGroupBox *>(QStringLiteral("group"))->title(), QStringLiteral("Form is not configured!"));
        delete opened;
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
