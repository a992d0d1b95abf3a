#pragma once

#include "io/port.h"

#include <QJsonObject>

/// One JSON document per chunk: every chunk read is parsed as a whole document and
/// handed on as `receivedJSON`, followed by an empty object; every object written goes out
/// as an indented document stamped with the application clock under "clock". No
/// buffering: the transport below must deliver one whole document per chunk. A peer's
/// "error" member and an unreadable chunk end up in `lastError`. A chunk larger than
/// `maxMessageSize` (10 MB unless set; 0 takes any) is refused whole. Created in code by
/// the access point that owns it; lives in its thread.
class JSONSync : public Port
{
    Q_OBJECT
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize)

public:
    explicit JSONSync(QObject *parent = nullptr);

    int maxMessageSize() const { return m_maxMessageSize; }
    void setMaxMessageSize(int bytes) { m_maxMessageSize = bytes; }

signals:
    void receivedJSON(const QJsonObject &object);

public slots:
    void writeJSON(QJsonObject object);
    void read(const QByteArray &data) override;

private:
    int m_maxMessageSize = 10 * 1024 * 1024;
};
