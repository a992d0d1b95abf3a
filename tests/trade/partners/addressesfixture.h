#pragma once

#include "synctables.h"
#include "trade/partners/citymodel.h"
#include "trade/partners/countrymodel.h"
#include "trade/partners/deliverytypemodel.h"

/// A fresh test database made the database manager's, with empty copies of the program's
/// tables `country`, `city`, `address`, `delivery_type` and `contact`. The process-wide
/// city, country and delivery-type models start unmade, so the next `instance()` loads
/// what the test put into the tables, and are dropped again afterwards. Declare it after
/// the `TestDatabase` and before any form that uses the models.
class AddressesFixture : public BazaTestDatabase
{
public:
    explicit AddressesFixture(const TestDatabase &db)
        : BazaTestDatabase(db)
    {
        ready = SyncTables::create({ QStringLiteral("country"), QStringLiteral("city"), QStringLiteral("address"),
                                     QStringLiteral("delivery_type"), QStringLiteral("contact") });
        resetModels();
    }
    ~AddressesFixture() { resetModels(); }

    /// The seeded country and three of its cities, inserted out of id order.
    static bool seedPlaces()
    {
        return exec(QStringLiteral("INSERT INTO country (id, name, iso_alpha_2, iso_alpha_3) VALUES "
                                   "(1, 'Crna Gora', 'ME', 'MNE')"))
            && exec(QStringLiteral("INSERT INTO city (id, country_id, name) VALUES "
                                   "(18, 1, 'Podgorica'), (2, 1, 'Bar'), (1, 1, 'Andrijevica')"));
    }

    static void resetModels()
    {
        delete CityModel::one;
        CityModel::one = nullptr;
        delete CountryModel::one;
        CountryModel::one = nullptr;
        delete DeliveryTypeModel::one;
        DeliveryTypeModel::one = nullptr;
    }

    bool ready = false;
};

/// Declares `db`, a fresh database of `drv`, and `fixture` on it; fails or skips the test
/// as `KELVORA_TEST_DATABASE` does, and fails it when the tables cannot be made.
#define KELVORA_ADDRESSES_DATABASE(drv)                                                                               \
    KELVORA_TEST_DATABASE(db, drv);                                                                                    \
    AddressesFixture fixture(db);                                                                                      \
    QVERIFY(fixture.ready)
