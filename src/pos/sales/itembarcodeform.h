#pragma once

#include <QWidget>

class ActiveIcon;
class NumpadLineEdit;
class QLabel;
class QLineEdit;
class QSqlQueryModel;
class QTableView;
class QToolButton;

/// The small stay-on-top window that attaches a barcode, with the quantity one scan stands
/// for, to an item and hands the new record to the POS engine. Opened without a parent by
/// the sales screen and deleted when it closes. GUI thread.
class ItemBarcodeForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode NOTIFY barcodeChanged)
    Q_PROPERTY(int itemId READ itemId WRITE setItemId NOTIFY itemIdChanged)

public:
    explicit ItemBarcodeForm(QWidget *parent = nullptr);

    QString barcode() const { return m_barcode; }
    int itemId() const { return m_itemId; }

    QLabel *itemName = nullptr;
    QTableView *tableView = nullptr;
    QLineEdit *barcodeEdit = nullptr;
    NumpadLineEdit *quantity = nullptr;
    QToolButton *cancel = nullptr;
    QToolButton *insert = nullptr;
    QToolButton *search = nullptr;
    ActiveIcon *status = nullptr;

signals:
    void barcodeChanged(QString barcode);
    void itemIdChanged(int itemId);

public slots:
    void setBarcode(QString barcode);
    void setItemId(int itemId);
    void on_cancel_clicked();
    void on_insert_clicked();
    /// Chooses the item in the advanced item search.
    void on_search_clicked();
    void on_barcode_textChanged(const QString &text);

private:
    QString m_barcode;
    int m_itemId = 0;
    QSqlQueryModel *m_barcodes = nullptr;
};
