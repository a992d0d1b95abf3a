#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

/// The byte-stream contract of objects that sit on a port without being a `Port`: protocol
/// layers, threaded and network ports, printer drivers. Not a QObject: the implementing
/// class declares `received` and `sent` as its own signals and `read` and `write` as its
/// own slots (so configuration rows can connect them by name) and lists the interface with
/// Q_INTERFACES, so a cast by "PortInterface" or by "holmvard.PortInterface" finds it. The
/// interface part is never assumed to sit at the start of the object.
class PortInterface
{
public:
    PortInterface();
    virtual ~PortInterface();

    /// Bytes going up, toward the application (a signal of the implementer).
    virtual void received(const QByteArray &data) = 0;
    /// Bytes going down, toward the device (a signal of the implementer).
    virtual void sent(const QByteArray &data) = 0;
    /// Accepts bytes coming up from below.
    virtual void read(const QByteArray &data) = 0;
    /// Accepts bytes to be sent down; returns what the implementer says it returns.
    virtual qint64 write(const QByteArray &data) = 0;

    /// Wires this object both ways to the `PortInterface` object registered at `path`.
    virtual void connectPort(const QString &path);

    /// Kept for the implementer: the interface itself never touches them. The port
    /// monitor keeps the times of its last received and transmitted chunk here.
    QDateTime lastReceived;
    QDateTime lastSent;
    qint64 receivedBytes = 0;
    qint64 sentBytes = 0;
};

#define PortInterface_iid "holmvard.PortInterface"
Q_DECLARE_INTERFACE(PortInterface, PortInterface_iid)
