#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class QSqlRelationalTableModel;
namespace Ui {
class TableAdministrationForm;
}

/// The administration window of one table, known only by name: the filterable row list on
/// the left, and on the right the editor of the current row and the pages that the table's
/// companion tables allow (properties, graph, history, translation). Rows, filter and
/// pending edits live in the table's shared model, so every window of the same table shows
/// the same. Creatable by class name; the table menu opens one per choice. GUI thread only.
class TableAdministrationForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName WRITE setTableName NOTIFY tableNameChanged)

public:
    Q_INVOKABLE explicit TableAdministrationForm(QWidget *parent = nullptr);
    ~TableAdministrationForm() override;

    QString tableName() const { return m_tableName; }
    /// The table's shared model; none until a table is set.
    QSqlRelationalTableModel *model() const { return m_model; }

public slots:
    /// Binds the window to `tableName` and keeps only the pages its companions allow.
    void setTableName(QString tableName);
    /// Shows the property rows of the row at `index`.
    void currentRowChanged(const QModelIndex &index);
    /// Enables the "History" page when the table has a history companion.
    void detectHistoryTable();
    void detectGraphTable();

signals:
    void tableNameChanged(QString tableName);

private:
    Ui::TableAdministrationForm *ui;
    QPointer<QSqlRelationalTableModel> m_model;
    QString m_tableName;
};
