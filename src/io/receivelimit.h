#pragma once

#include <QByteArray>

/// The bound of a receive buffer that collects a device's bytes until a frame or a line
/// ends. A device that never sends the end, or a line that carries only noise, must not grow
/// the buffer without end: once the bound is passed, the bytes collected and everything up to
/// the next frame start or end are dropped, and the owner writes one warning line for the
/// whole run. Owners offer the bound as a setting ("receiveLimit"); 0 or less restores the
/// owner's default. A plain value, used in its owner's thread.
class ReceiveLimit
{
public:
    enum Verdict { Take, Overflow, Dropping };

    explicit constexpr ReceiveLimit(int defaultLimit)
        : m_default(defaultLimit)
        , m_limit(defaultLimit)
    {
    }

    int limit() const { return m_limit; }
    /// True when the bound changed.
    bool setLimit(int limit)
    {
        const int next = limit > 0 ? limit : m_default;
        if (next == m_limit)
            return false;
        m_limit = next;
        return true;
    }

    /// Whether `buffer` may take `count` more bytes. `Overflow` (once per run of garbage): the
    /// buffer has been emptied, the caller drops the bytes and writes its warning. `Dropping`:
    /// the run goes on, the caller drops the bytes silently.
    Verdict admit(QByteArray &buffer, int count = 1)
    {
        if (m_dropping)
            return Dropping;
        if (buffer.size() + count <= m_limit)
            return Take;
        buffer.clear();
        m_dropping = true;
        return Overflow;
    }
    /// A frame or line ended or began: collecting starts again.
    void restart() { m_dropping = false; }
    bool dropping() const { return m_dropping; }

private:
    int m_default;
    int m_limit;
    bool m_dropping = false;
};

/// Lines cut from a byte stream: a carriage return or a line feed ends a line and is not
/// part of it, so CR LF gives one line and blank lines give none. A line may come in pieces;
/// one longer than the limit is dropped whole, up to its end.
class LineBuffer
{
public:
    explicit LineBuffer(int defaultLimit)
        : m_limit(defaultLimit)
    {
    }

    ReceiveLimit &limit() { return m_limit; }
    const ReceiveLimit &limit() const { return m_limit; }

    /// Calls `line(QByteArray)` for every non-empty line `data` completes, and `overflow()`
    /// once for each line that passes the limit.
    template<typename Line, typename Overflow>
    void feed(const QByteArray &data, Line line, Overflow overflow)
    {
        for (const char byte : data) {
            if (byte != '\r' && byte != '\n') {
                switch (m_limit.admit(m_line)) {
                case ReceiveLimit::Take: m_line.append(byte); break;
                case ReceiveLimit::Overflow: overflow(); break;
                case ReceiveLimit::Dropping: break;
                }
                continue;
            }
            m_limit.restart();
            if (m_line.isEmpty())
                continue;
            const QByteArray complete = m_line;
            m_line.clear();
            line(complete);
        }
    }

private:
    QByteArray m_line;
    ReceiveLimit m_limit;
};
