#pragma once

#include "fuzzdriver.h"
#include "ptyline.h"

#include "petrolstation.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

/// The station's end of the pump controllers' line for the fuzz targets: the petrol test
/// database (the shipped scenario and the station's catalogue) on SQLite, made once per run
/// with the clock fixed, a POS engine selling from the scenario's store, the petrol test
/// station file in a working folder of the run's own, and a fresh link per input built from
/// that file, its logger's read position back at 0. Seeds are the controller simulator's
/// answers to the link's polls, one per poll. Main thread.
namespace PumpStation {

constexpr quint8 kAddress = PetrolStation::kAddress;

struct Environment
{
    Environment()
        : db(TestDatabase::SQLite)
        , on(db)
    {
        QDir::setCurrent(folder.path());
        QDir().mkpath(QStringLiteral("data/petrol"));
        QFile file(QStringLiteral("data/petrol/config.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(PetrolStation::defaultConfig()).toJson()) <= 0
            || !PetrolDatabase::prepare()) {
            std::fprintf(stderr, "fuzz: no petrol station database\n");
            std::exit(2);
        }
        file.close();
        SystemClock::setFixed(EngineDatabase::now());
        User::one = static_cast<User *>(UserModel::instance()->map.value(1));
        // As the scenario's configuration row sets it.
        core = std::make_unique<PosCore>();
        core->setStoreId(PetrolDatabase::kStoreId);
    }

    QTemporaryDir folder;
    TestDatabase db;
    BazaTestDatabase on;
    std::unique_ptr<PosCore> core;
};

inline Environment &environment()
{
    static Environment made;
    return made;
}

/// A link built from the station file, polling left to the caller, its logger reading
/// from slot 0 of an empty ring.
inline std::unique_ptr<KomKon> makeLink()
{
    environment();
    auto link = std::make_unique<KomKon>();
    link->setObjectName(QStringLiteral("kontroler"));
    link->setPollInterval(0);
    if (T_Loger *logger = link->loggers().value(0)) {
        logger->rxIndex()->setValue(0);
        logger->setHead(0);
    }
    return link;
}

/// Poll ticks until the link sends a request (a logger that was done takes one tick to be
/// ready again); false when none went out.
inline bool poll(KomKon &link)
{
    bool sent = false;
    const auto connection = QObject::connect(&link, &KomKon::sent, [&] { sent = true; });
    for (int tick = 0; tick < 4 && !sent; ++tick)
        link.Prozivka();
    QObject::disconnect(connection);
    return sent;
}

/// A poll as above; when none goes out (an answer the link dropped leaves its logger
/// waiting, a fuelling that could not be saved holds its turn), the clock moves on past both
/// waits and the link is polled again.
inline bool pollOrTimeOut(KomKon &link)
{
    if (poll(link))
        return true;
    SystemClock::setFixed(SystemClock::now().addMSecs(T_Loger::kRetryMaxMs + 1000));
    return poll(link);
}

/// The bytes the simulator, set up by `setup`, sends back to each of `polls` polls of a
/// fresh link: the real exchange, frames and CRC as they come.
inline QList<QByteArray> record(const std::function<void(PumpControllerSim &)> &setup, int polls)
{
    PumpControllerSim sim;
    if (!sim.create())
        return {};
    setup(sim);
    SerialPort port;
    port.setAddress(sim.portPath());
    port.open();
    auto link = makeLink();
    QObject::connect(link.get(), &KomKon::sent, &port, &SerialPort::write);
    QByteArray answer;
    qint64 last = 0;
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray &bytes) {
        answer += bytes;
        last = Fuzz::steadyMs();
    });
    QObject::connect(&port, &SerialPort::received, link.get(), &KomKon::read);
    QList<QByteArray> answers;
    for (int i = 0; i < polls && pollOrTimeOut(*link); ++i) {
        answer.clear();
        Fuzz::pumpUntil([&] { return !answer.isEmpty(); }, 500);
        Fuzz::pumpUntil([&] { return Fuzz::steadyMs() - last > 30; });
        answers << answer;
    }
    SystemClock::setFixed(EngineDatabase::now());
    return answers;
}

/// The controller's exchanges the seeds come from: fuellings in both codes, a repeated
/// answer, a spoilt one, a read index that jumps, nozzle flags, a ring that shrinks, and
/// fixed answers of the other sub-commands (live counter, reset, total, unknown, cut short).
inline QList<QList<QByteArray>> exchanges()
{
    const quint8 a = kAddress;
    QList<QList<QByteArray>> out;
    out << record([a](PumpControllerSim &sim) {
        sim.addPump(a, 16);
        sim.pump(a, 0, 1250, 100000, 'b');
        sim.pump(a, 0, 5210, 105210, 'm');
        sim.pump(a, 1, 300, 4000, 'b');
        sim.pump(a, 2, 7000, 9000, 'b');
        sim.pump(a, 7, 100, 200, 'm');
    }, 6);
    out << record([a](PumpControllerSim &sim) {
        sim.addPump(a, 4);
        for (int n = 0; n < 3; ++n)
            sim.pump(a, 0, quint32(1000 + n), quint32(50000 + n), 'b', quint8(n));
        sim.answerNextTwice(a);
        sim.setNozzleFlags(a, QByteArray::fromHex("55aa0f03"));
    }, 4);
    out << record([a](PumpControllerSim &sim) {
        sim.addPump(a, 8);
        for (int n = 0; n < 5; ++n)
            sim.pump(a, 0, 2000, quint32(60000 + n), 'b');
        sim.skipReadIndex(a, 2);
        sim.corruptNextAnswer(a);
    }, 4);
    out << record([a](PumpControllerSim &sim) {
        sim.addPump(a, 16);
        sim.pump(a, 0, 1250, 100000, 'b');
        sim.setSlots(a, 2);
    }, 3);
    out << record([a](PumpControllerSim &sim) {
        QByteArray live = QByteArray("\x0c" "u", 2) + QByteArray::fromHex("0300000457030000ffff");
        sim.addController(a, live + QByteArray("\x03r\x01", 3) + QByteArray("\x02t", 2)
                                 + QByteArray("\x02z", 2) + QByteArray("\x05m\x00\x00", 4));
    }, 1);
    out << record([a](PumpControllerSim &sim) { sim.addController(a, QByteArray("\x02s", 2), 0x40); }, 1);
    return out;
}

} // namespace PumpStation
