// The CAMEL printer's answers and status bytes on the legacy serial port: frames and bare
// control bytes answering status and information queries, reports, the item list and a
// receipt, recorded from the printer simulator. The first byte of an input picks the
// operation; then one record per command the driver sends (`Fuzz::pack`).
#include "fuzzdriver.h"

#include "core/systemclock.h"
#include "fiscal/drivers/camel.h"
#include "io/legacy/cport.h"
#include "sim/camelprinterdevice.h"
#include "sim/legacyport.h"

#include <functional>

const char *const kFuzzTargetName = "camel";

namespace {
struct Operation
{
    const char *name;
    std::function<void(Camel &)> run;
};

const QList<Operation> kOperations = {
    {"status 1", [](Camel &c) { c.askStatus1(); }},
    {"status 2", [](Camel &c) { c.askStatus2(); }},
    {"info", [](Camel &c) { c.askInfo1(); c.askInfo2(); c.askInfo3(); }},
    {"x report", [](Camel &c) { c.askX(); }},
    {"z report", [](Camel &c) { c.askZ(); }},
    {"items", [](Camel &c) { c.askArtikli(); }},
    {"receipt", [](Camel &c) {
         c.OtvoriStampac(1, QStringLiteral("12345"));
         c.DodajArtikal(5, 2.5f);
         c.PotvrdiPlacanje('1');
         c.PotvrdiRacun();
     }},
};

/// The driver on a legacy port over a pseudo terminal; bytes arrive one `StigaoPaket` each.
struct Line
{
    Line()
    {
        if (!openOnPty(port, device, QStringLiteral("camel"))) {
            std::fprintf(stderr, "fuzz camel: no pseudo terminal\n");
            std::exit(2);
        }
        // The port reads on a thread of its own: counted in this one.
        QObject::connect(&port, &CPort::StigaoPaket, &context, [this](const QByteArray &b) { arrived += b.size(); });
    }
    void send(const QByteArray &bytes)
    {
        device.takeReceived();
        const qint64 until = arrived + bytes.size();
        device.write(bytes);
        Fuzz::pumpUntil([&] { return arrived >= until; });
    }
    QObject context;
    CamelPrinterDevice device;
    CPort port;
    qint64 arrived = 0;
};
} // namespace

QList<QByteArray> fuzzSeeds()
{
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    QList<QByteArray> seeds;
    for (int i = 0; i < kOperations.size(); ++i) {
        CamelPrinterDevice printer;
        CPort port;
        if (!openOnPty(port, printer, QStringLiteral("camel")))
            continue;
        Camel camel;
        camel.setPort(&port);
        camel.setPassword(QStringLiteral("12345"));
        QList<QByteArray> answers;
        qint64 last = Fuzz::steadyMs();
        QObject::connect(&camel, &Camel::PoslatPaket, [&] { answers << QByteArray(); });
        QObject::connect(&port, &CPort::StigaoPaket, &camel, [&](const QByteArray &b) {
            if (answers.isEmpty())
                answers << QByteArray();
            answers.last() += b;
            last = Fuzz::steadyMs();
        });
        kOperations.at(i).run(camel);
        for (int round = 0; round < 200 && (round == 0 || camel.isBusy()); ++round) {
            SystemClock::advance(1);
            camel.Prozivka();
            last = Fuzz::steadyMs();
            Fuzz::pumpUntil([&] { return Fuzz::steadyMs() - last > 15; });
        }
        seeds << char(i) + Fuzz::pack(answers);
    }
    return seeds;
}

void fuzzFeed(const QByteArray &input)
{
    static Line line;
    if (input.isEmpty())
        return;
    Camel camel;
    camel.setPort(&line.port);
    camel.setPassword(QStringLiteral("12345"));
    kOperations.at(quint8(input.at(0)) % kOperations.size()).run(camel);
    for (const QByteArray &answer : Fuzz::unpack(input.mid(1))) {
        SystemClock::advance(1);
        camel.Prozivka();
        line.send(answer);
    }
    SystemClock::advance(1);
    camel.Prozivka();
    Fuzz::pump();
}
