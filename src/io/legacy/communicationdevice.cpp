#include "io/legacy/communicationdevice.h"

void CommunicationDevice::attach(CommunicationDevice *device)
{
    m_devices.insert(device);
}

void CommunicationDevice::detach(CommunicationDevice *device)
{
    m_devices.remove(device);
}

// The set is read afresh after every call: a receiver may attach or detach devices, and
// the remaining calls follow the set as it then stands.
void CommunicationDevice::send(QByteArray bytes)
{
    for (int i = 0; i < m_devices.size(); ++i) {
        CommunicationDevice *device = m_devices.values().at(i);
        if (device)
            device->receive(bytes);
    }
}
