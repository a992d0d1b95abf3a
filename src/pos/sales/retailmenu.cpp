/*
 * Builds a sales menu from a table of captions, icons and slots, and opens a window for each
 * triggered action. The sales overview is held by a guarded pointer, so a second request raises
 * the open one, while the other slots create a new window at each call. The store id is read when
 * a window is created, so setRetailId by itself does not touch windows already open.
 */
#include "pos/sales/retailmenu.h"

#include "pos/backoffice/documentform.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/backoffice/salesforshiftform.h"
#include "pos/backoffice/storestockform.h"
#include "pos/sales/itemhistoryform.h"
#include "pos/sales/itemstockform.h"

#include <QAction>
#include <QToolBar>

namespace {

/// Shows a new top-level window; nothing keeps it.
void showRetailWindow(QWidget *window)
{
    // Without this attribute closing would only hide the window, and with no parent to delete it
    // the object would stay in memory.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

} // namespace

RetailMenu::RetailMenu(QWidget *parent)
    : QMenu(parent)
{
    setIcon(QIcon(QStringLiteral(":/RES/moneybag.png")));
    setObjectName(QStringLiteral("menuProdaja"));
    setTitle(QStringLiteral("Prodaja"));
    struct Entry
    {
        const char *text;
        const char *icon;
        void (RetailMenu::*slot)();
        bool separatorAfter;
    };
    const Entry entries[] = {
        { "Izlaz robe", ":/RES/Scenario.png", &RetailMenu::showSalesDocument, true },
        { "Pregled prodaje", ":/RES/24h.png", &RetailMenu::showSalesView, false },
        { "Pretraga dokumenata", ":/RES/file_search.png", &RetailMenu::showDocumentSearch, true },
        { "Stanje magacina", ":/RES/Stock.png", &RetailMenu::showStoreStock, false },
        { "Stanje artikla", ":/RES/Stock.png", &RetailMenu::showItemStock, false },
        { "Kartica artikla", ":/RES/Product.png", &RetailMenu::showItemHistory, false },
    };
    for (const Entry &entry : entries) {
        auto *action = new QAction(QIcon(QString::fromLatin1(entry.icon)), QString::fromUtf8(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        addAction(action);
        if (entry.separatorAfter)
            addSeparator();
        // Two entries are recognised by their slot: the overview action is kept for newToolBar,
        // and the document editor stays in the menu but hidden.
        if (entry.slot == &RetailMenu::showSalesView)
            m_salesViewAction = action;
        else if (entry.slot == &RetailMenu::showSalesDocument)
            action->setVisible(false);
    }
}

QToolBar *RetailMenu::newToolBar()
{
    auto *bar = new QToolBar;
    bar->setWindowTitle(objectName());
    bar->setToolTip(objectName());
    // The bar shares the menu's own action, so both trigger the same slot; the bar itself has no
    // parent and belongs to the caller.
    bar->addAction(m_salesViewAction);
    return bar;
}

void RetailMenu::setRetailId(int retailId)
{
    if (m_retailId == retailId)
        return;
    m_retailId = retailId;
    emit retailIdChanged(m_retailId);
}

void RetailMenu::showSalesView()
{
    if (m_salesView) {
        m_salesView->activateWindow();
        m_salesView->raise();
        return;
    }
    // The overview deletes itself when closed; the guard then empties.
    m_salesView = new SalesForShiftForm(m_retailId);
    m_salesView->show();
}

void RetailMenu::showStoreStock()
{
    showRetailWindow(new StoreStockForm(m_retailId));
}

void RetailMenu::showSalesDocument()
{
    showRetailWindow(new DocumentForm);
}

void RetailMenu::showItemHistory()
{
    showRetailWindow(new ItemHistoryForm(m_retailId));
}

void RetailMenu::showDocumentSearch()
{
    showRetailWindow(new DocumentSearchForm);
}

void RetailMenu::showItemStock()
{
    (new ItemStockForm)->show();
}
