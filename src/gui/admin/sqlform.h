#pragma once

#include <QWidget>

namespace Ui {
class SQLForm;
}

/// The administrators' SQL console: runs the one typed statement on the main thread's
/// database connection and reports the number of affected rows or the database's error.
/// Placed by configuration like any other widget. Every statement reaches any table, so the
/// console asks for an administrator's login (it is not on the cashier's list,
/// `CashierActions`) when it is shown, or at its first statement when it never was; the login holds until the
/// console is closed or hidden, and refused, the console runs nothing. GUI thread only; the
/// statement runs synchronously.
class SQLForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit SQLForm(QWidget *parent = nullptr);
    ~SQLForm() override;

    bool isAuthorized() const { return m_authorized; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_pushButton_clicked();

private:
    /// Asks for the login unless one holds; whether one does.
    bool authorize();

    Ui::SQLForm *ui;
    bool m_authorized = false;
};
