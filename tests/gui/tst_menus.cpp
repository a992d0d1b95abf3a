// The tools menu, the help menu and the mirroring tool bar.
#include "core/object.h"
#include "db/baza.h"
#include "gui/crckalkulator.h"
#include "gui/helpmenu.h"
#include "gui/modaldialog.h"
#include "gui/objectexplorer.h"
#include "gui/tabwidget.h"
#include "gui/toolbar.h"
#include "gui/toolsmenu.h"
#include "logcapture.h"
#include "tempworkdir.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTextBrowser>

namespace {
QAction *entryInMenus(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

template<class W>
QList<W *> windowsOf()
{
    QList<W *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<W *>(w))
            found.append(window);
    }
    return found;
}

class Target : public QObject
{
    Q_OBJECT
public:
    int inits = 0;
public slots:
    void init() { ++inits; }
};

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Object::objectMap.clear();
        Baza::dbName = QStringLiteral("kelvora_test");
    }
    void cleanup()
    {
        ModalDialog::setRunner(nullptr);
        Baza::setDialogRunner(nullptr);
        qDeleteAll(windowsOf<CrcKalkulator>());
        qDeleteAll(windowsOf<ObjectExplorer>());
        qDeleteAll(windowsOf<QTextBrowser>());
    }

    void toolsMenuEntries()
    {
        ToolsMenu menu;
        QStringList texts;
        for (QAction *a : menu.actions())
            texts.append(a->text());
        QCOMPARE(texts, (QStringList{"CRC Kalkulator", "Kalkulator", "Object Explorer", "Report designer", "Baza"}));
        QMenu *database = entryInMenus(&menu, "Baza")->menu();
        QCOMPARE(database->actions().size(), 1);
        QCOMPARE(database->actions().first()->text(), QStringLiteral("Drop kelvora__test"));
        QVERIFY(!menu.icon().isNull());
    }

    void everyUseOpensAnotherToolWindow()
    {
        // The explorer's administrator logs in at every opening.
        int logins = 0;
        ToolsMenu::setAdministrationLogin([&] { return ++logins, true; });
        ToolsMenu menu;
        entryInMenus(&menu, "CRC Kalkulator")->trigger();
        entryInMenus(&menu, "CRC Kalkulator")->trigger();
        entryInMenus(&menu, "Object Explorer")->trigger();
        entryInMenus(&menu, "Object Explorer")->trigger();
        QCOMPARE(windowsOf<CrcKalkulator>().size(), 2);
        ToolsMenu::setAdministrationLogin(nullptr);
        QCOMPARE(logins, 2);
        QCOMPARE(windowsOf<ObjectExplorer>().size(), 2);
        for (QWidget *w : windowsOf<ObjectExplorer>()) {
            QVERIFY(w->isVisible());
            QVERIFY(!w->parentWidget());
        }
    }

    void calculatorStartsAsAProgram()
    {
        TempWorkDir dir;
        const QString marker = dir.filePath("started");
        const QString script = dir.filePath("calc.sh");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\necho \"$#\" > '" + marker + "'\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ToolsMenu menu;
        QCOMPARE(menu.calculator(), QStringLiteral("gnome-calculator"));
        menu.setCalculator(script);
        entryInMenus(&menu, "Kalkulator")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
        QFile started(marker);
        QVERIFY(started.open(QIODevice::ReadOnly));
        QCOMPARE(started.readAll().trimmed(), QByteArray("0")); // no arguments
    }

    void missingCalculatorIsALoggedError()
    {
        ToolsMenu menu;
        menu.setObjectName("Alati");
        menu.setCalculator("/nonexistent/gnome-calculator");
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        entryInMenus(&menu, "Kalkulator")->trigger();
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(log.contains(QtCriticalMsg, "\"Alati\" Kalkulator se ne moze pokrenuti \"/nonexistent/gnome-calculator\""));
    }

    // The administration login first, then one question, the database layer's, before the
    // file goes; a refused or missing login asks nothing and keeps it.
    void dropAsksForTheAdministratorAndOnce_data()
    {
        QTest::addColumn<int>("login");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("dropped");
        enum { None, Refused, Passed };
        QTest::newRow("no login") << int(None) << int(QMessageBox::Yes) << 0 << false;
        QTest::newRow("refused") << int(Refused) << int(QMessageBox::Yes) << 0 << false;
        QTest::newRow("no") << int(Passed) << int(QMessageBox::No) << 1 << false;
        QTest::newRow("closed") << int(Passed) << int(QDialog::Rejected) << 1 << false;
        QTest::newRow("yes") << int(Passed) << int(QMessageBox::Yes) << 1 << true;
    }
    void dropAsksForTheAdministratorAndOnce()
    {
        QFETCH(int, login);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(bool, dropped);
        TempWorkDir dir;
        const QString file = dir.filePath("kelvora_test.db");
        QFile db(file);
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        const QString previousType = Baza::dbType;
        Baza::dbType = QStringLiteral("QSQLITE");
        Baza::dbName = file;
        QStringList asked;
        int logins = 0;
        if (login != 0)
            ToolsMenu::setAdministrationLogin([&] { return ++logins, login == 2; });
        Baza::setDialogRunner([&](QDialog *dialog) {
            asked << static_cast<QMessageBox *>(dialog)->text();
            return answer;
        });
        ModalDialog::setRunner([&](QDialog *dialog) {
            asked << dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        LogCapture log;
        log.setQuiet(true);
        ToolsMenu menu;
        menu.actions().last()->menu()->actions().first()->trigger();
        Baza::dbType = previousType;
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        ToolsMenu::setAdministrationLogin(nullptr);
        QCOMPARE(logins, login != 0 ? 1 : 0);
        QCOMPARE(asked.size(), questions);
        if (questions)
            QVERIFY(asked.first().contains(file));
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("potrebna je prijava administratora")), login != 2);
        QCOMPARE(!QFile::exists(file), dropped);
    }

    void aboutOnlyLogs()
    {
        HelpMenu menu;
        QVERIFY(menu.actions().isEmpty());
        menu.addAbout();
        const int windows = QApplication::topLevelWidgets().size();
        LogCapture log;
        entryInMenus(&menu, "O Programu")->trigger();
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Qt verzija: ") + qVersion()));
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    }

    void fileEntriesOpenTheLocalFile()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        HelpMenu menu;
        menu.setObjectName("Pomoc");
        const QString path = QStringLiteral("/srv/upute/kasa #2.pdf");
        menu.addFile("Uputstvo", path);
        QAction *action = entryInMenus(&menu, "Uputstvo");
        QCOMPARE(action->property("file").toString(), path);
        LogCapture log;
        action->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first().toLocalFile(), path);
        QVERIFY(log.contains(QtDebugMsg, "\"Pomoc\" Otvaram fajl \"" + path + "\""));
    }

    void htmlAndMethodEntries()
    {
        Target target;
        Object::registerObject("/target", &target);
        HelpMenu menu;
        menu.addHtml("Kontakt", "<b>Podrska</b>");
        menu.addMethod("Ponovo ucitaj", "/target", "init");
        QAction *method = entryInMenus(&menu, "Ponovo ucitaj");
        QCOMPARE(method->property("object").toString(), QStringLiteral("/target"));
        QCOMPARE(method->property("method").toString(), QStringLiteral("init()"));
        method->trigger();
        QCOMPARE(target.inits, 1);

        QAction *html = entryInMenus(&menu, "Kontakt");
        QCOMPARE(html->property("html").toString(), QStringLiteral("<b>Podrska</b>"));
        html->trigger();
        QCOMPARE(windowsOf<QTextBrowser>().size(), 1);
        QCOMPARE(windowsOf<QTextBrowser>().first()->toPlainText(), QStringLiteral("Podrska"));
    }

    void toolBarBringsTabsForward()
    {
        TabWidget tabs;
        auto *first = new QWidget;
        auto *second = new QWidget;
        tabs.addTab(first, "1");
        tabs.addTab(second, "2");
        Object::registerObject("/tabs/2", second);
        QObject loose;
        Object::registerObject("/loose", &loose);
        ToolBar toolBar;
        toolBar.addTabItem("/missing", ":/RES/OK.png");
        toolBar.addTabItem("/loose", ":/RES/OK.png");
        QVERIFY(toolBar.actions().isEmpty());
        toolBar.addTabItem("/tabs/2", ":/RES/OK.png");
        QCOMPARE(toolBar.actions().size(), 1);
        QAction *action = toolBar.actions().first();
        QVERIFY(action->text().isEmpty());
        QVERIFY(!action->icon().isNull());
        action->trigger();
        QCOMPARE(tabs.currentWidget(), second);
    }

    void toolBarMirrorsStacksAndMenus()
    {
        QStackedWidget stack;
        stack.addWidget(new QWidget);
        stack.addWidget(new QWidget);
        ToolBar toolBar;
        toolBar.setObjectName("Rampe");
        toolBar.loadFromStackedWidget(&stack);
        QCOMPARE(toolBar.windowTitle(), QStringLiteral("Rampe"));
        QCOMPARE(toolBar.toolTip(), QStringLiteral("Rampe"));
        QCOMPARE(toolBar.actions().size(), 2);
        QVERIFY(!toolBar.actions().first()->icon().isNull());

        QMenu menu;
        QAction *withIcon = menu.addAction(QIcon(":/RES/OK.png"), "Potvrdi");
        menu.addAction("Bez ikone");
        ToolBar mirror;
        mirror.loadFromMenu(&menu);
        QCOMPARE(mirror.actions(), QList<QAction *>{withIcon});
    }
};

QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
