/*
 * Loads the city table into one shared list model and serves each record's id and name as cells.
 * The first `instance()` call creates and loads the model; later calls return the same one.
 */
#include "trade/partners/citymodel.h"

#include <QIcon>

CityModel *CityModel::one = nullptr;

CityModel::CityModel(QObject *parent)
    : SyncTableTemplate<City>(parent)
{
}

CityModel *CityModel::instance()
{
    return SyncTable::singleton(one, [](CityModel *model) { model->load(); });
}

void CityModel::load()
{
    QList<City *> cities;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM city"), "Učitavanje gradova...",
                              "Greska ucitavanja gradova iz baze", cities))
        return;
    // The loop can only lower `minId`: starting from 0, the ids 5, -3 and 7 leave it at -3.
    for (const City *city : qAsConst(cities))
        minId = qMin(minId, city->id());
    setMap(byId(cities));
}

int CityModel::columnCount(const QModelIndex &) const
{
    return 2;
}

QVariant CityModel::data(const QModelIndex &index, int role) const
{
    // Other roles, such as alignment or tooltip, get an invalid value, which makes the view use
    // its default.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const City *city = at(index.row());
    if (!city)
        return QVariant();
    if (role == Qt::DecorationRole)
        return QIcon(QStringLiteral(":/RES/city.png"));
    switch (index.column()) {
    case 0:
        return city->id();
    case 1:
        return city->value(QStringLiteral("name"));
    default:
        return QVariant();
    }
}
