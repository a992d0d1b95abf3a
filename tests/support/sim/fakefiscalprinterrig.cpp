#include "fakefiscalprinterrig.h"

#include "core/object.h"
#include "io/serialport.h"

#include <QTest>
#include <QThread>

FakeFiscalPrinterRig::FakeFiscalPrinterRig(const QString &path)
    : path(path)
{
    if (!device.create())
        return;
    port = new SerialPort();
    port->setAddress(device.portPath());
    port->setBaudRate(115200);
    port->open();
    FakeFiscalPrinter::registerClass();
    QObject *made = Object::metaObjectMap.value(QStringLiteral("FakeFiscalPrinter"))->newInstance();
    printer = qobject_cast<FakeFiscalPrinter *>(made);
    printer->setObjectName(QStringLiteral("fp"));
    Object::registerObject(path, printer);
    QObject::connect(port, &Port::received, printer, &FakeFiscalPrinter::read);
    QObject::connect(printer, &FakeFiscalPrinter::sent, port, &Port::write);
    QMetaObject::invokeMethod(printer, "start");
}

FakeFiscalPrinterRig::~FakeFiscalPrinterRig()
{
    releasePrinter(printer, path);
    delete port;
}

void FakeFiscalPrinterRig::releasePrinter(QObject *printer, const QString &path)
{
    if (!printer)
        return;
    // Its children were registered under its path too; none may outlive it there.
    for (const QString &key : Object::objectMap.keys()) {
        if (key == path || key.startsWith(path + QLatin1Char('/')))
            Object::objectMap.remove(key);
    }
    QThread *thread = printer->thread();
    if (thread != QThread::currentThread()) {
        // Deleted once its thread has left every event loop: a deleteLater posted now
        // would run inside a command's nested wait, and the command would go on with a
        // deleted printer.
        QObject::connect(thread, &QThread::finished, printer, &QObject::deleteLater);
        thread->quit();
        thread->wait(10000);
        delete thread;
    } else {
        delete printer;
    }
}

bool FakeFiscalPrinterRig::isReady() const
{
    return printer && port && port->isOpen() && printer->thread() != QThread::currentThread();
}

bool FakeFiscalPrinterRig::waitUntilInitialised(int timeoutMs) const
{
    return QTest::qWaitFor(
        [this] {
            QMutexLocker lock(&printer->mutex);
            return printer->pendingInfo == 0;
        },
        timeoutMs);
}

void FakeFiscalPrinterRig::inPrinterThread(const std::function<void()> &call) const
{
    QMetaObject::invokeMethod(printer, call, Qt::BlockingQueuedConnection);
}

bool FakeFiscalPrinterRig::isIdle() const
{
    QMutexLocker lock(&printer->mutex);
    return printer->commands.isEmpty() && printer->queueSize() == 0 && !printer->currentReceipt
        && printer->receiptQueue.isEmpty() && !printer->waitingResponse();
}

bool FakeFiscalPrinterRig::waitUntilIdle(int timeoutMs) const
{
    return QTest::qWaitFor([this] { return isIdle(); }, timeoutMs);
}
