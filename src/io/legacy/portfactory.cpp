/*
 * Creates the port tables with their starting rows and turns the rows of Portovi into `CPort`
 * objects. `createTable` fills a table just after creating it, so existing tables keep their
 * contents. `loadTable` copies each row into a new port and publishes it in `CPort::mapa` and in
 * the object registry; it opens nothing, since the settings take effect at `Otvori`.
 */
#include "io/legacy/portfactory.h"

#include "core/object.h"
#include "db/baza.h"
#include "db/sqlquery.h"
#include "io/legacy/cport.h"
#include "io/legacy/tablelog.h"

#include <QDebug>
#include <QSqlError>

namespace {
struct SeedPort
{
    int id;
    int vrsta;
    const char *opis;
    const char *adresa; // null: the installation's LAN address
    int port;           // 0: the column default
};

const SeedPort kSeedPorts[] = {
    {0, CPort::KindTerminal, "Terminal", "127.0.0.1", 22},
    {1, CPort::KindRs232, "ttyS0-9600", "/dev/ttyS0", 0},
    {2, CPort::KindTcp, "TCP-201", nullptr, 4201},
    {3, CPort::KindUdp, "UDP-201", nullptr, 4201},
};

// The position is the kind number written to PortoviVrste, so the order must match `CPort::Vrsta`:
// "UDP" stands at 4, the value of `KindUdp`.
const char *const kKinds[] = {"NULL", "LPT", "RS232", "TCP-IP", "UDP", "Terminal"};

void insertSeedPort(QSqlDatabase db, const SeedPort &seed, const QString &lanAddress)
{
    SqlQuery query(db);
    // With port 0 the column is left out of the statement, so the database fills in its default of
    // 4001; binding 0 would store 0.
    const QString columns = seed.port ? QStringLiteral("ID, VrstaID, Opis, Adresa, Port")
                                      : QStringLiteral("ID, VrstaID, Opis, Adresa");
    const QString values = seed.port ? QStringLiteral("?, ?, ?, ?, ?") : QStringLiteral("?, ?, ?, ?");
    query.prepare(QStringLiteral("INSERT INTO Portovi (%1) VALUES (%2)").arg(columns, values));
    query.addBindValue(seed.id);
    query.addBindValue(seed.vrsta);
    query.addBindValue(QString::fromLatin1(seed.opis));
    const QString adresa = seed.adresa ? QString::fromLatin1(seed.adresa) : lanAddress;
    // An empty address is stored as NULL rather than as an empty string.
    query.addBindValue(adresa.isEmpty() ? QVariant(QVariant::String) : QVariant(adresa));
    // Values are bound by position, so the port comes last and is bound under the same condition
    // that added its placeholder.
    if (seed.port)
        query.addBindValue(seed.port);
    query.exec();
}
} // namespace

void PortFactory::createTable()
{
    const QSqlDatabase db = Baza::instance()->threadConnection();
    SqlQuery query(db);
    // Seeding hangs on the success of CREATE: if the table already exists the statement fails, and
    // no seed row is added to it.
    if (query.exec(QStringLiteral(
            "CREATE TABLE Portovi (ID INTEGER PRIMARY KEY, VrstaID INTEGER DEFAULT 1, "
            "Opis VARCHAR(30), Adresa VARCHAR(30), Port INTEGER DEFAULT 4001, "
            "Baud INTEGER DEFAULT 9600, DataBits INTEGER DEFAULT 8, Parity INTEGER DEFAULT 0, "
            "StopBits INTEGER DEFAULT 0, FlowControl INTEGER DEFAULT 0)"))) {
        for (const SeedPort &seed : kSeedPorts)
            insertSeedPort(db, seed, m_seedAddress);
    } else {
        qWarning() << query.lastError().text();
    }

    if (query.exec(QStringLiteral("CREATE TABLE PortoviVrste (ID INTEGER PRIMARY KEY, Vrsta VARCHAR(30))"))) {
        // The element count comes from the array itself, six here, giving IDs 0 to 5.
        for (int id = 0; id < int(sizeof kKinds / sizeof *kKinds); ++id) {
            SqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO PortoviVrste (ID, Vrsta) VALUES (?, ?)"));
            insert.addBindValue(id);
            insert.addBindValue(QString::fromLatin1(kKinds[id]));
            insert.exec();
        }
    } else {
        qWarning() << query.lastError().text();
    }
}

void PortFactory::loadTable()
{
    qWarning() << " - - Portovi - - ";
    SqlQuery query(QStringLiteral("Select ID, VrstaID, Opis, Adresa, Port, Baud, DataBits, "
                                  "Parity, StopBits FROM Portovi"),
                   Baza::instance()->threadConnection());
    qWarning() << TableLog::header(query);

    while (query.next()) {
        auto *port = new CPort;
        // Values are read by their position in the SELECT, so both lists must change together. A
        // NULL number reads as 0 and replaces the default set in `CPort`.
        port->setId(query.value(0).toInt());
        port->setVrsta(query.value(1).toInt());
        port->setOpis(query.value(2).toString());
        port->setAdresa(query.value(3).toString());
        port->setPort(query.value(4).toInt());
        port->setBaud(query.value(5).toLongLong());
        port->setDataBits(query.value(6).toInt());
        port->setParity(query.value(7).toInt());
        port->setStopBits(query.value(8).toInt());
        port->setObjectName(port->opis());

        qWarning() << TableLog::row(query);

        // The row ID is the key by which `Koncentrator` later finds its master and slave ports.
        CPort::mapa.insert(port->id(), port);
        // The port with ID 2 is registered as "/Portovi/2".
        Object::registerObject(QStringLiteral("/Portovi/") + QString::number(port->id()), port);
    }
}
