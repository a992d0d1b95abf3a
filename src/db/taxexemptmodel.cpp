/*
 * Fills the shared list of reasons from the database through load and merges server rows into it
 * through update; both hand their records to the base template, which keeps the map that data
 * reads by row.
 */
#include "db/taxexemptmodel.h"

TaxExemptModel *TaxExemptModel::one = nullptr;

TaxExemptModel *TaxExemptModel::instance()
{
    return SyncTable::singleton(one, [](TaxExemptModel *model) { model->load(); });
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
    // A row without a record yields an invalid QVariant, so views show nothing for it.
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
    QList<TaxExempt *> reasons;
    if (!SyncTable::readTable(
            *this, QStringLiteral("SELECT * FROM tax_exempt"), "Učitavanje razloga za oslobađanje od poreza...",
            "Greska ucitavanja razloga za oslobadjanje od poreza iz baze", reasons, SyncTable::FailureText::With))
        return;
    // Reached only after a successful read, so a failed query cannot replace the reasons already
    // held.
    setMap(byId(reasons));
}

void TaxExemptModel::update(QJsonArray data, bool replace)
{
    qDebug() << objectName() << "json update tax exempt" << data.size();
    mergeMap(jsonRecords(data), replace);
}
