#pragma once

#include "db/synctabletemplate.h"
#include "trade/partners/country.h"

/// The process-wide list of countries, read once from table "country" by the first
/// `instance()` call and never reloaded. Columns: id, name, two-letter and three-letter
/// code; every cell decorates with the country's flag, ":/country/<two-letter code>.svg"
/// (a code without a flag in the resources draws nothing). Rows stand in id order. Lives
/// on the GUI thread until the process ends.
class CountryModel : public SyncTableTemplate<Country>
{
    Q_OBJECT

public:
    explicit CountryModel(QObject *parent = nullptr);

    static CountryModel *instance();
    static CountryModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
