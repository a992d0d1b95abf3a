#pragma once

#include "db/synctabletemplate.h"
#include "trade/partners/city.h"

/// The process-wide list of cities, read once from table "city" by the first `instance()`
/// call and never reloaded: a changed table shows at the next start. Column 0 is the id,
/// column 1 the name; every cell decorates with the city icon, so a combo box on column 1
/// shows it beside each name. Rows stand in id order. Lives on the GUI thread until the
/// process ends.
class CityModel : public SyncTableTemplate<City>
{
    Q_OBJECT

public:
    explicit CityModel(QObject *parent = nullptr);

    static CityModel *instance();
    static CityModel *one;

    /// Reads the whole table; a failed query leaves the model as it was.
    void load();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
