#pragma once

#include "fiscal/drivers/tremol.h"
#include "fiscal/drivers/tremolfp03.h"
#include "fiscal/drivers/tremolfp05.h"
#include "fiscal/drivers/tremolfp15.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "sim/tremolprinterdevice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// A driver of the named model, made the way the configuration makes it: by class name.
inline Tremol *makeTremol(const QString &model)
{
    const QMap<QString, const QMetaObject *> models = {
        { "Tremol", &Tremol::staticMetaObject },
        { "TremolFP03", &TremolFP03::staticMetaObject },
        { "TremolFP05", &TremolFP05::staticMetaObject },
        { "TremolFP15", &TremolFP15::staticMetaObject },
    };
    auto *made = qobject_cast<Tremol *>(models.value(model)->newInstance());
    made->setObjectName(QStringLiteral("fp"));
    made->setOperatorPassword(QStringLiteral("0000"));
    made->setPassword(QStringLiteral("ABC123"));
    made->setDeleteAllPassword(QStringLiteral("DEL123"));
    return made;
}

/// A driver without a port: frames it sends are collected, answers fed to `read` by hand.
struct TremolBench
{
    explicit TremolBench(const QString &model = QStringLiteral("TremolFP05"))
        : fp(makeTremol(model))
    {
        log.setQuiet(true);
        QObject::connect(fp.get(), &Tremol::sent, [this](const QByteArray &frame) { frames << frame; });
    }
    void answer(const QByteArray &data)
    {
        fp->read(TremolPrinterDevice::dataFrame(fp->sequenceNumber(), quint8(fp->commands.first().code), data));
    }
    void ack(char fpr = '0', char cmd = '0')
    {
        fp->read(TremolPrinterDevice::ackFrame(fp->sequenceNumber(), fpr, cmd));
    }
    QList<int> queuedCodes() const
    {
        QList<int> codes;
        for (const FiscalPrinterCommand &c : fp->commands)
            codes << c.code;
        return codes;
    }

    LogCapture log;
    std::unique_ptr<Tremol> fp;
    QList<QByteArray> frames;
};

/// The driver behind a real serial port on the slave of the simulator's pseudo terminal.
struct TremolRig
{
    explicit TremolRig(const QString &model = QStringLiteral("TremolFP15"))
        : fp(makeTremol(model))
    {
        log.setQuiet(true);
        if (!printer.create())
            return;
        port.setAddress(printer.portPath());
        port.open();
        QObject::connect(&port, &SerialPort::received, fp.get(), &Tremol::read);
        QObject::connect(fp.get(), &Tremol::sent, &port, &SerialPort::write);
        fp->selfInit();
    }
    ~TremolRig()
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
                return fp->commands.isEmpty() && !fp->waitingResponse() && !fp->currentReceipt && fp->pendingInfo == 0;
            },
            timeoutMs);
    }

    LogCapture log;
    TremolPrinterDevice printer;
    SerialPort port;
    std::unique_ptr<Tremol> fp;
};
