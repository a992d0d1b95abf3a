#pragma once

#include "fiscal/drivers/daisy.h"
#include "fiscal/drivers/datecs.h"
#include "fiscal/drivers/dp55bih.h"
#include "fiscal/drivers/fp1000.h"
#include "fiscal/drivers/fp550.h"
#include "fiscal/drivers/fp600.h"
#include "fiscal/drivers/fp700.h"
#include "fiscal/drivers/fp700bih.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/datecsprinterdevice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// A driver of the named model, made the way the configuration makes it: by class name.
inline Datecs *makeDatecs(const QString &model)
{
    const QMap<QString, const QMetaObject *> models = {
        { "Datecs", &Datecs::staticMetaObject },   { "FP550", &FP550::staticMetaObject },
        { "Daisy", &Daisy::staticMetaObject },     { "FP1000", &FP1000::staticMetaObject },
        { "FP700", &FP700::staticMetaObject },     { "FP700BiH", &FP700BiH::staticMetaObject },
        { "DP55BiH", &DP55BiH::staticMetaObject }, { "FP600", &FP600::staticMetaObject },
    };
    auto *made = qobject_cast<Datecs *>(models.value(model)->newInstance());
    made->setObjectName(QStringLiteral("fp"));
    return made;
}

/// An item in the form the base logs it.
inline QString shown(const FPItem &item)
{
    QString text;
    QDebug(&text) << item;
    return text.trimmed();
}

/// The status bytes of a printer with nothing to report.
inline QByteArray quietStatus()
{
    return QByteArray::fromHex("808080808080");
}

/// A driver without a port: the frames it sends are collected and answers are fed to its
/// `read` by hand, with the SEQ it waits for.
struct DatecsBench
{
    explicit DatecsBench(const QString &model = QStringLiteral("Datecs"))
        : fp(makeDatecs(model))
    {
        log.setQuiet(true);
        QObject::connect(fp.get(), &Datecs::sent, [this](const QByteArray &frame) { frames << frame; });
    }

    void answer(char code, const QByteArray &data = QByteArray(), const QByteArray &status = quietStatus())
    {
        fp->read(DatecsPrinterDevice::answerFrame(fp->sequence(), quint8(code), data, status));
    }
    /// The code and data of each command still queued.
    QList<QByteArray> queued() const
    {
        QList<QByteArray> list;
        for (const FiscalPrinterCommand &c : fp->commands)
            list << char(c.code) + c.data;
        return list;
    }

    LogCapture log;
    std::unique_ptr<Datecs> fp;
    QList<QByteArray> frames;
};

/// The driver behind a real serial port on the slave of the simulator's pseudo terminal,
/// with the base's timers running in the test's thread.
struct DatecsRig
{
    explicit DatecsRig(const QString &model = QStringLiteral("Datecs"), bool startTimers = true)
        : fp(makeDatecs(model))
    {
        log.setQuiet(true);
        if (!printer.create())
            return;
        port.setAddress(printer.portPath());
        port.open();
        QObject::connect(&port, &SerialPort::received, fp.get(), &Datecs::read);
        QObject::connect(fp.get(), &Datecs::sent, &port, &SerialPort::write);
        if (startTimers)
            fp->selfInit();
    }
    ~DatecsRig()
    {
        if (fp->workTimer)
            fp->workTimer->stop();
    }
    bool ready() const { return printer.isOpen() && port.isOpen(); }

    void print(FPReceipt *receipt) { fp->printReceipt(receipt); }
    bool idle(int timeoutMs = 5000)
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&fp->mutex);
                return fp->commands.isEmpty() && !fp->waitingResponse() && !fp->currentReceipt;
            },
            timeoutMs);
    }

    LogCapture log;
    DatecsPrinterDevice printer;
    SerialPort port;
    std::unique_ptr<Datecs> fp;
};
