#pragma once

#include "io/port.h"

#include <QJsonObject>

/// One JSON document per chunk: every chunk read is parsed as a whole document and
/// handed on as `receivedJSON`, followed by an empty object; every object written goes out
/// as an indented document stamped with the application clock under "clock". No
/// buffering: the transport below must deliver one whole document per chunk. A peer's
/// "error" member and an unreadable chunk end up in `lastError`. Created in code by the
/// access point that owns it; lives in its thread.
class JSONSync : public Port
{
    Q_OBJECT

public:
    explicit JSONSync(QObject *parent = nullptr);

signals:
    void receivedJSON(const QJsonObject &object);

public slots:
    void writeJSON(QJsonObject object);
    void read(const QByteArray &data) override;
};
