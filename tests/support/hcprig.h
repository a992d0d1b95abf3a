#pragma once

#include "fiscal/drivers/hcpbest.h"
#include "io/command.h"
#include "logcapture.h"
#include "portrig.h"
#include "sim/hcpregisterdevice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// The driver, made the way the configuration makes it: by class name.
inline HCPBest *makeHcp()
{
    auto *made = qobject_cast<HCPBest *>(HCPBest::staticMetaObject.newInstance());
    made->setObjectName(QStringLiteral("hcp"));
    return made;
}

/// A driver without a port: the bytes it sends are collected, answers fed to `read` by hand.
struct HcpBench
{
    HcpBench()
        : fp(makeHcp())
    {
        log.setQuiet(true);
        QObject::connect(fp.get(), &HCPBest::sent, [this](const QByteArray &bytes) { sent << bytes; });
    }
    /// The request (code and data) of the command just sent.
    QByteArray request() const { return fp->currentCommand ? fp->currentCommand->request() : QByteArray(); }

    LogCapture log;
    std::unique_ptr<HCPBest> fp;
    QList<QByteArray> sent;
};

/// The driver behind a real serial port on the slave of the simulator's pseudo terminal.
struct HcpRig : PortRig<HCPBest, HcpRegisterDevice>
{
    HcpRig()
        : PortRig(makeHcp())
    {
    }
    bool idle(int timeoutMs = 15000)
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&fp->mutex);
                return fp->queueSize() == 0 && !fp->currentCommand && !fp->currentReceipt;
            },
            timeoutMs);
    }
};
