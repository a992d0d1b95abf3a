#pragma once

#include "bazatestdatabase.h"

#include "core/object.h"
#include "io/legacy/cport.h"
#include "io/legacy/koncentrator.h"
#include "logcapture.h"

/// A test database behind the database manager's main-thread connection, a quiet log
/// capture, and afterwards the removal of what the legacy loaders left behind: the ports
/// and concentrators in their maps and the "/Portovi/" registry entries. Declare it after
/// the `TestDatabase`, so it goes first.
class LegacyFixture : public BazaTestDatabase
{
public:
    explicit LegacyFixture(const TestDatabase &db)
        : BazaTestDatabase(db)
    {
        log.setQuiet(true);
    }

    ~LegacyFixture()
    {
        qDeleteAll(Koncentrator::mapa);
        Koncentrator::mapa.clear();
        QSet<CPort *> ports;
        for (CPort *port : qAsConst(CPort::mapa))
            ports.insert(port);
        for (auto it = Object::objectMap.begin(); it != Object::objectMap.end();) {
            if (it.key().startsWith(QLatin1String("/Portovi/"))) {
                ports.insert(qobject_cast<CPort *>(it.value()));
                it = Object::objectMap.erase(it);
            } else {
                ++it;
            }
        }
        ports.remove(nullptr);
        qDeleteAll(ports);
        CPort::mapa.clear();
    }

    /// The first column of the first row of `sql`.
    static QVariant scalar(const QString &sql) { return rows(sql).value(0).value(0); }

    LogCapture log;
};
