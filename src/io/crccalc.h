#pragma once

#include <QByteArray>
#include <QtGlobal>

/// The checksums of the device protocols: CRCs computed bit by bit (no tables) and plain
/// sums and XORs. Static and stateless, safe from any thread. Every routine takes a byte
/// pointer and a length, or a QByteArray; a length of 0 or less gives the routine's value
/// for empty input.
class CRCCalc
{
public:
    /// CRC-32/ISO-HDLC.
    static unsigned long CRC32(const unsigned char *data, int length);
    /// CRC-16/ARC.
    static quint16 CRC16(const unsigned char *data, int length);
    /// CRC-16/MODBUS; a frame followed by its CRC, low byte first, gives 0.
    static quint16 CRC16ModBus(const unsigned char *data, int length);
    /// CRC-16/IBM-3740 (the "CCITT-FALSE" parameters, not the XMODEM ones).
    static quint16 CRC16XModem(const unsigned char *data, int length);
    /// CRC-16/DNP with its two bytes swapped: the byte DNP sends first is the high byte.
    static quint16 CRC16DNP(const unsigned char *data, int length);
    /// CRC-16/MCRF4XX by the byte-wise CCITT update.
    static quint16 CRC16MCURampa(const unsigned char *data, int length);
    /// The shift-and-pair checksum of SICK devices, bytes swapped.
    static quint16 CRC16Sick(const unsigned char *data, int length);
    /// A right shift with the unreflected polynomial 0x8005; matches no published CRC.
    static quint16 CRC16Bisync(const QByteArray &data);
    /// CRC-8/TECH-3250; a frame followed by its CRC gives 0.
    static quint8 CRC8(const unsigned char *data, int length);
    static quint8 CSUM8(const unsigned char *data, int length);
    static unsigned int CSUM16(const unsigned char *data, int length);
    static unsigned long CSUM32(const unsigned char *data, int length);
    static quint8 CXOR8(const unsigned char *data, int length);
    static unsigned int CXOR16(const unsigned char *data, int length);
    static unsigned long CXOR32(const unsigned char *data, int length);

    static unsigned long CRC32(const QByteArray &data) { return CRC32(bytes(data), data.size()); }
    static quint16 CRC16(const QByteArray &data) { return CRC16(bytes(data), data.size()); }
    static quint16 CRC16ModBus(const QByteArray &data) { return CRC16ModBus(bytes(data), data.size()); }
    static quint16 CRC16XModem(const QByteArray &data) { return CRC16XModem(bytes(data), data.size()); }
    static quint16 CRC16DNP(const QByteArray &data) { return CRC16DNP(bytes(data), data.size()); }
    static quint16 CRC16MCURampa(const QByteArray &data) { return CRC16MCURampa(bytes(data), data.size()); }
    static quint16 CRC16Sick(const QByteArray &data) { return CRC16Sick(bytes(data), data.size()); }
    static quint8 CRC8(const QByteArray &data) { return CRC8(bytes(data), data.size()); }
    static quint8 CSUM8(const QByteArray &data) { return CSUM8(bytes(data), data.size()); }
    static unsigned int CSUM16(const QByteArray &data) { return CSUM16(bytes(data), data.size()); }
    static unsigned long CSUM32(const QByteArray &data) { return CSUM32(bytes(data), data.size()); }
    static quint8 CXOR8(const QByteArray &data) { return CXOR8(bytes(data), data.size()); }
    static unsigned int CXOR16(const QByteArray &data) { return CXOR16(bytes(data), data.size()); }
    static unsigned long CXOR32(const QByteArray &data) { return CXOR32(bytes(data), data.size()); }

private:
    static const unsigned char *bytes(const QByteArray &data)
    {
        return reinterpret_cast<const unsigned char *>(data.constData());
    }
};
