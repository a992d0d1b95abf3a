#pragma once

#include "core/object.h"
#include "io/commandprocessor.h"
#include "io/portinterface.h"

#include <QMap>
#include <QPointer>

/// Base of the addressed protocol layers: one slave port below, any number of clients
/// (masters) above, each registered under an address with a check-character flag, and a
/// command queue for layers that drive request/response devices. The base passes bytes
/// through unchanged; subclasses frame a master's writes for its address and hand decoded
/// payloads to the addressed master. Owns neither its slave nor its masters. Lives in the
/// main thread with its clients; bytes from a threaded port arrive through queued signals.
class ProtocolLayer : public Object, public CommandProcessor, public PortInterface
{
    Q_OBJECT
    Q_INTERFACES(PortInterface)
    Q_PROPERTY(QString master READ getMaster WRITE setMaster)
    Q_PROPERTY(QString slave READ getSlave WRITE setSlave)

public:
    Q_INVOKABLE explicit ProtocolLayer(QObject *parent = nullptr);

signals:
    void received(const QByteArray &data) override;
    void sent(const QByteArray &data) override;

public slots:
    /// `key` is a registry path or a configuration id.
    void setSlave(const QString &key);
    /// The slave's configuration id, or "not set".
    QString getSlave() const;
    /// `text` is a key, a tilde and an address, with a trailing # for check characters.
    void setMaster(const QString &text);
    QString getMaster() const;
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;

protected:
    /// Index of the first address (in address order) whose master is `object`, or -1.
    int addressIndexOf(const QObject *object) const;

    QPointer<QObject> m_slave;
    // Both maps hold the same addresses, so a position in one is valid in the other.
    QMap<QByteArray, QPointer<QObject>> m_masters;
    QMap<QByteArray, int> m_checksum;
};
