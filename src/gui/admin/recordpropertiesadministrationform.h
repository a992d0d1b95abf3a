#pragma once

#include <QWidget>

class QSqlTableModel;
namespace Ui {
class RecordPropertiesAdministrationForm;
}

/// The "Properties" page of a table's administration window: the name and value rows of
/// the current record in the table's "_property" companion (for table T the rows of
/// T_property whose T_id is the record's id), edited in a table view on a model the page
/// owns. Failures are logged and leave the page usable. GUI thread only; the model works
/// on the default connection.
class RecordPropertiesAdministrationForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString tableName READ tableName WRITE setTableName NOTIFY tableNameChanged)
    Q_PROPERTY(QString recordId READ recordId WRITE setRecordId NOTIFY recordIdChanged)

public:
    explicit RecordPropertiesAdministrationForm(QWidget *parent = nullptr);
    ~RecordPropertiesAdministrationForm() override;

    QString tableName() const { return m_tableName; }
    QString recordId() const { return m_recordId; }
    QSqlTableModel *model() const { return m_model; }

public slots:
    /// Binds the page to `tableName`'s property companion once; a table without one
    /// disables the page.
    void setTableName(QString tableName);
    /// Shows the property rows of the record with this id; the empty id shows none.
    void setRecordId(QString recordId);
    /// Shows only the columns "id", "name" and "value".
    void setTableHeader();

signals:
    void tableNameChanged(QString tableName);
    void recordIdChanged(QString recordId);

private slots:
    void on_refresh_clicked();
    void on_insert_clicked();
    void on_remove_clicked();
    void on_save_clicked();

private:
    void warnQuery() const;

    Ui::RecordPropertiesAdministrationForm *ui;
    QSqlTableModel *m_model = nullptr;
    QString m_tableName;
    QString m_recordId;
};
