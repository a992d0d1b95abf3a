#pragma once

#include "gui/responsivewidget.h"

#include <QDialog>

class ActiveIcon;
class Item;
class ItemStockModel;
class PosCore;
class QLabel;
class QSortFilterProxyModel;
class QToolButton;
class TableView;

/// "Pregled zaliha": the stock lots of one item in every store as the POS engine holds
/// them (the synchronising engine fetches them from the back-office server on a pool
/// thread). The cashier can choose another item and reload. Without an engine it only
/// shows itself. Not modal; deleted when closed. GUI thread only.
class ItemStockForm : public QDialog, public ResponsiveWidget
{
    Q_OBJECT

public:
    explicit ItemStockForm(QWidget *parent = nullptr);
    ~ItemStockForm() override;

    void responsive() override {}
    ItemStockModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }

    // The widget tree, by object name.
    QToolButton *cancel = nullptr;
    QToolButton *select = nullptr;
    QToolButton *refreshButton = nullptr;
    QLabel *id = nullptr;
    QLabel *code = nullptr;
    QLabel *name = nullptr;
    TableView *tableView = nullptr;
    ActiveIcon *status = nullptr;

public slots:
    void paintSelectedItems();
    void setPos(PosCore *engine);
    void refresh();
    void stockLoading();
    void stockSuccess();
    void stockError();
    void stockReset();
    void on_select_clicked();
    void on_refresh_clicked();

private:
    void setupUi();
    void setButtonsEnabled(bool enabled);
    /// The item the cashier picks in the item search; null when none.
    Item *chooseItem();

    PosCore *m_pos = nullptr;
    ItemStockModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};
