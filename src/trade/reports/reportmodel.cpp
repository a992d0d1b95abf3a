#include "trade/reports/reportmodel.h"

ReportModel *ReportModel::one = nullptr;

ReportModel *ReportModel::instance()
{
    if (!one) {
        one = new ReportModel();
        one->loadTable();
    }
    return one;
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
    qDebug() << objectName() << "Učitavanje izvjestaja...";
    QList<Report *> reports;
    QString error;
    if (!selectRows(QStringLiteral("SELECT * FROM report order by id ASC"), reports, &error)) {
        qCritical() << objectName() << "Greska ucitavanja izvjestaja iz baze" << error;
        return;
    }
    setMap(byId(reports));
}
