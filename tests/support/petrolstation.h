#pragma once

#include "enginedatabase.h"
#include "io/devices/valuelogger.h"
#include "io/serialport.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "trade/documents/orderdocumentmodel.h"

#include "logcapture.h"
#include "sim/pumpcontrollersim.h"
#include "tempworkdir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// The database of a petrol station's tests is the engine tests' one: the shipped `pos`
/// scenario (the station's cash desk) as the program installs it, with the engine tests'
/// catalogue (two stock goods and a service, with stock in the scenario's store) and
/// customer 6 on top.
namespace PetrolDatabase {

/// The store the `pos` scenario's configuration gives the POS engine (its "ID Magacina").
constexpr int kStoreId = EngineDatabase::kStoreId;

inline bool prepare()
{
    return EngineDatabase::prepare();
}

/// The clock fixed at the engine tests' today and the shared models loaded; for a test
/// program's initTestCase.
inline bool startTestProgram()
{
    return EngineDatabase::startTestProgram();
}

} // namespace PetrolDatabase

/// The petrol database of the row's driver behind the manager.
#define PETROL_DATABASE()                                                                                              \
    QFETCH(TestDatabase::Driver, driver);                                                                              \
    KELVORA_TEST_DATABASE(db, driver);                                                                                 \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(PetrolDatabase::prepare())

/// The same on SQLite alone.
#define PETROL_SQLITE()                                                                                                \
    TestDatabase db(TestDatabase::SQLite);                                                                             \
    BazaTestDatabase on(db);                                                                                           \
    QVERIFY(PetrolDatabase::prepare())

/// A petrol station for tests on the petrol database of the current test: the station file
/// in a fresh working folder, a POS engine selling from the scenario's store, the pump-controller link on a serial port
/// and a controller model at address 5 behind it on a pseudo terminal. Logger "L1" has nozzle 0 (factor 100, tank 1 =
/// item 1), nozzle 1 (factor 0, tank 1) and nozzle 2 (factor 1000, tank 9 of no item). Polling is left to the test.
struct PetrolStation
{
    static constexpr quint8 kAddress = 5;

    static QJsonObject defaultConfig()
    {
        const QJsonArray nozzles { QJsonObject { { "id", 11 }, { "address", 0 }, { "factor", 100 }, { "tank", 1 } },
                                   QJsonObject { { "id", 12 }, { "address", 1 }, { "factor", 0 }, { "tank", 1 } },
                                   QJsonObject { { "id", 13 }, { "address", 2 }, { "factor", 1000 }, { "tank", 9 } } };
        const QJsonObject logger { { "id", 1 },
                                   { "address", kAddress },
                                   { "name", "L1" },
                                   { "bufferSize", 16 },
                                   { "display", QJsonArray { QJsonObject { { "noozle", nozzles } } } } };
        return QJsonObject { { "tank", QJsonArray { QJsonObject { { "id", 1 }, { "item", 1 } } } },
                             { "logger", QJsonArray { logger } } };
    }

    explicit PetrolStation(const QJsonObject &config = defaultConfig(), int slotCount = 16)
    {
        log.setQuiet(true);
        QDir().mkpath(QStringLiteral("data/petrol"));
        QFile file(QStringLiteral("data/petrol/config.json"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(config).toJson());
        file.close();
        ready = sim.create();
        sim.addPump(kAddress, slotCount);
        port.setAddress(sim.portPath());
        port.open();
        start();
    }
    ~PetrolStation() { stop(); }

    /// A new engine and link on the same database, as at a start of the program.
    void start()
    {
        core.reset(new PosCore);
        // As the scenario's configuration row sets it.
        core->setStoreId(PetrolDatabase::kStoreId);
        link.reset(new KomKon);
        link->setObjectName(QStringLiteral("kontroler"));
        link->setPollInterval(0);
        QObject::connect(link.get(), &KomKon::sent, &port, &SerialPort::write);
        QObject::connect(&port, &Port::received, link.get(), &KomKon::read);
        // Registered as a configuration registers it, so screens find it by class.
        Object::registerObject(QStringLiteral("/kontroler"), link.get());
    }
    void stop()
    {
        // Its children were registered under its path too.
        for (const QString &path : Object::objectMap.keys()) {
            if (path.startsWith(QStringLiteral("/kontroler")))
                Object::objectMap.remove(path);
        }
        link.reset();
        core.reset();
    }
    void restart()
    {
        stop();
        start();
    }

    T_Loger *logger() const { return link->loggers().value(0); }
    int rxIndex() const { return logger()->rxIndex()->value().toInt(); }

    /// One request to the controller and its answer handled (or timed out when it never
    /// comes: the clock is moved past the answer time-out).
    bool cycle()
    {
        bool sent = false;
        for (int tick = 0; tick < 4 && !sent; ++tick) {
            QSignalSpy spy(link.get(), &KomKon::sent);
            link->Prozivka();
            sent = spy.size() == 1;
        }
        if (!sent)
            return false;
        if (QTest::qWaitFor([this] { return logger()->state() == T_Loger::Done; }, 3000))
            return true;
        SystemClock::setFixed(SystemClock::now().addSecs(3));
        link->Prozivka();
        return logger()->state() == T_Loger::Done;
    }

    /// Fuel documents stored, oldest first: id, status, type, the line's quantity and item.
    static QList<QVariantList> fuelDocuments()
    {
        return BazaTestDatabase::rows(QStringLiteral(
            "SELECT d.id, d.status, d.type_id, i.quantity, i.item_id FROM document d JOIN document_item i ON "
            "i.document_id = d.id WHERE d.type_id = 11 ORDER BY d.id"));
    }
    static int fuelDocumentRows()
    {
        return EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 11")).toInt();
    }

    static QByteArray statusOf(quint8 slotCount, quint8 head, quint8 read, const QByteArray &flags = QByteArray(4, 0))
    {
        return QByteArray().append(char(9)).append('s').append(char(slotCount)).append(char(head)).append(char(read))
            + flags;
    }
    /// Hands `subCommands` to the logger as one good answer.
    static void answer(T_Loger *logger, const QByteArray &subCommands)
    {
        QByteArray frame = QByteArray(1, char(1 + subCommands.size())) + subCommands;
        logger->ObradiPaket(reinterpret_cast<unsigned char *>(frame.data()));
    }
    /// A fuelling of `litres` on nozzle 0 taken at once, without the line.
    void fuel(double litres)
    {
        const int r = rxIndex();
        answer(logger(),
               statusOf(16, quint8(r + 1), quint8(r))
                   + PumpControllerSim::record('b', quint8(r), 0, quint32(litres * 100), 0));
    }

    LogCapture log;
    TempWorkDir dir;
    PumpControllerSim sim;
    SerialPort port;
    std::unique_ptr<PosCore> core;
    std::unique_ptr<KomKon> link;
    bool ready = false;
};
