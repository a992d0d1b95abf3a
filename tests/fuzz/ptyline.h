#pragma once

#include "io/serialport.h"
#include "sim/ptydevice.h"

#include <QByteArray>

/// A serial line for fuzz targets: the program's `SerialPort` on the slave side of a real
/// pseudo terminal and a `PtyDevice` on the master side that sends what the target feeds.
/// Wire the class under test to `port` as the configuration wires it (the port is
/// registered as "/fuzz/line" for layers that find their slave by path). Made once per run;
/// every input goes through the same line, as through a cable. Main thread.
class PtyLine
{
public:
    PtyLine();
    bool ready() const { return device.isOpen() && port.isOpen(); }

    /// Sends `bytes` from the device and pumps the event loop until the port has handed all
    /// of them up (in whatever pieces the line made) or a second has passed.
    bool send(const QByteArray &bytes);
    /// Sends `bytes` from the device without waiting: for answers to a class that waits for
    /// them in a loop of its own. `drain` waits until everything queued has arrived.
    void queue(const QByteArray &bytes);
    bool drain();
    /// Pumps until `extra` ms have passed, for answers the class under test sends back.
    void settle(int extraMs = 0);
    /// What the class under test wrote to the line so far, taken.
    QByteArray takeWritten();

    PtyDevice device;
    SerialPort port;

private:
    qint64 m_arrived = 0;
    qint64 m_expected = 0;
};
