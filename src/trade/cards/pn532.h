#pragma once

#include <QtGlobal>

/// The transport under the PN532 driver: it frames the driver's commands for the line and
/// returns the chip's answers. Results follow the chip's host-interface conventions: 0 for
/// an acknowledged command, -1 for a wrong acknowledgement, -2 for a time-out, -3 for a
/// malformed answer and -4 for an answer longer than the caller's buffer.
class PN532Interface
{
public:
    virtual ~PN532Interface() = default;

    virtual void begin() = 0;
    virtual void wakeup() = 0;
    /// Sends one command (the header's first byte is the command code) and waits for the
    /// chip's acknowledgement.
    virtual qint8 writeCommand(const quint8 *header, quint8 hlen, const quint8 *body = nullptr, quint8 blen = 0) = 0;
    /// Reads the answer to the last command; its payload (after the answer code) goes to
    /// `buf`. The payload length, or a negative result as above.
    virtual qint16 readResponse(quint8 buf[], quint8 len, quint16 timeout = 1000) = 0;
};

/// The few PN532 commands a card reader needs, spoken through a `PN532Interface`. Holds no
/// state beyond its interface, which it does not own.
class PN532
{
public:
    explicit PN532(PN532Interface &interface);

    /// Calls the interface's `begin` and then its `wakeup`.
    void begin();
    /// IC, version, revision and support bytes, IC in the top byte; 0 when the chip does
    /// not answer.
    quint32 getFirmwareVersion();
    /// Normal mode without a secure access module; true when the chip confirmed it.
    bool SAMConfig();
    /// Lists one passive target of `cardbaudrate` and copies its UID into `uid`, which holds
    /// `kMaxUidLength` bytes. A UID longer than that is refused rather than cut.
    bool readPassiveTargetID(quint8 cardbaudrate, quint8 *uid, quint8 *uidLength, quint16 timeout = 1000);

    static constexpr quint8 kGetFirmwareVersion = 0x02;
    static constexpr quint8 kSAMConfiguration = 0x14;
    static constexpr quint8 kInListPassiveTarget = 0x4A;
    /// ISO/IEC 14443 type A at 106 kbit/s.
    static constexpr quint8 kTypeA106 = 0x00;
    /// Single- and double-size UIDs; triple-size ones are not read.
    static constexpr quint8 kMaxUidLength = 7;

private:
    PN532Interface &m_interface;
    quint8 m_buffer[64];
};
