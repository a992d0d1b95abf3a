#pragma once

#include "bazatestdatabase.h"
#include "synctables.h"
#include "testdatabase.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <memory>

/// An SQLite test database with the fiscal days table, the least a started fiscal printer
/// needs (it reads the fiscal days on start). Made once per test case; main thread only.
class FiscalDaysDatabase
{
public:
    FiscalDaysDatabase()
        : m_db(TestDatabase::SQLite)
    {
        if (!m_db.isValid())
            return;
        m_on = std::make_unique<BazaTestDatabase>(m_db);
        m_ready = SyncTables::create({ QStringLiteral("fiscal_closure") }) && FiscalClosureModel::instance();
    }

    bool isReady() const { return m_ready; }

private:
    TestDatabase m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
    bool m_ready = false;
};
