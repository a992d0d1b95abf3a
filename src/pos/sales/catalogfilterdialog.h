#pragma once

#include <QDialog>

class FilterLineEdit;
class QDialogButtonBox;
class QTableView;
class QToolButton;
class SortFilterProxyModel;

/// The shared frame of the sales screen's small look-up dialogs: a filter field with a
/// "..." button, a table showing a loaded model through a column-joining proxy, and OK and
/// Cancel. It only shows data; each subclass names its source model and columns and
/// filters on every change of the field. GUI thread.
class CatalogFilterDialog : public QDialog
{
    Q_OBJECT

public:
    FilterLineEdit *lineEdit = nullptr;
    QToolButton *toolButton = nullptr;
    QTableView *tableView = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    SortFilterProxyModel *proxy = nullptr;

protected:
    /// Builds the frame around `table` (taken over) and lets OK accept and Cancel reject.
    CatalogFilterDialog(QTableView *table, QWidget *parent);
    /// Shows the rows whose filter column holds `text`, case-sensitive; empty shows all.
    void applyFilter(const QString &text, int keyColumn);
};
