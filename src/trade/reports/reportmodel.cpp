#include "trade/reports/reportmodel.h"

ReportModel *ReportModel::one = nullptr;

ReportModel *ReportModel::instance()
{
    return SyncTable::singleton(one, [](ReportModel *model) { model->loadTable(); });
}

ReportModel::ReportModel(QObject *parent)
    : SyncTableTemplate<Report>(parent)
{
    setObjectName(QStringLiteral("ReportModel"));
}

ReportModel::~ReportModel()
{
    if (one == this)
        one = nullptr;
}

int ReportModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant ReportModel::data(const QModelIndex &, int) const
{
    return QVariant();
}

void ReportModel::loadTable()
{
    QList<Report *> reports;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM report order by id ASC"), "Učitavanje izvjestaja...",
                              "Greska ucitavanja izvjestaja iz baze", reports, SyncTable::FailureText::With))
        return;
    setMap(byId(reports));
}
