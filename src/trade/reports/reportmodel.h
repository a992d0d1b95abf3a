#pragma once

#include "db/synctabletemplate.h"
#include "trade/reports/report.h"

/// Every report template row of table `report`, by id, for look-ups by the id a document
/// type or a menu entry names. Read once at start-up (`instance()`); report rows never
/// come from the server, so `update` stays inert. No view shows it: two columns, no data.
/// One per process, GUI thread.
class ReportModel : public SyncTableTemplate<Report>
{
    Q_OBJECT

public:
    static ReportModel *instance();
    explicit ReportModel(QObject *parent = nullptr);
    ~ReportModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// Reads the whole table; a failed query leaves the model as it was.
    void loadTable();

    static ReportModel *one;
};
