#pragma once

#include "gui/activeicon.h"
#include "gui/responsivewidget.h"

#include <QDialog>

class QSqlTableModel;
class Subject;

namespace Ui {
class SubjectSearchForm;
}

/// The modal dialog in which the cashier finds a partner by id, name or tax/personal
/// number as they type, adds a new one through the POS engine, or asks for the current
/// one to be removed. The opener runs it and then reads `subject` with the result:
/// accepted with a subject (chosen), accepted without one (remove), or rejected. The
/// search reads table "subject" on the GUI thread's connection; `subject` is a record
/// of `SubjectModel` and belongs to it.
class SubjectSearchForm : public QDialog, public ResponsiveWidget
{
    Q_OBJECT

public:
    explicit SubjectSearchForm(QDialog *parent = nullptr);
    ~SubjectSearchForm() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void responsive() override;

    Subject *subject = nullptr;

public slots:
    void prev();
    void next();
    void filter();
    void clear();
    void displayCurrentSubject();

private slots:
    void on_cancel_clicked();
    void on_confirm_clicked();
    void on_tableView_doubleClicked(const QModelIndex &index);
    void on_remove_clicked();
    void on_insert_clicked();

private:
    /// The search condition for the typed text, the text only ever as an escaped literal.
    QString condition(const QString &text) const;
    void sendKey(int key);

    Ui::SubjectSearchForm *ui;
    ActiveIcon m_insertIcon;
    QSqlTableModel *m_model;
};
