#pragma once

#include "io/receivelimit.h"
#include "protocollayer.h"

/// The DLE framing of QUORION fiscal printers: DLE STX, the payload with every DLE
/// doubled, DLE ETX and the CRC-16/MODBUS of the payload, high byte first. Answers may
/// carry runs (0x00 or 0xFF followed by a count); the CRC covers the expanded payload.
/// A pure framer between one driver and one port (no masters, no slave): `write` frames a
/// command and emits it as `sent`; `read` emits `received` once per frame that passed its
/// CRC check. A frame longer than `receiveLimit` bytes is dropped with one critical line.
/// Created in code by its driver and lives in the driver's thread.
class Bisync : public ProtocolLayer
{
    Q_OBJECT
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    explicit Bisync(QObject *parent = nullptr);

    /// The frame of one payload, as it goes to the device.
    static QByteArray frame(const QByteArray &payload);
    /// Runs of 0x00 and 0xFF written out; a run byte without its count ends the payload.
    static QByteArray expand(const QByteArray &compressed);

    /// The default of `receiveLimit`, the longest compressed frame the receiver collects.
    static constexpr int kMaxFrame = 32768;
    int receiveLimit() const { return m_receiveLimit.limit(); }

    static constexpr char DLE = 0x10;
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char NAK = 0x15;

signals:
    void receiveLimitChanged(int receiveLimit);

public slots:
    /// 0 or less restores the default, `kMaxFrame`.
    void setReceiveLimit(int receiveLimit);
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;

private:
    void readByte(char byte);
    void control(char byte);
    void append(char byte);
    void checkFrame();

    QByteArray m_buffer;
    bool m_escape = false;
    int m_crcToCome = 0;
    ReceiveLimit m_receiveLimit {kMaxFrame};
};
