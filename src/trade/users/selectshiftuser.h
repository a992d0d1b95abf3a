#pragma once

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QTableView;
class User;

/// The modal choice of one user of the current shift, for the document's user or the
/// seller of lines. After `exec()`: `selectedUser` is the chosen user (from `UserModel`)
/// or null; "Poništi izbor" accepts with null, "Odustani" rejects. Built for one choice;
/// the caller deletes it. GUI thread.
class SelectShiftUser : public QDialog
{
    Q_OBJECT

public:
    explicit SelectShiftUser(QWidget *parent = nullptr);

    User *selectedUser = nullptr;

public slots:
    void on_buttonBox_clicked(QAbstractButton *button);

private:
    QTableView *m_table;
    QDialogButtonBox *m_buttons;
};
