#pragma once

#include <QWidget>

namespace Ui {
class SQLForm;
}

/// The administrators' SQL console: runs the one typed statement on the main thread's
/// database connection and reports the number of affected rows or the database's error.
/// Placed by configuration like any other widget. GUI thread only; the statement runs
/// synchronously.
class SQLForm : public QWidget
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit SQLForm(QWidget *parent = nullptr);
    ~SQLForm() override;

private slots:
    void on_pushButton_clicked();

private:
    Ui::SQLForm *ui;
};
