#pragma once

#include "io/serialport.h"
#include "logcapture.h"

#include <memory>

/// A driver behind a real serial port on the slave of its simulator's pseudo terminal, wired
/// as the configuration wires them, with the driver's work timer running in the test's thread.
template <class Driver, class Device>
struct PortRig
{
    explicit PortRig(Driver *made)
        : fp(made)
    {
        log.setQuiet(true);
        if (!reg.create())
            return;
        port.setAddress(reg.portPath());
        port.open();
        QObject::connect(&port, &SerialPort::received, fp.get(), &Driver::read);
        QObject::connect(fp.get(), &Driver::sent, &port, &SerialPort::write);
        fp->selfInit();
    }
    ~PortRig()
    {
        if (fp->workTimer)
            fp->workTimer->stop();
    }
    bool ready() const { return reg.isOpen() && port.isOpen(); }

    LogCapture log;
    Device reg;
    SerialPort port;
    std::unique_ptr<Driver> fp;
};
