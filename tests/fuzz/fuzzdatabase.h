#pragma once

#include "bazatestdatabase.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

/// The database and working folder of a fuzz target that stores what its peer sends: the
/// working folder a temporary one (pulled files, pictures, settings land under it), then
/// `shared` loads the process-wide models from a database of its own, and `prepare` makes
/// a SQLite test database of this run's behind the manager. A step that fails ends the run
/// with exit code 2: without its database the target proves nothing.
class FuzzDatabase
{
public:
    FuzzDatabase(const std::function<bool()> &shared, const std::function<bool()> &prepare)
    {
        QDir::setCurrent(m_work.path());
        if (!shared())
            fail("the shared models did not load");
        m_db = std::make_unique<TestDatabase>(TestDatabase::SQLite);
        m_on = std::make_unique<BazaTestDatabase>(*m_db);
        if (!prepare())
            fail("the database was not made");
    }
    ~FuzzDatabase() { QDir::setCurrent(QDir::tempPath()); }
    QString workPath() const { return m_work.path(); }

private:
    [[noreturn]] static void fail(const char *what)
    {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::exit(2);
    }

    QTemporaryDir m_work;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaTestDatabase> m_on;
};
