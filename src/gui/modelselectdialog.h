#pragma once

#include <QDialog>
#include <QModelIndex>

class QAbstractItemModel;
namespace Ui {
class ModelSelectDialog;
}

/// A dialog that shows one column of any item model as a list and hands back the chosen
/// row as the dynamic property "index" (a QModelIndex), set on the dialog and, on OK, on the
/// model as well. An invalid "index" after the dialog means no choice. Run modally (through
/// `ModalDialog::exec`, so tests can answer it) and deleted by its caller; GUI thread only.
class ModelSelectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ModelSelectDialog(QWidget *parent = nullptr);
    ~ModelSelectDialog() override;

public slots:
    void setModel(QAbstractItemModel *model, int column = 0);
    /// Only logs the row that became current.
    void activated(QModelIndex index);
    void onReject();
    /// Accepts with an invalid "index": the caller's "no choice".
    void onReset();

private slots:
    void onAccept();

private:
    Ui::ModelSelectDialog *ui;
};
