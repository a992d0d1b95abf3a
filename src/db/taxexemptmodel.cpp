#include "db/taxexemptmodel.h"

TaxExemptModel *TaxExemptModel::one = nullptr;

TaxExemptModel *TaxExemptModel::instance()
{
    if (!one) {
        one = new TaxExemptModel();
        one->load();
    }
    return one;
}

TaxExemptModel::TaxExemptModel(QObject *parent)
    : SyncTableTemplate<TaxExempt>(parent)
{
}

int TaxExemptModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TaxExemptModel::data(const QModelIndex &index, int role) const
{
    const TaxExempt *reason = at(index.row());
    if (!reason)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return reason->name();
    case Qt::DecorationRole:
        return reason->code();
    case Qt::EditRole:
        return reason->id();
    default:
        return QVariant();
    }
}

void TaxExemptModel::load()
{
    qDebug() << objectName() << "Učitavanje razloga za oslobađanje od poreza...";
    QList<TaxExempt *> reasons;
    QString error;
    if (!selectRows(QStringLiteral("SELECT * FROM tax_exempt"), reasons, &error)) {
        qCritical() << objectName() << "Greska ucitavanja razloga za oslobadjanje od poreza iz baze" << error;
        return;
    }
    setMap(byId(reasons));
}

void TaxExemptModel::update(QJsonArray data, bool replace)
{
    qDebug() << objectName() << "json update tax exempt" << data.size();
    mergeMap(jsonRecords(data), replace);
}
