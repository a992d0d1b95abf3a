#pragma once

#include "io/port.h"

/// Turns a byte stream into lines: every write leaves with a line feed, and every
/// non-empty line read (ended by a carriage return or a line feed, which is not part of
/// it) leaves as one `received`. Lines may arrive in pieces. Wired between a text device's
/// port and the object that handles its lines; lives in their thread.
class NewLineProtocol : public Port
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit NewLineProtocol(QObject *parent = nullptr);

    /// The longest line kept; a longer one is dropped.
    static constexpr int kMaxLine = 65536;

public slots:
    /// Returns the number of the caller's bytes, without the line feed.
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;

private:
    QByteArray m_line;
};
