#pragma once

#include "io/serialport.h"
#include "sim/ptydevice.h"

#include "fuzzdriver.h"

#include <QByteArray>

/// Records what a simulator sends while `act` runs: the simulator on a pseudo terminal of
/// its own, a serial port on the other side collecting until the first bytes have come (a
/// second at most) and the line has then been quiet for 30 ms. Seeds made this way are the
/// simulators' real bytes, framing and check bytes included.
template<typename Device, typename Act>
QByteArray recordFrom(Device &device, Act act)
{
    if (!device.isOpen() && !device.create())
        return QByteArray();
    SerialPort port;
    port.setAddress(device.portPath());
    port.open();
    QByteArray bytes;
    qint64 last = Fuzz::steadyMs();
    QObject::connect(&port, &SerialPort::received, [&](const QByteArray &chunk) {
        bytes += chunk;
        last = Fuzz::steadyMs();
    });
    act(device);
    // Quiet before the first byte is a busy machine, not the end of the answer.
    Fuzz::pumpUntil([&] { return !bytes.isEmpty(); }, 1000);
    Fuzz::pumpUntil([&] { return Fuzz::steadyMs() - last > 30; });
    return bytes;
}
