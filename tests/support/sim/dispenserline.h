#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QObject>

/// Plays the multiplexer of up to six fuel dispensers on a real pseudo terminal. Every
/// byte on the line goes behind its dispenser's character (0x2F + the dispenser number).
/// Sends the dispensers' control characters and messages (STX, one byte per 4-bit value
/// whose nibbles add up to 15, ETX, the sum of the bytes after STX), and sorts what the
/// station sends by dispenser. Lives in the test's thread; never blocks it.
class DispenserLine : public QObject
{
    Q_OBJECT

public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char ENQ = 0x05;
    static constexpr char ACK = 0x06;
    static constexpr char DC1 = 0x11;

    explicit DispenserLine(QObject *parent = nullptr);

    bool create() { return m_device.create(); }
    QString portPath() const { return m_device.portPath(); }

    /// One control character of `dispenser`, `times` over.
    void sendControl(int dispenser, char code, int times = 1);
    /// A message of `dispenser` carrying the 4-bit values written as hexadecimal digits
    /// ("02F0C1").
    void sendMessage(int dispenser, const QByteArray &hexDigits);
    /// Raw bytes on the line.
    void write(const QByteArray &bytes) { m_device.write(bytes); }

    /// The message bytes (STX, data, ETX, checksum) for the hexadecimal digits.
    static QByteArray message(const QByteArray &hexDigits);
    /// The same bytes, each behind the dispenser's character.
    static QByteArray onLine(int dispenser, const QByteArray &bytes);

    /// What the station sent to `dispenser`, the dispenser characters taken out.
    QByteArray receivedBy(int dispenser) const;
    QByteArray takeReceivedBy(int dispenser);
    bool waitForReceivedBy(int dispenser, const QByteArray &bytes, int timeoutMs = 5000);

private:
    void onBytes(const QByteArray &bytes);

    PtyDevice m_device;
    QByteArray m_pending;
    QByteArray m_streams[7];
};
