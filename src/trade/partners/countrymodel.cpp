/*
 * Loads the country table into one shared list model and serves id, name and both ISO codes as
 * cells, with a flag as decoration. The first `instance()` call creates and loads the model; later
 * calls return the same one.
 */
#include "trade/partners/countrymodel.h"

#include <QIcon>

CountryModel *CountryModel::one = nullptr;

CountryModel::CountryModel(QObject *parent)
    : SyncTableTemplate<Country>(parent)
{
}

CountryModel *CountryModel::instance()
{
    return SyncTable::singleton(one, [](CountryModel *model) { model->load(); });
}

void CountryModel::load()
{
    QList<Country *> countries;
    if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM country"), "Učitavanje drzava...",
                              "Greska ucitavanja drzava iz baze", countries))
        return;
    // Keeps the smallest id met so far; ids above the current `minId` leave it unchanged.
    for (const Country *country : qAsConst(countries))
        minId = qMin(minId, country->id());
    setMap(byId(countries));
}

int CountryModel::columnCount(const QModelIndex &) const
{
    return 4;
}

QVariant CountryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const Country *country = at(index.row());
    if (!country)
        return QVariant();
    if (role == Qt::DecorationRole) {
        // Resource paths are case-sensitive and the flags are looked up in lower case, so a stored
        // "BA" leads to ":/country/ba.svg".
        const QString code = country->value(QStringLiteral("iso_alpha_2")).toString().toLower();
        return QIcon(QStringLiteral(":/country/") + code + QStringLiteral(".svg"));
    }
    switch (index.column()) {
    case 0:
        return country->id();
    case 1:
        return country->value(QStringLiteral("name"));
    case 2:
        return country->value(QStringLiteral("iso_alpha_2"));
    case 3:
        return country->value(QStringLiteral("iso_alpha_3"));
    default:
        return QVariant();
    }
}
