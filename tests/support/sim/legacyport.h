#pragma once

#include "io/legacy/cport.h"
#include "ptydevice.h"

/// Opens a legacy serial port on the pseudo terminal of a device simulator it creates;
/// false when either side could not be opened. Header-only: the tests that use it link the
/// legacy ports themselves.
inline bool openOnPty(CPort &port, PtyDevice &device, const QString &description)
{
    if (!device.create())
        return false;
    port.setVrsta(CPort::KindRs232);
    port.setAdresa(device.portPath());
    port.setOpis(description);
    port.Otvori();
    return device.isOpen() && port.isOtvoren();
}
