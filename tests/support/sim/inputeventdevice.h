#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

/// Plays a Linux input event device (a scanner that types) for tests of keyboard ports:
/// a named pipe at `path()` that the port opens as it would open "/dev/input/event3", fed
/// with 24-byte `input_event` records of a 64-bit system. The pipe has no grab and no
/// device name, so a port falls back to its defaults there. `unplug()` makes the reader see
/// the end of data, as when the USB device goes; `plug()` brings a writer back. Never
/// blocks the test.
class InputEventDevice
{
public:
    InputEventDevice();
    ~InputEventDevice();

    /// Makes the pipe and plugs it in.
    bool create();
    QString path() const { return m_path; }

    /// One record: type, key number, value (0 release, 1 press, 2 autorepeat).
    static QByteArray event(quint16 type, quint16 code, qint32 value);
    static constexpr quint16 kSync = 0;
    static constexpr quint16 kKey = 1;
    static constexpr int kLeftShift = 42;

    /// Writes raw bytes (whole or partial records) to the reader.
    bool write(const QByteArray &bytes);
    /// A key event followed by a synchronisation event, as a keyboard reports it.
    bool key(int code, int value);
    /// Press and release of each key in turn.
    bool tap(const QList<int> &codes);

    /// The writer goes: a reader sees the end of data.
    void unplug();
    /// A writer comes back.
    bool plug();
    bool isPlugged() const { return m_fd >= 0; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
};
