// The table administration menu and window: actions from the configured table list, the
// pages a table's companions allow, and windows of one table sharing one model.
#include "adminforms.h"
#include "admintables.h"
#include "gui/admin/recordpropertiesadministrationform.h"
#include "gui/admin/sqlform.h"
#include "gui/admin/tableadministrationform.h"
#include "gui/admin/tableadministrationmenu.h"
#include "gui/toolsmenu.h"
#include "logcapture.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QSqlRelationalTableModel>
#include <QtTest>

#include <memory>

using namespace AdminForms;

Q_DECLARE_METATYPE(const QMetaObject *)

namespace {
QStringList actionNames(const QMenu &menu)
{
    QStringList names;
    for (const QAction *action : menu.actions())
        names << action->objectName();
    return names;
}

/// The administration windows the menu opened; they are the test's to delete.
QList<TableAdministrationForm *> openWindows()
{
    QList<TableAdministrationForm *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TableAdministrationForm *>(widget))
            windows << form;
    }
    return windows;
}
} // namespace

class TestTableAdministration : public QObject
{
    Q_OBJECT

private slots:
    void creatableByClassName_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::newRow("TableAdministrationMenu") << &TableAdministrationMenu::staticMetaObject;
        QTest::newRow("TableAdministrationForm") << &TableAdministrationForm::staticMetaObject;
        QTest::newRow("SQLForm") << &SQLForm::staticMetaObject;
    }
    void creatableByClassName()
    {
        QFETCH(const QMetaObject *, meta);
        std::unique_ptr<QObject> object(meta->newInstance());
        QVERIFY(object);
        QCOMPARE(object->metaObject(), meta);
    }

    void actionsFromTheTableList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("names");
        const QString p = QStringLiteral("tableAdministrationMenu_");
        QTest::newRow("one") << "item" << QStringList { p + "item" };
        QTest::newRow("empty entry") << "item,,tax" << QStringList { p + "item", p, p + "tax" };
        QTest::newRow("blank kept") << "item, tax" << QStringList { p + "item", p + " tax" };
        QTest::newRow("star among others") << "item,*" << QStringList { p + "item", p + "*" };
        QTest::newRow("every table") << "*"
                                     << QStringList { p + "item", p + "item_graph", p + "item_property", p + "shelf",
                                                      p + "shelf_graph", p + "tax", p + "unit" };
    }
    void actionsFromTheTableList()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, names);
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        TableAdministrationMenu menu;
        QCOMPARE(menu.objectName(), QStringLiteral("tableAdministrationMenu"));
        QVERIFY(!menu.icon().isNull());
        QSignalSpy changed(&menu, &TableAdministrationMenu::tablesChanged);
        menu.setTables(list);
        menu.setTables(list);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(menu.tables(), list);
        QStringList made = actionNames(menu);
        if (list == QLatin1String("*"))
            made.sort();
        QCOMPARE(made, names);
    }

    void actionsAreLabelledAndAddUp()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        AdminTables::Montenegrin catalogue;
        TableAdministrationMenu menu;
        menu.setTables(QStringLiteral("item,item_graph"));
        menu.setTables(QStringLiteral("tax"));
        QStringList texts;
        for (const QAction *action : menu.actions())
            texts << action->text();
        QCOMPARE(texts, (QStringList { "Artikli", "Artikli [Relacije]", "Porezi" }));
    }

    void everyTableOfAnEmptyDatabase()
    {
        const auto driver = TestDatabase::SQLite;
        KELVORA_TEST_DATABASE(db, driver);
        db.open(QStringLiteral("empty_file")).close(); // an existing file, so no schema is made
        BazaTestDatabase on(db);
        TableAdministrationMenu menu;
        menu.setTables(QStringLiteral("*"));
        QVERIFY(menu.actions().isEmpty());
    }

    void eachChoiceOpensAWindowSharingTheTablesModel()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        // An administrator passes the login each window asks for.
        int logins = 0;
        ToolsMenu::setAdministrationLogin([&] { return ++logins, true; });
        TableAdministrationMenu menu;
        menu.setTables(QStringLiteral("item"));
        QAction *item = menu.actions().value(0);
        QVERIFY(item);
        item->trigger();
        item->trigger();
        ToolsMenu::setAdministrationLogin(nullptr);
        QCOMPARE(logins, 2);
        const QList<TableAdministrationForm *> windows = openWindows();
        std::unique_ptr<TableAdministrationForm> first(windows.value(0)), second(windows.value(1));
        QCOMPARE(windows.size(), 2);
        for (TableAdministrationForm *window : windows) {
            QCOMPARE(window->objectName(), QStringLiteral("tableAdministrationForm_item"));
            QCOMPARE(window->tableName(), QStringLiteral("item"));
            QVERIFY(window->isVisible());
            QVERIFY(!window->parent());
        }
        QCOMPARE(first->model(), second->model());
        QCOMPARE(first->model(), Baza::relationalTableModelMap.value(QStringLiteral("item")));
    }

    void pagesFollowTheCompanionTables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("properties and graph") << "item" << QStringList { "Opšte osobine", "Podešavanja", "Relacije" };
        QTest::newRow("graph only") << "shelf" << QStringList { "Opšte osobine", "Relacije" };
        QTest::newRow("none") << "tax" << QStringList { "Opšte osobine" };
        QTest::newRow("history and translation") << "unit" << QStringList { "Opšte osobine", "Istorija", "Prevod" };
        QTest::newRow("no such table") << "nothing" << QStringList { "Opšte osobine" };
    }
    void pagesFollowTheCompanionTables()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, titles);
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        QVERIFY(AdminTables::exec(QStringLiteral("CREATE TABLE unit_history (id INTEGER PRIMARY KEY, unit_id INT)")));
        QVERIFY(AdminTables::exec(QStringLiteral("CREATE TABLE unit_translation (id INTEGER PRIMARY KEY, unit_id INT)")));
        AdminTables::Montenegrin catalogue;
        TableAdministrationForm form;
        QSignalSpy named(&form, &TableAdministrationForm::tableNameChanged);
        form.setTableName(table);
        QCOMPARE(named.count(), 1);
        QCOMPARE(form.windowTitle(), QStringLiteral("Administracija Baze Podataka"));
        QCOMPARE(tabTitles(form.findChild<QTabWidget *>(QStringLiteral("tabWidget"))), titles);
    }

    void historyPageDetected()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        QVERIFY(AdminTables::exec(QStringLiteral("CREATE TABLE unit_history (id INTEGER PRIMARY KEY, unit_id INT)")));
        AdminTables::Montenegrin catalogue;
        TableAdministrationForm form;
        form.setObjectName(QStringLiteral("tableAdministrationForm_unit"));
        form.setTableName(QStringLiteral("unit"));
        LogCapture log;
        form.detectHistoryTable();
        auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs->isTabEnabled(tabs->indexOf(form.findChild<QWidget *>(QStringLiteral("historyTab")))));
        QVERIFY(log.contains(QtDebugMsg,
                             QStringLiteral("tableAdministrationForm_unit: Detektovana tabela sa istorijom  - unit_history")));
    }

    void rowWithoutIdShowsNoProperties()
    {
        KELVORA_ADMIN_TABLES(TestDatabase::SQLite);
        QVERIFY(AdminTables::exec(QStringLiteral("CREATE TABLE loose (id INT NULL, name VARCHAR(20))")));
        QVERIFY(AdminTables::exec(QStringLiteral("CREATE TABLE loose_property (id INTEGER PRIMARY KEY, loose_id INT, "
                                                 "name VARCHAR(20), value VARCHAR(20))")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO loose (id, name) VALUES (3, 'a'), (NULL, 'b')")));
        QVERIFY(AdminTables::exec(QStringLiteral("INSERT INTO loose_property (loose_id, name, value) VALUES (3, 'x', 'y')")));
        TableAdministrationForm form;
        form.setTableName(QStringLiteral("loose"));
        auto *page = form.findChild<RecordPropertiesAdministrationForm *>();
        form.currentRowChanged(form.model()->index(0, 1));
        QCOMPARE(page->recordId(), QStringLiteral("3"));
        QCOMPARE(page->model()->rowCount(), 1);
        form.currentRowChanged(form.model()->index(1, 1));
        QCOMPARE(page->recordId(), QString());
        QCOMPARE(page->model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestTableAdministration)
#include "tst_tableadministration.moc"
