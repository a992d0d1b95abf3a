#pragma once

#include "datecsrig.h"
#include "epsonrig.h"
#include "flinkrig.h"
#include "hcprig.h"
#include "quorionrig.h"
#include "tremolrig.h"

#include "core/systemclock.h"
#include "fiscal/framework/fiscalprinter.h"

#include <functional>
#include <memory>
#include <utility>

/// One fiscal printer driver on its simulator, as the driver conformance cases drive it:
/// what every driver is asked the same way. Made and used on the test's thread, where the
/// driver's work timer runs too.
class ConformanceRig
{
public:
    virtual ~ConformanceRig() = default;
    virtual FiscalPrinter *printer() = 0;
    /// The line is up and the start-up queries are answered.
    virtual bool ready() = 0;
    /// No command queued, none in flight and no receipt printing.
    virtual bool idle() = 0;
    /// What the simulator knows of the receipt's items before it prints (a printer that
    /// sells only programmed items has them).
    virtual void stock() {}
    /// The payment commands the simulator carried out, in its own notation, in order.
    virtual QList<QByteArray> payments() const = 0;
    /// How many commands the simulator carried out so far.
    virtual int executed() const = 0;
    /// The printer stops answering.
    virtual void silence() = 0;
    /// Every frame from the driver is answered with a NAK from now on (the Datecs simulator
    /// starts after the next command it carries out).
    virtual void nakStorm() {}
    /// The printer runs out of paper.
    virtual void paperOut() {}
    /// The printer's electronic journal holds `line`.
    virtual void setJournal(const QByteArray &line) { Q_UNUSED(line) }
    /// Every answer comes `ms` late, as from a printer busy with its paper.
    virtual void answerSlowly(int ms) { Q_UNUSED(ms) }
    /// Moves the driver's time on, for drivers that read their deadlines from the system clock.
    virtual void tick() {}
    /// The printer takes the next receipt's opening and its first line, then refuses or stops
    /// answering: that receipt fails, left open on the printer.
    virtual void failAfterOpening() = 0;
    /// The printer refuses the next receipt's opening: it fails with nothing open.
    virtual void refuseOpening() = 0;
    /// The fault given is over: the printer answers and takes commands again.
    virtual void restore() {}
    /// The simulator holds a fiscal receipt open.
    virtual bool receiptOpen() const = 0;
    /// The commands the simulator carried out, in its own notation, in order.
    virtual QList<QByteArray> carriedOut() const = 0;
    /// Whether `command`, one of `carriedOut`, cancels the open receipt, or sells a line.
    virtual bool isCancel(const QByteArray &command) const = 0;
    virtual bool isSale(const QByteArray &command) const = 0;

    LogCapture *log = nullptr;
};

/// The payment commands among `executed`: those starting with `prefix`.
inline QList<QByteArray> conformancePayments(const QList<QByteArray> &executed, const QByteArray &prefix)
{
    QList<QByteArray> out;
    for (const QByteArray &command : executed) {
        if (command.startsWith(prefix))
            out << command;
    }
    return out;
}

/// A conformance rig over one of the drivers' own rigs (`fp`, `log` and `idle()`).
template <class Rig>
class OverRig : public ConformanceRig
{
public:
    template <class... Args>
    explicit OverRig(Args &&...args)
        : rig(std::forward<Args>(args)...)
    {
        log = &rig.log;
    }
    FiscalPrinter *printer() override { return rig.fp.get(); }
    bool idle() override { return rig.idle(); }

    Rig rig;
};

