#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QJsonArray>

class JSONArrayTableModel;
class QItemSelection;
class QSortFilterProxyModel;
namespace Ui {
class JSONSelector;
}

/// A dialog that shows a JSON array table as a filterable table and hands back the chosen
/// elements in `selected`. The filter searches the sixth column; the summary adds up the
/// last column of the selected rows. Run modally (through `ModalDialog::exec`, so tests can
/// answer it) and deleted by its caller, which also owns the model. GUI thread only.
class JSONSelector : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemView::SelectionMode selectionMode READ selectionMode WRITE setSelectionMode NOTIFY
                   selectionModeChanged)

public:
    explicit JSONSelector(QWidget *parent = nullptr);
    ~JSONSelector() override;

    /// Once per dialog, before it runs.
    void setModel(JSONArrayTableModel *model);
    QAbstractItemView::SelectionMode selectionMode() const;

    /// The chosen rows' elements, in the order of the selection, appended on each OK and
    /// never cleared by the dialog.
    QJsonArray selected;

public slots:
    void setSelectionMode(QAbstractItemView::SelectionMode selectionMode);
    void filterChanged();
    void resizeToContents();

signals:
    void selectionModeChanged(QAbstractItemView::SelectionMode selectionMode);

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void updateSummary();

private:
    Ui::JSONSelector *ui;
    JSONArrayTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};
