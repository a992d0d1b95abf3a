#pragma once

#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QSortFilterProxyModel;
class QSqlQuery;
class QSqlQueryModel;
class QToolButton;
class TableView;

/// The access reports of a period: every passage, the stays summed per presence document,
/// or the statistics per location entered. Runs one of the three fixed queries over the
/// access rows and their "ok" documents on the default connection, shows the result in a
/// table sorted by header clicks without a new query, and saves it as a workbook.
/// GUI thread only; the query runs synchronously.
class SumByLocationForm : public QWidget
{
    Q_OBJECT

public:
    explicit SumByLocationForm(QWidget *parent = nullptr);
    ~SumByLocationForm() override;

    QSqlQueryModel *queryModel() const { return m_model; }
    TableView *tableView() const { return m_table; }

public slots:
    /// The statement of report `index` with the bound periods ":pFrom" and ":pUntil", for
    /// the default connection's driver; empty for an unknown index.
    QString reportSql(int index);
    void on_applyFilter_clicked();
    void on_exportExcel_clicked();

private:
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_until = nullptr;
    QComboBox *m_report = nullptr;
    QToolButton *m_apply = nullptr;
    QToolButton *m_export = nullptr;
    TableView *m_table = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QSqlQuery *m_query = nullptr;
};