/// A Datecs model on the Datecs simulator; the BiH models take a six-digit password.
class DatecsConformanceRig : public OverRig<DatecsRig>
{
public:
    explicit DatecsConformanceRig(const QString &model)
        : OverRig(model)
    {
        const QByteArray password = model.contains(QLatin1String("BiH")) ? "471100" : "4711";
        rig.fp->setPassword(QString::fromLatin1(password));
        rig.printer.setPassword(password);
        rig.printer.setCounters(100, 41);
    }
    bool ready() override { return rig.ready() && rig.idle(); }
    QList<QByteArray> payments() const override { return conformancePayments(rig.printer.executed(), "5"); }
    int executed() const override { return rig.printer.executed().size(); }
    // Two resends are enough to tell a silent printer.
    void silence() override
    {
        rig.fp->setMaxResends(2);
        rig.printer.setSilent(true);
    }
    void nakStorm() override
    {
        QObject::connect(&rig.printer, &DatecsPrinterDevice::commandAnswered, &rig.printer,
                         [this] { rig.printer.nakNext(1000); });
    }
    void paperOut() override { rig.printer.setPaperOut(true); }
    void setJournal(const QByteArray &line) override { rig.printer.setJournal({ line }); }
    // The driver's resends are timed by the system clock.
    void tick() override { SystemClock::advance(1000); }
    // The payment never reaches the printer, which answers nothing from then on.
    void failAfterOpening() override
    {
        rig.fp->setMaxResends(2);
        rig.printer.cutAt('5', DatecsPrinterDevice::Cut::Before);
    }
    // Without paper the printer refuses to open a receipt.
    void refuseOpening() override { rig.printer.setPaperOut(true); }
    void restore() override
    {
        rig.printer.mend();
        rig.printer.setPaperOut(false);
    }
    bool receiptOpen() const override { return rig.printer.fiscalOpen(); }
    QList<QByteArray> carriedOut() const override { return rig.printer.executed(); }
    bool isCancel(const QByteArray &command) const override { return command.startsWith('9'); }
    bool isSale(const QByteArray &command) const override { return command.startsWith('4'); }
};

/// A Tremol model on the Tremol simulator.
class TremolConformanceRig : public OverRig<TremolRig>
{
public:
    explicit TremolConformanceRig(const QString &model)
        : OverRig(model)
    {
    }
    bool ready() override { return rig.ready() && rig.idle(); }
    QList<QByteArray> payments() const override { return conformancePayments(rig.printer.executed(), "\x35"); }
    int executed() const override { return rig.printer.executed().size(); }
    void silence() override { rig.printer.setSilent(true); }
    void nakStorm() override { rig.printer.nakNext(1000); }
    void paperOut() override { rig.printer.setPaperOut(true); }
    void setJournal(const QByteArray &line) override { rig.printer.setJournal(line); }
    void answerSlowly(int ms) override { rig.printer.setDelay(ms); }
    // Refused with a printer error that is not the paper's.
    void failAfterOpening() override { rig.printer.failNext(0x35, '0', '4'); }
    void refuseOpening() override { rig.printer.failNext(0x30, '0', '4'); }
    bool receiptOpen() const override { return rig.printer.fiscalOpen(); }
    QList<QByteArray> carriedOut() const override { return rig.printer.executed(); }
    bool isCancel(const QByteArray &command) const override { return command.startsWith('\x39'); }
    bool isSale(const QByteArray &command) const override { return command.startsWith('\x32'); }
};

/// A QUORION model on the register simulator.
class QuorionConformanceRig : public OverRig<QuorionRig>
{
public:
    explicit QuorionConformanceRig(const QString &model)
        : OverRig(model)
    {
    }
    bool ready() override { return rig.ready() && rig.idle(); }
    QList<QByteArray> payments() const override { return conformancePayments(rig.reg.executed(), "F2;2;"); }
    int executed() const override { return rig.reg.executed().size(); }
    void silence() override { rig.reg.setSilent(true); }
    void nakStorm() override { rig.reg.nakNext(1000); }
    // The register's code for a printer without paper.
    void paperOut() override { rig.reg.failNext("U5", 31); }
    void setJournal(const QByteArray &line) override { rig.reg.setJournal({ line }); }
    void answerSlowly(int ms) override { rig.reg.setDelay(ms); }
    void failAfterOpening() override { rig.reg.failNext("F2;2;", 31); }
    void refuseOpening() override { rig.reg.failNext("F2;1;0", 31); }
    bool receiptOpen() const override { return rig.reg.state() == 'O'; }
    QList<QByteArray> carriedOut() const override { return rig.reg.executed(); }
    bool isCancel(const QByteArray &command) const override { return command.startsWith("F2;5;4"); }
    bool isSale(const QByteArray &command) const override { return command.startsWith("U5;"); }
};

