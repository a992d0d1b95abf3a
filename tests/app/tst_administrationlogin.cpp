// Who administers a till: on the installed point-of-sale scenario a cashier opens no table,
// no object explorer and no SQL console without an administrator's login, the same login
// "Korisnici" and "Drop" ask; an administrator opens each, and his login holds for the
// window it opened until that window is closed.
#include "core/object.h"
#include "gui/admin/sqlform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/admin/tableadministrationmenu.h"
#include "gui/objectexplorer.h"
#include "gui/toolsmenu.h"
#include "logcapture.h"
#include "trade/users/korisnici.h"
#include "usersfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// Named: the tests of this folder are compiled together.
namespace adminlogin {
const QString kAdminPassword = QStringLiteral("Admin#1");

// The installation's administrator gets a password of the test's own: the scenario's
// default leaves the hash empty, which no typed password matches.
bool giveTheAdministratorAPassword()
{
    QSqlQuery query(UsersFixture::connection());
    query.prepare(QStringLiteral("UPDATE user SET password_hash = ? WHERE username = 'admin'"));
    query.addBindValue(User::hashPassword(kAdminPassword));
    return query.exec() && query.numRowsAffected() == 1;
}

// The administration windows one sitting opens, each reached as the till's user reaches it.
enum Window { Table, Explorer, Console };

template<class W>
QList<W *> openWindows()
{
    QList<W *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<W *>(w); window && window->isVisible())
            found << window;
    }
    return found;
}

// The tables menu as the scenario configures it ("Tabele", its `tables` row).
QAction *userTableEntry(TableAdministrationMenu &menu)
{
    menu.setTables(UsersFixture::scalar(QStringLiteral("SELECT p.value FROM object_property p JOIN object o ON o.id = p.object_id"
                                                       " WHERE o.path = '/tables' AND p.name = 'tables'"))
                       .toString());
    return menu.findChild<QAction *>(QStringLiteral("tableAdministrationMenu_user"));
}

QAction *explorerEntry(ToolsMenu &menu)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == QLatin1String("Object Explorer"))
            return action;
    }
    return nullptr;
}

// The console's statement: the cashier's own rights raised to every right.
const QString kRaiseRights = QStringLiteral("UPDATE user SET flags = -1 WHERE username = 'kasir'");

bool runInConsole(SQLForm &console)
{
    console.findChild<QPlainTextEdit *>(QStringLiteral("sql"))->setPlainText(kRaiseRights);
    console.findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    return UsersFixture::scalar(QStringLiteral("SELECT flags FROM user WHERE username = 'kasir'")).toInt() == -1;
}
} // namespace adminlogin

class TestAdministrationLogin : public QObject
{
    Q_OBJECT

private slots:
    // As the application wires it at start.
    void init() { ToolsMenu::setAdministrationLogin(&Korisnici::requestAdministrationLogin); }
    void cleanup()
    {
        ToolsMenu::setAdministrationLogin(nullptr);
        Baza::setDialogRunner(nullptr);
        Object::objectMap.clear();
    }

    void onlyAnAdministratorOpensAnAdministrationWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opens");
        const QList<QPair<const char *, int>> windows = {{"table user", adminlogin::Table}, {"explorer", adminlogin::Explorer}, {"console", adminlogin::Console}};
        for (const auto &window : windows) {
            QTest::addRow("%s, cashier", window.first) << window.second << "kasir" << "kasa1" << false;
            QTest::addRow("%s, admin's name, cashier's password", window.first) << window.second << "admin" << "kasa1" << false;
            QTest::addRow("%s, nobody", window.first) << window.second << "" << "" << false;
            QTest::addRow("%s, admin", window.first) << window.second << "admin" << adminlogin::kAdminPassword << true;
        }
    }
    void onlyAnAdministratorOpensAnAdministrationWindow()
    {
        QFETCH(int, window);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, opens);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        UsersFixture fixture(db, UsersFixture::Installation);
        QVERIFY(fixture.schemaCreated());
        QVERIFY(adminlogin::giveTheAdministratorAPassword());
        UsersFixture::addUser(QStringLiteral("kasir"), QStringLiteral("kasa1"), 1);
        int logins = 0;
        const Baza::DialogRunner answer = UsersFixture::loginAs(username, password);
        Baza::setDialogRunner([&](QDialog *dialog) { return ++logins, answer(dialog); });
        LogCapture log;
        log.setQuiet(true);

        TableAdministrationMenu tables;
        ToolsMenu tools;
        SQLForm console;
        QPointer<QWidget> opened;
        switch (window) {
        case adminlogin::Table:
            QVERIFY(adminlogin::userTableEntry(tables));
            adminlogin::userTableEntry(tables)->trigger();
            if (!adminlogin::openWindows<TableAdministrationForm>().isEmpty())
                opened = adminlogin::openWindows<TableAdministrationForm>().first();
            break;
        case adminlogin::Explorer:
            QVERIFY(adminlogin::explorerEntry(tools));
            adminlogin::explorerEntry(tools)->trigger();
            if (!adminlogin::openWindows<ObjectExplorer>().isEmpty())
                opened = adminlogin::openWindows<ObjectExplorer>().first();
            break;
        case adminlogin::Console:
            console.show();
            QCOMPARE(adminlogin::runInConsole(console), opens);
            // The same sitting runs a second statement without asking again.
            QCOMPARE(adminlogin::runInConsole(console), opens);
            if (opens)
                opened = &console;
            break;
        }
        QCOMPARE(logins, opens || window != adminlogin::Console ? 1 : 3);
        QCOMPARE(!opened.isNull(), opens);
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("potrebna je prijava administratora")), !opens);
        if (!opens)
            return;
        if (window == adminlogin::Table)
            QCOMPARE(opened->objectName(), QStringLiteral("tableAdministrationForm_user"));

        // Closed, the window takes its login along: the next opening asks again.
        opened->close();
        if (window != adminlogin::Console)
            QTRY_VERIFY(opened.isNull());
        switch (window) {
        case adminlogin::Table: adminlogin::userTableEntry(tables)->trigger(); break;
        case adminlogin::Explorer: adminlogin::explorerEntry(tools)->trigger(); break;
        case adminlogin::Console: console.show(); break;
        }
        QCOMPARE(logins, 2);
        qDeleteAll(adminlogin::openWindows<TableAdministrationForm>());
        qDeleteAll(adminlogin::openWindows<ObjectExplorer>());
    }
};

QTEST_MAIN(TestAdministrationLogin)
#include "tst_administrationlogin.moc"
