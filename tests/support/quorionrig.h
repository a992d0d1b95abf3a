#pragma once

#include "fiscal/drivers/cr21.h"
#include "fiscal/drivers/qprintfm.h"
#include "fiscal/drivers/quorion.h"
#include "io/protocol/bisync.h"
#include "logcapture.h"
#include "portrig.h"
#include "sim/quorionregisterdevice.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// A driver of the named model, made the way the configuration makes it: by class name.
inline QUORION *makeQuorion(const QString &model)
{
    const QMap<QString, const QMetaObject *> models = {
        { "QUORION", &QUORION::staticMetaObject },
        { "QPrintFM", &QPrintFM::staticMetaObject },
        { "CR21", &CR21::staticMetaObject },
    };
    auto *made = qobject_cast<QUORION *>(models.value(model)->newInstance());
    made->setObjectName(QStringLiteral("fp"));
    return made;
}

/// A driver without a port: the payloads it sends are read back from its frames, answers
/// handed to `process` by hand.
struct QuorionBench
{
    explicit QuorionBench(const QString &model = QStringLiteral("QPrintFM"))
        : fp(makeQuorion(model))
    {
        log.setQuiet(true);
        QObject::connect(fp.get(), &QUORION::sent, [this](const QByteArray &frame) { frames << frame; });
    }
    /// The command texts waiting in the list.
    QList<QByteArray> queued() const
    {
        QList<QByteArray> texts;
        for (const FiscalPrinterCommand &c : fp->commands)
            texts << c.data;
        return texts;
    }
    /// Sends the next command and answers it with an ACK carrying `code` and `status`.
    void ackNext(const QByteArray &status = QByteArray(), int code = 0)
    {
        fp->rollCall();
        fp->process(QByteArray(1, 0x06) + char(code) + status);
    }

    LogCapture log;
    std::unique_ptr<QUORION> fp;
    QList<QByteArray> frames;
};

/// The driver behind a real serial port on the slave of the simulator's pseudo terminal.
struct QuorionRig : PortRig<QUORION, QuorionRegisterDevice>
{
    explicit QuorionRig(const QString &model = QStringLiteral("QPrintFM"))
        : PortRig(makeQuorion(model))
    {
    }
    bool idle(int timeoutMs = 15000)
    {
        return QTest::qWaitFor(
            [this] {
                QMutexLocker lock(&fp->mutex);
                return fp->commands.isEmpty() && !fp->waitingResponse() && !fp->currentReceipt && fp->pendingInfo == 0;
            },
            timeoutMs);
    }
};
