#pragma once

#include "core/object.h"

#include <QByteArray>

class QTimer;

/// A configurable byte-stream endpoint: `received` carries bytes up toward the application,
/// `sent` carries them down toward the device; `read` takes bytes from below and `write`
/// bytes from above. Subclasses drive a real device; a plain `Port` owned by a device is
/// bound to a real port through its agent (`setAgentCode`), so the device needs no
/// knowledge of what it talks through. Lives in the thread of its owner; keeps no locks.
/// A closed port with a reopen timeout calls its own `open` until an open succeeds.
class Port : public Object
{
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen WRITE setIsOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(int active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool log READ log WRITE setLog NOTIFY logChanged)

public:
    explicit Port(QObject *parent = nullptr);

    bool isOpen() const { return m_isOpen; }
    QString address() const { return m_address; }
    int active() const { return m_active; }
    bool log() const { return m_log; }

    void setActive(int active);
    void setLog(bool log);

signals:
    void received(const QByteArray &data);
    void sent(const QByteArray &data);
    void isOpenChanged(bool isOpen);
    void connected();
    void disconnected();
    void addressChanged(const QString &address);
    void activeChanged(int active);
    void logChanged(bool log);

public slots:
    /// Accepted from configuration rows; has no effect.
    void setOwner(QObject *owner);
    void setAgent(Port *agent);
    void setIsOpen(bool open);
    virtual void setAddress(const QString &address);
    virtual qint64 write(const QByteArray &data);
    virtual void read(const QByteArray &data);
    virtual void open();
    virtual void close();
    void setReopenTimeout(int ms);
    void setAgentCode(const QString &code);

private:
    bool m_isOpen = false;
    QString m_address;
    int m_active = 0;
    bool m_log = false;
    QTimer *m_reopenTimer = nullptr;
};
