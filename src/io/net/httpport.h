#pragma once

#include "io/port.h"

/// A port whose far end is a JSON web service: every `write` is one HTTP POST of the bytes
/// to the URL in `address` (with a bearer token when one is set), and the reply body comes
/// back through `received` as if a device had answered. Created in code only. The exchange
/// blocks the calling thread in a local event loop for at most `timeout` milliseconds;
/// nothing is kept between exchanges.
class HTTPPort : public Port
{
    Q_OBJECT
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    /// How long an exchange may wait for its reply, in milliseconds; then it fails.
    Q_PROPERTY(int timeout MEMBER m_timeout)

public:
    HTTPPort();

    QString token() const { return m_token; }
    /// The blocking exchange: the reply body, or empty bytes on any error.
    QByteArray getResponse(const QByteArray &body);

signals:
    void tokenChanged();

public slots:
    void setToken(QString token);
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;
    void open() override;
    void close() override;

private:
    QString m_token;
    int m_timeout = 30000;
};
