#pragma once

#include "gui/toolbarinterface.h"

#include <QMenu>
#include <QPointer>

class QAction;

/// The menu beside the sales screen: the sales overview (one at a time, also on its tool
/// bar), the document browser, the store's stock, the stock of one item, the item card and
/// a hidden document editor. Windows of the store `retailId`, read at each call, open
/// without a parent and without blocking. Made by class name from the configuration; GUI
/// thread only.
class RetailMenu : public QMenu, public ToolBarInterface
{
    Q_OBJECT
    Q_INTERFACES(ToolBarInterface)
    Q_PROPERTY(int retailId READ getRetailId WRITE setRetailId NOTIFY retailIdChanged)

public:
    Q_INVOKABLE explicit RetailMenu(QWidget *parent = nullptr);

    int getRetailId() const { return m_retailId; }
    QToolBar *newToolBar() override;
    /// The one sales overview open now; null when none.
    QWidget *salesView() const { return m_salesView; }

signals:
    void retailIdChanged(int retailId);

public slots:
    void showSalesView();
    void showStoreStock();
    void showSalesDocument();
    void showItemHistory();
    void showDocumentSearch();
    void showItemStock();
    void setRetailId(int retailId);

private:
    int m_retailId = 0;
    QAction *m_salesViewAction = nullptr;
    QPointer<QWidget> m_salesView;
};
