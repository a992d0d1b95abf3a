#pragma once

#include "trade/partners/itemstock.h"

#include <QDialog>
#include <QModelIndex>
#include <memory>

class DocumentItem;
class ItemStockModel;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TableView;

/// The stock attributes of one document line (lot, size, colour, serial, batch, DOT,
/// production and expiry dates): chosen from the item's lots of every store, or typed by
/// hand on the second tab. One message per attribute the item demands and the choice
/// lacks; the line changes only when nothing is missing. Made for one line and deleted
/// by its opener; GUI thread only.
class SizeColorForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(ItemStock::Options excludeFlag READ excludeFlag WRITE setExcludeFlag NOTIFY excludeFlagChanged)
    Q_PROPERTY(int rowCount READ rowCount WRITE setRowCount NOTIFY rowCountChanged)

public:
    explicit SizeColorForm(QWidget *parent = nullptr);
    ~SizeColorForm() override;

    ItemStock::Options excludeFlag() const { return m_excludeFlag; }
    int rowCount() const { return m_rowCount; }
    /// The values being chosen; id 0 for values typed by hand.
    const ItemStock &workingStock() const { return *m_stock; }
    ItemStockModel *model() const { return m_model; }

    // The widget tree, by object name.
    QTabWidget *tabWidget = nullptr;
    QWidget *listTab = nullptr;
    QWidget *handTab = nullptr;
    TableView *tableView = nullptr;
    QLineEdit *stockId = nullptr;
    QLineEdit *size = nullptr;
    QLineEdit *color = nullptr;
    QLineEdit *serial = nullptr;
    QLineEdit *batch = nullptr;
    QLineEdit *dot = nullptr;
    QCheckBox *producedCB = nullptr;
    QCheckBox *expiresCB = nullptr;
    QDateTimeEdit *produced = nullptr;
    QDateTimeEdit *expires = nullptr;
    QLabel *stockIdL = nullptr, *sizeL = nullptr, *colorL = nullptr, *serialL = nullptr, *batchL = nullptr,
           *dotL = nullptr;
    QLabel *stockIdM = nullptr, *sizeM = nullptr, *colorM = nullptr, *serialM = nullptr, *batchM = nullptr,
           *dotM = nullptr, *producedM = nullptr, *expiresM = nullptr;
    QLabel *itemName = nullptr;
    QToolButton *cancel = nullptr;
    QToolButton *confirmButton = nullptr;

signals:
    void excludeFlagChanged(ItemStock::Options excludeFlag);
    void rowCountChanged(int rowCount);

public slots:
    void setDocumentItem(DocumentItem *line);
    void autoSelect();
    bool check();
    void confirm();
    void selectRow(int row);
    void rowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onModelReset();
    void setExcludeFlag(ItemStock::Options excludeFlag);
    void setRowCount(int rowCount);

    void on_confirm_clicked();
    void on_cancel_clicked();
    void on_tableView_clicked(const QModelIndex &index);
    void on_tableView_doubleClicked(const QModelIndex &index);
    void on_size_textEdited(const QString &text);
    void on_color_textEdited(const QString &text);
    void on_serial_textEdited(const QString &text);
    void on_batch_textEdited(const QString &text);
    void on_dot_textEdited(const QString &text);
    void on_stockId_textEdited(const QString &text);
    void on_produced_dateTimeChanged(const QDateTime &dateTime);
    void on_expires_dateTimeChanged(const QDateTime &dateTime);

private:
    void setupUi();
    void updateForm();
    /// A hand edit: the working values no longer name a listed lot.
    void editedByHand(void (ItemStock::*store)(const QString &), const QString &text);
    void datedByHand(QDateTimeEdit *editor, void (ItemStock::*store)(const QDateTime &), const QDateTime &value);

    DocumentItem *m_line = nullptr;
    std::unique_ptr<ItemStock> m_stock;
    ItemStockModel *m_model = nullptr;
    ItemStock::Options m_excludeFlag;
    int m_rowCount = 0;
};

Q_DECLARE_METATYPE(ItemStock::Options)
