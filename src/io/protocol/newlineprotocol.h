#pragma once

#include "io/port.h"
#include "io/receivelimit.h"

/// Turns a byte stream into lines: every write leaves with a line feed, and every
/// non-empty line read (ended by a carriage return or a line feed, which is not part of
/// it) leaves as one `received`. Lines may arrive in pieces. Wired between a text device's
/// port and the object that handles its lines; lives in their thread. A line longer than
/// `receiveLimit` bytes is dropped whole, up to its end, with one warning.
class NewLineProtocol : public Port
{
    Q_OBJECT
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit NewLineProtocol(QObject *parent = nullptr);

    /// The default of `receiveLimit`, the longest line kept.
    static constexpr int kMaxLine = 65536;
    int receiveLimit() const { return m_lines.limit().limit(); }

signals:
    void receiveLimitChanged(int receiveLimit);

public slots:
    /// 0 or less restores the default, `kMaxLine`.
    void setReceiveLimit(int receiveLimit);
    /// Returns the number of the caller's bytes, without the line feed.
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;

private:
    LineBuffer m_lines {kMaxLine};
};
