#pragma once

#include "core/systemclock.h"
#include "fiscal/drivers/epsontmt81f.h"
#include "fiscal/framework/fpreceipt.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/epsontmt81fdevice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// How a receipt ended: "completed <fiscal id>" or "failed <error>". Noted in the thread that
/// made it, whichever thread the receipt reports from.
struct Outcome
{
    explicit Outcome(FPReceipt *r)
    {
        QObject::connect(r, &FPReceipt::completed, &context,
                         [this, r] { events << "completed " + QString::number(r->fiscalId()); });
        QObject::connect(r, &FPReceipt::failed, &context, [this, r] { events << "failed " + r->lastError(); });
    }
    bool wait(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return !events.isEmpty(); }, timeoutMs);
    }
    QObject context;
    QStringList events;
};

/// The driver made the way the configuration makes it: by class name.
inline EpsonTMT81F *makeEpson()
{
    auto *made = qobject_cast<EpsonTMT81F *>(EpsonTMT81F::staticMetaObject.newInstance());
    made->setObjectName(QStringLiteral("fp"));
    return made;
}

/// A driver without a port, on a fixed clock: frames it sends are collected, answers fed to
/// `read` by hand.
struct EpsonBench
{
    EpsonBench()
        : fp(makeEpson())
    {
        log.setQuiet(true);
        SystemClock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
        QObject::connect(fp.get(), &EpsonTMT81F::sent, [this](const QByteArray &bytes) { frames << bytes; });
    }
    ~EpsonBench() { SystemClock::reset(); }

    /// The answer to the frame last sent, with its SEQ and code.
    QByteArray answerFrame(const QByteArray &data, int cmd = -1) const
    {
        const QByteArray last = fp->lastPacket;
        return EpsonFiscalDevice::frame(quint8(last.at(3)), cmd < 0 ? quint8(last.at(4)) : quint8(cmd), data);
    }
    void answer(const QByteArray &data, int cmd = -1) { fp->read(answerFrame(data, cmd)); }
    /// Sends the head of the list (the poll step).
    void poll() { fp->rollCall(); }
    void advance(qint64 ms)
    {
        SystemClock::advance(ms);
        fp->rollCall();
    }
    QStringList queued() const
    {
        QStringList out;
        for (const FiscalPrinterCommand &c : fp->commands)
            out << QString::number(quint8(c.code), 16).rightJustified(2, '0') + ":" + c.data.toHex();
        return out;
    }

    LogCapture log;
    std::unique_ptr<EpsonTMT81F> fp;
    QList<QByteArray> frames;
};

/// The driver behind a real serial port on the slave of the simulator's pseudo terminal.
struct EpsonRig
{
    EpsonRig()
        : fp(makeEpson())
    {
        log.setQuiet(true);
        if (!printer.create())
            return;
        port.setAddress(printer.portPath());
        port.open();
        QObject::connect(&port, &SerialPort::received, fp.get(), &EpsonTMT81F::read);
        QObject::connect(fp.get(), &EpsonTMT81F::sent, &port, &SerialPort::write);
        fp->selfInit();
    }
    ~EpsonRig()
    {
        if (fp->workTimer)
            fp->workTimer->stop();
    }
    bool ready() const { return printer.isOpen() && port.isOpen(); }
    bool idle(int timeoutMs = 10000)
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&fp->mutex);
                return fp->commands.isEmpty() && !fp->waitingResponse() && !fp->currentReceipt;
            },
            timeoutMs);
    }

    LogCapture log;
    EpsonFiscalDevice printer;
    SerialPort port;
    std::unique_ptr<EpsonTMT81F> fp;
};
