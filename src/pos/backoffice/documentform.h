#pragma once

#include <QWidget>

class QDataWidgetMapper;
class QSqlRelationalTableModel;

/// A record view of table `document`, one row at a time with the customer and supplier
/// by name, stepping to the previous and next row. Edits stay in the model's cache: the
/// form never writes. GUI thread, default database connection.
class DocumentForm : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentForm(QWidget *parent = nullptr);

private slots:
    void on_print_clicked();

private:
    QSqlRelationalTableModel *model;
    QDataWidgetMapper *mapper;
};
