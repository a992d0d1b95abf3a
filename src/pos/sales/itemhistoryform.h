#pragma once

#include <QWidget>

class Item;
class ItemCardModel;
class QDateTimeEdit;
class QLabel;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;

/// The item card: the completed document lines of one item (or of all items) issued in a
/// half-open period, for one store or for every store (0). Opened without a parent as an
/// independent window by the sales screen and the sales menus; the store stays fixed for
/// the window's life. GUI thread, default database connection.
class ItemHistoryForm : public QWidget
{
    Q_OBJECT

public:
    explicit ItemHistoryForm(int storeId, QWidget *parent = nullptr);

    int storeId() const { return m_storeId; }
    /// The item whose lines are listed; null lists every item. Not owned.
    Item *cardItem() const { return m_item; }
    void setCardItem(Item *item);

    QLabel *item = nullptr;
    QLabel *label = nullptr;
    QDateTimeEdit *dtStart = nullptr;
    QDateTimeEdit *dtEnd = nullptr;
    QToolButton *itemSearch = nullptr;
    QToolButton *showHistory = nullptr;
    QTableView *tableView = nullptr;
    ItemCardModel *resultModel = nullptr;
    QSortFilterProxyModel *sortModel = nullptr;

public slots:
    /// Lets the user choose the item in the item search; Cancel returns to all items.
    void on_itemSearch_clicked();
    /// Lists the lines of the card item in the period of the two fields.
    void on_showHistory_clicked();

private:
    void buildWidgets();

    int m_storeId = 0;
    Item *m_item = nullptr;
};
