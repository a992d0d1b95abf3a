// The sales menu: its entries and tool bar, the windows it opens for the store `retailId`
// (read at each call), made by class name like any configured object.
#include "app/registration.h"
#include "core/object.h"
#include "enginedatabase.h"
#include "pos/backoffice/documentform.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sales/itemstockform.h"
#include "pos/sales/retail.h"
#include "pos/sales/retailmenu.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QToolBar>
#include <QtTest>

namespace {
template<class W>
QList<W *> openWindowsInRetailmenu()
{
    QList<W *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(widget))
            if (window->isVisible())
                found << window;
    return found;
}

/// The store a stock window was opened for, as its query binds it.
int storeOf(StoreStockForm *window)
{
    return window ? window->storeId() : -1;
}

QAction *entry(RetailMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}
} // namespace

class TestRetailMenu : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        // A window may own other top-level windows: each is checked when its turn comes.
        QList<QPointer<QWidget>> windows;
        for (QWidget *widget : QApplication::topLevelWidgets())
            windows << widget;
        for (const QPointer<QWidget> &widget : windows)
            if (qobject_cast<StoreStockForm *>(widget) || qobject_cast<DocumentSearchForm *>(widget)
                || qobject_cast<DocumentForm *>(widget) || qobject_cast<ItemStockForm *>(widget)
                || qobject_cast<SalesForShiftForm *>(widget) || qobject_cast<ItemHistoryForm *>(widget))
                delete widget.data();
        m_log.reset();
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void entriesAndToolBar()
    {
        Registration::registerAll();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("RetailMenu")), &RetailMenu::staticMetaObject);
        std::unique_ptr<QObject> made(RetailMenu::staticMetaObject.newInstance(Q_ARG(QWidget *, nullptr)));
        auto *menu = qobject_cast<RetailMenu *>(made.get());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("menuProdaja"));
        QVERIFY(!menu->icon().isNull());
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList { "Izlaz robe", "-", "Pregled prodaje", "Pretraga dokumenata", "-",
                                       "Stanje magacina", "Stanje artikla", "Kartica artikla" }));
        QVERIFY(!menu->actions().first()->isVisible());
        QToolBar *bar = menu->getToolBar();
        QVERIFY(bar);
        QCOMPARE(menu->getToolBar(), bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("menuProdaja"));
        QCOMPARE(bar->toolTip(), QStringLiteral("menuProdaja"));
        QCOMPARE(bar->actions().size(), 1);
        QCOMPARE(bar->actions().first(), entry(*menu, "Pregled prodaje"));
        delete bar;
    }

    // Each call opens another window, for the store the property names at that moment.
    void windowsForTheStore_data() { TestDatabase::addDriverRows(); }
    void windowsForTheStore()
    {
        ENGINE_DATABASE();
        RetailMenu menu;
        QSignalSpy changed(&menu, &RetailMenu::retailIdChanged);
        menu.setRetailId(2);
        menu.setRetailId(2);
        QCOMPARE(changed.count(), 1);
        entry(menu, "Stanje magacina")->trigger();
        menu.setRetailId(1);
        entry(menu, "Stanje magacina")->trigger();
        QList<StoreStockForm *> stock = openWindowsInRetailmenu<StoreStockForm>();
        QCOMPARE(stock.size(), 2);
        QList<int> stores { storeOf(stock.at(0)), storeOf(stock.at(1)) };
        std::sort(stores.begin(), stores.end());
        QCOMPARE(stores, (QList<int> { 1, 2 }));
        QVERIFY(stock.first()->parentWidget() == nullptr);

        entry(menu, "Pretraga dokumenata")->trigger();
        entry(menu, "Stanje artikla")->trigger();
        entry(menu, "Stanje artikla")->trigger();
        QCOMPARE(openWindowsInRetailmenu<DocumentSearchForm>().size(), 1);
        QCOMPARE(openWindowsInRetailmenu<ItemStockForm>().size(), 2);
        // The hidden entry still answers a configuration row's call by name.
        QVERIFY(QMetaObject::invokeMethod(&menu, "showSalesDocument"));
        QCOMPARE(openWindowsInRetailmenu<DocumentForm>().size(), 1);
        entry(menu, "Kartica artikla")->trigger();
        QCOMPARE(openWindowsInRetailmenu<ItemHistoryForm>().size(), 1);
    }

    // The sales screen's own menu opens the same windows for the engine's store, each call a
    // new one; its hidden entry opens the document editor.
    void screenMenu_data() { TestDatabase::addDriverRows(); }
    void screenMenu()
    {
        ENGINE_DATABASE();
        PosCore core;
        core.setStoreId(2);
        Retail screen;
        std::unique_ptr<QMenu> menu(screen.newMenu());
        for (const char *name : { "actionSalesView", "actionSalesView", "actionDocumentSearch", "actionItemsStock",
                                  "actionItemHistory", "actionSalesDocument" }) {
            auto *action = menu->findChild<QAction *>(QString::fromLatin1(name));
            QVERIFY2(action, name);
            action->trigger();
        }
        QCOMPARE(openWindowsInRetailmenu<SalesForShiftForm>().size(), 2);
        QCOMPARE(openWindowsInRetailmenu<DocumentSearchForm>().size(), 1);
        QCOMPARE(openWindowsInRetailmenu<ItemHistoryForm>().size(), 1);
        QCOMPARE(openWindowsInRetailmenu<DocumentForm>().size(), 1);
        const QList<StoreStockForm *> stock = openWindowsInRetailmenu<StoreStockForm>();
        QCOMPARE(stock.size(), 1);
        QCOMPARE(storeOf(stock.first()), 2);
    }

    // One sales overview at a time: a second choice raises it; once closed, a new one opens.
    void oneSalesOverview_data() { TestDatabase::addDriverRows(); }
    void oneSalesOverview()
    {
        ENGINE_DATABASE();
        RetailMenu menu;
        menu.setRetailId(1);
        QAction *overview = entry(menu, "Pregled prodaje");
        overview->trigger();
        QPointer<QWidget> first = menu.salesView();
        QVERIFY(qobject_cast<SalesForShiftForm *>(first.data()));
        overview->trigger();
        QCOMPARE(openWindowsInRetailmenu<SalesForShiftForm>().size(), 1);
        QCOMPARE(menu.salesView(), first.data());
        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!menu.salesView());
        overview->trigger();
        QCOMPARE(openWindowsInRetailmenu<SalesForShiftForm>().size(), 1);
        QVERIFY(menu.salesView());
    }
};

QTEST_MAIN(TestRetailMenu)
#include "tst_retailmenu.moc"
