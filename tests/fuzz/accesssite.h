#pragma once

#include "accessfixture.h"
#include "core/clock.h"
#include "fuzzdatabase.h"
#include "madeonce.h"

/// The access tests' small site for the access fuzz targets: the document tables on a
/// SQLite file of its own, the areas, checkpoint and holders of the access tests, the clock
/// fixed on a Wednesday morning, the working folder a temporary one (pictures, settings).
/// The site's access centre numbers its stays in store 1. One per run (`madeOnce`).
class AccessSite
{
public:
    static AccessSite &instance() { return madeOnce<AccessSite>(); }

    AccessCenter *center() const { return m_center.get(); }

    AccessSite()
        : m_database(&AccessSite::before, &AccessSite::prepare)
    {
        AccessFixture::reloadModels();
        m_center = std::make_unique<AccessCenter>();
        m_center->setStoreId(1);
    }

private:
    static bool before()
    {
        SystemClock::setFixed(AccessFixture::wednesday());
        // A time the peer sends may reach the clock, which sets the system's by a command:
        // never here.
        Clock::instance()->setCommandProgram(QStringLiteral("true"));
        Clock::instance()->setClockSource(Clock::NTP);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
        return AccessFixture::loadSharedModels();
    }
    static bool prepare()
    {
        return DocumentDatabase::prepare() && SyncTables::create({ QStringLiteral("subject_graph") })
               && AccessFixture::seed();
    }

    FuzzDatabase m_database;
    std::unique_ptr<AccessCenter> m_center;
};
