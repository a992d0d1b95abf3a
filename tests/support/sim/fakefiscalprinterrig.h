#pragma once

#include "fakefiscalprinter.h"
#include "fakefiscalprinterdevice.h"

#include <QString>

#include <functional>

class SerialPort;

/// A fake fiscal printer as a scenario sets one up: the device on a pseudo terminal, a serial
/// port on its slave side, and a `FakeFiscalPrinter` made by class name, registered at a path,
/// wired both ways to the port and started in its own thread. Built and torn down by the
/// test's thread; the printer is deleted in its thread and its path forgotten.
class FakeFiscalPrinterRig
{
public:
    /// Everything up and running; check `isReady()`.
    explicit FakeFiscalPrinterRig(const QString &path = QStringLiteral("/fp"));
    ~FakeFiscalPrinterRig();

    bool isReady() const;
    /// Waits until the printer has read what it needs to take receipts.
    bool waitUntilInitialised(int timeoutMs = 10000) const;
    /// Runs `call` in the printer's thread and waits for it.
    void inPrinterThread(const std::function<void()> &call) const;
    /// True once the command lists are empty and nothing is printing or awaited.
    bool isIdle() const;
    bool waitUntilIdle(int timeoutMs = 10000) const;
    /// Forgets `printer` and everything registered under `path`, stops the thread it was
    /// started in and deletes it there; any printer driver started the same way.
    static void releasePrinter(QObject *printer, const QString &path);

    FakeFiscalPrinterDevice device;
    SerialPort *port = nullptr;
    FakeFiscalPrinter *printer = nullptr;
    QString path;
};
