#pragma once

#include <QWidget>

class QLabel;
class QSortFilterProxyModel;
class QAbstractTableModel;
class QTableView;

/// A store's stock from the lines of its closed documents: goods in where the store is the
/// customer, out where it is the supplier, valued at the catalogue price, with the total
/// value below. Lists every item the store received or delivered. Read from the running
/// totals the database keeps (`StoreStockTotals`), one row per item, so it opens at once
/// whatever the years of documents; read at construction and on `reload`; the print button
/// previews the list for printing. GUI thread only.
class StoreStockForm : public QWidget
{
    Q_OBJECT

public:
    explicit StoreStockForm(int storeId, QWidget *parent = nullptr);

    /// The store whose stock is listed.
    int storeId() const { return m_storeId; }

public slots:
    void reload();

private slots:
    void on_pushButton_clicked();

private:
    int m_storeId;
    QAbstractTableModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_table;
    QLabel *m_total;
};