/// The HCP register on its simulator.
class HcpConformanceRig : public OverRig<HcpRig>
{
public:
    bool ready() override { return rig.ready() && rig.idle(); }
    QList<QByteArray> payments() const override { return conformancePayments(rig.reg.executed(), "\x33"); }
    int executed() const override { return rig.reg.executed().size(); }
    void silence() override { rig.reg.setSilent(true); }
    // The simulator refuses one frame at a time: each tick arms the next.
    void nakStorm() override { storming = true; }
    void tick() override
    {
        if (storming)
            rig.reg.nakNext();
    }
    // The register's code for a printer without paper, answering the first sale.
    void paperOut() override { rig.reg.failNext(0x30, 218); }
    // The sale opens the register's receipt; the payment is refused.
    void failAfterOpening() override { rig.reg.failNext(0x33, 218); }
    void refuseOpening() override { rig.reg.failNext(0x30, 218); }
    bool receiptOpen() const override { return rig.reg.receiptOpen(); }
    QList<QByteArray> carriedOut() const override { return rig.reg.executed(); }
    bool isCancel(const QByteArray &command) const override
    {
        return command.startsWith(QByteArray("\x30\xFF\x00\x00\x00", 5));
    }
    bool isSale(const QByteArray &command) const override { return command.startsWith('\x30') && !isCancel(command); }

    bool storming = false;
};

/// The Epson TM-T81F on its simulator; it sells only items it holds.
class EpsonConformanceRig : public OverRig<EpsonRig>
{
public:
    void stock() override { rig.printer.setItem(7, 850, 1, "Kafa"); }
    bool ready() override { return rig.ready() && rig.idle(); }
    QList<QByteArray> payments() const override
    {
        QList<QByteArray> out;
        for (const QByteArray &command : rig.printer.executed()) {
            // Sub-commands 9 and on are the payments, one per type.
            if (command.size() > 1 && quint8(command.at(0)) == 0x2E && quint8(command.at(1)) >= 0x09)
                out << command;
        }
        return out;
    }
    int executed() const override { return rig.printer.executed().size(); }
    void silence() override { rig.printer.setSilent(true); }
    // The printer reports the paper gone in answer to the receipt's status query.
    void paperOut() override
    {
        rig.printer.setTargetCode(0x2C);
        rig.printer.errorNext(2);
    }
    void setJournal(const QByteArray &line) override { rig.printer.setJournal(line + "\r\n"); }
    // The receipt opens and takes its sale; the payment is refused.
    void failAfterOpening() override { rig.printer.refuseNext(0x2E, 4, 1); }
    void refuseOpening() override { rig.printer.refuseNext(0x2D, 4); }
    bool receiptOpen() const override { return rig.printer.receiptOpen(); }
    QList<QByteArray> carriedOut() const override { return rig.printer.executed(); }
    bool isCancel(const QByteArray &command) const override
    {
        Q_UNUSED(command)
        return false;
    }
    bool isSale(const QByteArray &command) const override
    {
        return command.size() > 1 && quint8(command.at(0)) == 0x2E && quint8(command.at(1)) == 0x02;
    }
};

/// The file-exchange driver with its fake of the outside program on a fresh folder.
class FLinkConformanceRig : public OverRig<FLinkRig>
{
public:
    // No line to open: the driver is ready once its start-up work is done.
    bool ready() override { return rig.idle(); }
    QList<QByteArray> payments() const override
    {
        QList<QByteArray> out;
        // The command files without their fixed head.
        for (const QByteArray &command : rig.program->commands()) {
            if (command.startsWith("T,"))
                out << "T" + command.mid(command.indexOf(';'));
        }
        return out;
    }
    int executed() const override { return rig.program->commands().size(); }
    // The program takes no file: the driver gives up after its answer time-out.
    void silence() override
    {
        rig.fp->setAnswerTimeout(300);
        rig.program->setTaking(false);
    }
    // The program takes the sale, then no file more.
    void failAfterOpening() override
    {
        rig.fp->setAnswerTimeout(300);
        rig.program->stopTakingAfter('S');
    }
    void refuseOpening() override { rig.program->failNext('S', "SErr;Nema papira"); }
    void restore() override { rig.program->setTaking(true); }
    bool receiptOpen() const override { return rig.program->receiptOpen(); }
    QList<QByteArray> carriedOut() const override { return rig.program->commands(); }
    bool isCancel(const QByteArray &command) const override { return command.startsWith('N'); }
    bool isSale(const QByteArray &command) const override { return command.startsWith('S'); }
};

/// Makes the rig of a driver class named as the configuration names it.
using ConformanceRigMaker = std::function<ConformanceRig *(const QString &className)>;
