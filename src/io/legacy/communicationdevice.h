#pragma once

#include <QByteArray>
#include <QSet>

/// A plain (non-Qt) device that passes every packet it sends to all the devices attached to
/// it. The link is one-way: an attached device does not learn of this one. Not owning: the
/// attached devices belong to whoever made them. Not thread-safe; use from one thread.
class CommunicationDevice
{
public:
    CommunicationDevice() = default;
    virtual ~CommunicationDevice() = default;

    virtual void attach(CommunicationDevice *device);
    virtual void detach(CommunicationDevice *device);
    virtual void send(QByteArray bytes);
    /// Takes one packet sent by a device this one is attached to.
    virtual void receive(QByteArray bytes) = 0;

protected:
    QSet<CommunicationDevice *> m_devices;
};
