#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>

class QLabel;
class QTableView;
class StockRows;

/// A store's stock from the lines of its closed documents: goods in where the store is the
/// customer, out where it is the supplier, valued at the catalogue price, with the total
/// value below. Lists every item the store received or delivered. Read from the running
/// totals the database keeps (`StoreStockTotals`), one row per item, so it opens at once
/// whatever the years of documents; read at construction and on `reload`; the print button
/// asks for a printer and prints the list on a thread of its own (`printed`). GUI thread; the whole list is read on a
/// thread of its own with its own connection, sorted there as the view shows it, and shown when it is there
/// (`loaded`); a header click sorts all of it off the GUI thread too (`StockRows`). Only a
/// database in memory, which no other connection sees, is read on the GUI thread.
class StoreStockForm : public QWidget
{
    Q_OBJECT

public:
    explicit StoreStockForm(int storeId, QWidget *parent = nullptr);
    ~StoreStockForm() override;

    /// The store whose stock is listed.
    int storeId() const { return m_storeId; }
    /// The rows are being read; `loaded` follows.
    bool isLoading() const { return m_loading; }
    /// The list is being printed; `printed` follows.
    bool isPrinting() const { return m_printing; }

signals:
    /// The rows and the total are shown.
    void loaded();
    /// The list went to the printer, or (false) could not.
    void printed(bool ok);

public slots:
    void reload();

private slots:
    void on_pushButton_clicked();

private:
    void showRead(double total);

    int m_storeId;
    bool m_loading = false;
    bool m_reloadAgain = false;
    QPointer<QThread> m_reader;
    QPointer<QThread> m_printer;
    bool m_printing = false;
    StockRows *m_rows;
    QTableView *m_table;
    QLabel *m_total;
};
