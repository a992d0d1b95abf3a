#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>

/// The serial link to up to six fuel dispensers sharing one line through a multiplexer:
/// answers their requests for the line, grants it, sends prices or a block order when a
/// nozzle is lifted and takes the end-of-fuelling report. Every byte on the line travels
/// behind a device character ('0' for dispenser 1 to '5' for dispenser 6). The
/// configuration would connect `sent` to a port's write and the port's `received` to
/// `read`; nothing creates it yet. Lives in the thread that owns it; never blocks.
class Neksan : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDevices = 6;
    static constexpr int kHoses = 4;
    static constexpr int kPacketSize = 128;
    static constexpr int kOutSize = 256;
    static constexpr int kEventSize = 1024;
    /// `lastTransaction` when no report was taken.
    static constexpr uint8_t kNoTransaction = 16;

    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char ENQ = 0x05;
    static constexpr char ACK = 0x06;
    static constexpr char DC1 = 0x11;
    /// History marks before a received and a sent code.
    static constexpr uint8_t kReceivedMark = 0xAA;
    static constexpr uint8_t kSentMark = 0xFF;

    /// The line state of one dispenser.
    struct Device
    {
        uint8_t packet[kPacketSize] = {};
        int packetCount = -1;
        uint8_t checksum = 0;
        bool inPacket = false;
        bool corrupt = false;
        bool expectChecksum = false;
        int fillCount = 0;
        uint8_t outMessage[kOutSize] = {};
        int outLength = 0;
        int enqCount = 0;
        bool ackSent = false;
        bool dc1Sent = false;
        bool awaitingAck = false;
        bool lifted[kHoses + 1] = {};
        bool pricesSet[kHoses + 1] = {};
        bool pumpOn[kHoses + 1] = {};
        bool blocked[kHoses + 1] = {};
        /// Index of the ETX of the last message taken.
        int messageEnd = 0;
        uint8_t lastTransaction = kNoTransaction;
        uint8_t events[kEventSize] = {};
        int eventIndex = 0;
    };

    explicit Neksan(QObject *parent = nullptr);

    /// The state of dispenser `device` (1 to 6); null for any other number.
    const Device *device(int device) const;
    /// The byte that carries the 4-bit value `nibble` on the line.
    static uint8_t encodeNibble(int nibble);

signals:
    void sent(QByteArray data);
    void received(QByteArray data);

public slots:
    void read(QByteArray data);
    void write(QByteArray data);
    void nextEvent(uint8_t device, char code);
    void sendChar(char code, unsigned int device);
    void giveLine(uint8_t device);
    void sendData(unsigned int device);
    void processData(unsigned int device);
    void ack(unsigned int device);
    void block(uint8_t device);
    void sendPrices(uint8_t device);
    /// Takes an end-of-fuelling report; true when it was a repeat or not executed.
    bool saveCount(int device);

private:
    Device *at(int device);
    void receiveByte(int device, uint8_t byte);
    void store(Device &d, uint8_t byte);
    void record(int device, uint8_t mark, uint8_t code);
    void queue(int device, const QByteArray &nibbles);
    /// The 4-bit value at `position` of the last message taken (STX at 0), 0 past its end.
    static int nibble(const Device &d, int position);
    static int firstHose(const bool *flags);

    Device m_devices[kDevices + 1];
    uint8_t m_currentDevice = 0;
};
