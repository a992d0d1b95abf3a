#pragma once

#include "fuzzdriver.h"
#include "ptyline.h"

#include "fiscal/framework/fiscalprinter.h"
#include "fiscal/framework/fpreceipt.h"
#include "io/serialport.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

/// The exchanges of a fiscal printer driver, for the fuzz targets of its answers. An input is
/// an operation's number followed by the printer's answers, one record for each command the
/// driver sends (`Fuzz::pack`). Seeds are recorded from the printer's simulator: the driver
/// runs each operation against it over a pseudo terminal and every byte the simulator sends
/// after a command becomes that command's record. The feed runs the operation on a fresh
/// driver behind the fuzz line and sends each record after a work step, the way the work
/// timer paces the driver.
template<class Driver>
struct FiscalOperation
{
    const char *name;
    std::function<void(Driver &)> run;
};

namespace FiscalExchange {

/// A receipt of two sales, a text line and two payments, as the sales screen sends them.
inline FPReceipt *receipt(QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    r->code = QStringLiteral("12345670");
    r->user.id = 1;
    r->user.name = QStringLiteral("Ana");
    FPSale first;
    first.item = 7;
    first.quantity = 2;
    first.price = 12.5;
    first.discountPercent = 10;
    FPSale text;
    text.text = QStringLiteral("Hvala");
    FPSale second;
    second.item = 8;
    second.quantity = 1;
    second.price = 5;
    r->sales << first << text << second;
    FPPayment cash;
    cash.received = 20;
    FPPayment card;
    card.type = 3;
    card.received = 7.5;
    r->payments << cash << card;
    return r;
}

/// The operations every driver has: a roll call, a whole receipt, reports, the journal read,
/// tax rates, an item, the header, cash in and a ticket.
template<class Driver>
QList<FiscalOperation<Driver>> commonOperations()
{
    static const QDateTime from(QDate(2026, 12, 1), QTime(8, 0));
    static const QDateTime to(QDate(2026, 12, 18), QTime(20, 0));
    return {
        {"roll call", [](Driver &fp) { fp.rollCall(); }},
        {"receipt", [](Driver &fp) { fp.printReceipt(receipt(&fp)); }},
        {"x report", [](Driver &fp) { fp.xReport(); }},
        {"z report", [](Driver &fp) { fp.zReport(); }},
        {"journal read", [](Driver &fp) { fp.readKlen(from, to); }},
        {"tax rates", [](Driver &fp) { fp.getTaxRates(); }},
        {"item", [](Driver &fp) { fp.getItem(7); }},
        {"header", [](Driver &fp) { fp.getHeader(); }},
        {"deposit", [](Driver &fp) { fp.deposit(25); }},
        {"report by date", [](Driver &fp) { fp.sumReportByDate(from, to); }},
        {"report by number", [](Driver &fp) { fp.detailReportByNumber(1, 3); }},
        {"ticket", [](Driver &fp) {
             fp.openTicket();
             fp.printTicketText(QStringLiteral("Tekst"));
             fp.closeTicket();
         }},
    };
}

/// Nothing left to send or to wait for: also the queue of the drivers that keep their
/// commands in the command processor (they would otherwise look idle between two commands).
template<class Driver>
bool idle(Driver &fp)
{
    QMutexLocker lock(&fp.mutex);
    return fp.commands.isEmpty() && fp.queueSize() == 0 && !fp.waitingResponse() && !fp.currentReceipt
           && fp.receiptQueue.isEmpty();
}

/// Runs `op` on a driver made by `make` against `device` (a simulator already set up) and
/// returns the operation's number and the simulator's answers, packed.
template<class Driver, class Device>
QByteArray record(Device &device, const std::function<Driver *()> &make, int index,
                  const FiscalOperation<Driver> &op, int rounds = 200)
{
    if (!device.isOpen() && !device.create())
        return QByteArray();
    SerialPort port;
    port.setAddress(device.portPath());
    port.open();
    std::unique_ptr<Driver> fp(make());
    fp->setPaused(false);
    // As after the driver's start-up reads: a receipt is taken at once.
    fp->pendingInfo = 0;
    QList<QByteArray> answers;
    qint64 last = Fuzz::steadyMs();
    QObject::connect(fp.get(), &Driver::sent, &port, &SerialPort::write);
    QObject::connect(fp.get(), &Driver::sent, [&] { answers << QByteArray(); });
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray &bytes) {
        if (answers.isEmpty())
            answers << QByteArray();
        answers.last() += bytes;
        last = Fuzz::steadyMs();
    });
    QObject::connect(&port, &SerialPort::received, fp.get(), &Driver::read);
    op.run(*fp);
    for (int i = 0; i < rounds && (i == 0 || !idle(*fp)); ++i) {
        const int before = answers.size();
        fp->onTimer();
        last = Fuzz::steadyMs();
        // A command sent in this step is answered before the next step, however slow the
        // line is today; only then does a quiet line mean the answer is whole.
        if (answers.size() > before)
            Fuzz::pumpUntil([&] { return !answers.last().isEmpty(); }, 1000);
        Fuzz::pumpUntil([&] { return Fuzz::steadyMs() - last > 15; });
    }
    return char(index) + Fuzz::pack(answers);
}

/// Feeds one input: the operation, then work steps; the line answers each command the
/// driver sends with the input's next record, as the printer would, also to a driver that
/// waits for its answer in a loop of its own.
template<class Driver>
void feed(PtyLine &line, Driver &fp, const QList<FiscalOperation<Driver>> &ops, const QByteArray &input)
{
    if (input.isEmpty() || ops.isEmpty())
        return;
    fp.setPaused(false);
    fp.pendingInfo = 0;
    line.device.takeReceived();
    const QList<QByteArray> answers = Fuzz::unpack(input.mid(1));
    int next = 0;
    QObject::connect(&line.port, &SerialPort::received, &fp, &Driver::read);
    QObject::connect(&fp, &Driver::sent, [&] {
        if (next < answers.size())
            line.queue(answers.at(next++));
    });
    ops.at(quint8(input.at(0)) % ops.size()).run(fp);
    for (int round = 0; round <= answers.size() && !idle(fp); ++round) {
        fp.onTimer();
        line.drain();
    }
    line.device.takeReceived();
}

/// The seeds of a target: every operation recorded against a fresh simulator of `Device`.
template<class Driver, class Device>
QList<QByteArray> seeds(const std::function<Driver *()> &make, const QList<FiscalOperation<Driver>> &ops)
{
    QList<QByteArray> out;
    for (int i = 0; i < ops.size(); ++i) {
        Device device;
        out << record<Driver>(device, make, i, ops.at(i));
    }
    return out;
}

/// One input fed to a fresh driver behind the run's fuzz line.
template<class Driver>
void feed(const std::function<Driver *()> &make, const QList<FiscalOperation<Driver>> &ops, const QByteArray &input)
{
    static PtyLine line;
    std::unique_ptr<Driver> fp(make());
    feed(line, *fp, ops, input);
}

} // namespace FiscalExchange
