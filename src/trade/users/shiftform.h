#pragma once

#include <QModelIndex>
#include <QWidget>

class QSortFilterProxyModel;
class QSqlQueryModel;

namespace Ui {
class ShiftForm;
}

/// Moves users into and out of the current shift and sets whether choosing a shift user
/// needs that user's login. Works on the current shift at every action, so a shift started
/// meanwhile is the one it changes. Top-level window with no owner; it deletes itself when
/// closed. GUI thread, default connection.
class ShiftForm : public QWidget
{
    Q_OBJECT

public:
    explicit ShiftForm(QWidget *parent = nullptr);
    ~ShiftForm() override;

public slots:
    void refresh();
    void on_close_clicked();
    void on_join_clicked();
    void on_leave_clicked();
    void on_outFilter_textChanged(const QString &text);
    void on_inFilter_textChanged(const QString &text);
    void on_out_doubleClicked(const QModelIndex &index);
    void on_in_doubleClicked(const QModelIndex &index);
    void setConfirmLogin(bool confirm);

private:
    /// The user ids of the selected rows of a list.
    static QList<int> selectedUserIds(const class QListView *list);

    Ui::ShiftForm *ui;
    QSqlQueryModel *m_inModel;
    QSqlQueryModel *m_outModel;
    QSortFilterProxyModel *m_inProxy;
    QSortFilterProxyModel *m_outProxy;
};
