#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class QSqlRelationalTableModel;
namespace Ui {
class RecordSelectForm;
}

/// The list pane of a table's administration window: the rows of the table's shared
/// relational model, showing "id" and one searched column, with a text filter on that
/// column. It tells whoever listens which cell is current. The model is not owned: it
/// belongs to the database manager's cache, so its filter is seen by every screen of the
/// same table. GUI thread only.
class RecordSelectForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName WRITE setTableName NOTIFY tableNameChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString filterField READ filterField WRITE setFilterField NOTIFY filterFieldChanged)
    Q_PROPERTY(QModelIndex currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)

public:
    explicit RecordSelectForm(QWidget *parent = nullptr);
    ~RecordSelectForm() override;

    QSqlRelationalTableModel *model() const { return m_model; }
    QString tableName() const { return m_tableName; }
    QString filter() const { return m_filter; }
    QString filterField() const { return m_filterField; }
    QModelIndex currentRow() const { return m_currentRow; }

public slots:
    void setModel(QSqlRelationalTableModel *model);
    void setTableName(QString tableName);
    /// Keeps the rows whose searched column contains `filter` anywhere; the text is a
    /// LIKE pattern ("%" and "_" keep their meaning) but never SQL.
    void setFilter(QString filter);
    void setFilterField(QString filterField);
    void setCurrentRow(const QModelIndex &currentRow);
    /// Shows only "id" and the searched column, and clears the filter text.
    void setTableHeader();

signals:
    void tableNameChanged(QString tableName);
    void filterChanged(QString filter);
    void filterFieldChanged(QString filterField);
    void currentRowChanged(QModelIndex currentRow);

private:
    Ui::RecordSelectForm *ui;
    QPointer<QSqlRelationalTableModel> m_model;
    QString m_tableName;
    QString m_filter;
    QString m_filterField;
    QModelIndex m_currentRow;
    QMetaObject::Connection m_modelReset;
};
