#include "crccalc.h"

namespace {

// The reflected CRCs share one loop: least significant bit first, the polynomial given
// bit-reversed.
quint32 reflectedCrc(const unsigned char *data, int length, quint32 crc, quint32 polynomial)
{
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    return crc;
}

quint16 swapBytes(quint16 value)
{
    return quint16((value << 8) | (value >> 8));
}

template<typename Result>
Result byteSum(const unsigned char *data, int length)
{
    Result sum = 0;
    for (int i = 0; i < length; ++i)
        sum += data[i];
    return sum;
}

template<typename Result>
Result byteXor(const unsigned char *data, int length)
{
    Result value = 0;
    for (int i = 0; i < length; ++i)
        value ^= data[i];
    return value;
}

} // namespace

unsigned long CRCCalc::CRC32(const unsigned char *data, int length)
{
    return reflectedCrc(data, length, 0xFFFFFFFFu, 0xEDB88320u) ^ 0xFFFFFFFFu;
}

quint16 CRCCalc::CRC16(const unsigned char *data, int length)
{
    return quint16(reflectedCrc(data, length, 0x0000, 0xA001));
}

quint16 CRCCalc::CRC16ModBus(const unsigned char *data, int length)
{
    return quint16(reflectedCrc(data, length, 0xFFFF, 0xA001));
}

quint16 CRCCalc::CRC16XModem(const unsigned char *data, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= quint16(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

quint16 CRCCalc::CRC16DNP(const unsigned char *data, int length)
{
    const quint16 crc = quint16(reflectedCrc(data, length, 0x0000, 0xA6BC) ^ 0xFFFF);
    return swapBytes(crc);
}

quint16 CRCCalc::CRC16MCURampa(const unsigned char *data, int length)
{
    quint8 low = 0xFF;
    quint8 high = 0xFF;
    for (int i = 0; i < length; ++i) {
        quint8 x = quint8(data[i] ^ low);
        x = quint8(x ^ (x << 4));
        low = quint8(high ^ (x >> 4) ^ (x << 3));
        high = quint8(x ^ (x >> 5));
    }
    return quint16(high << 8 | low);
}

quint16 CRCCalc::CRC16Sick(const unsigned char *data, int length)
{
    quint16 crc = 0;
    quint16 previous = 0;
    for (int i = 0; i < length; ++i) {
        crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
        crc ^= quint16(data[i] | (previous << 8));
        previous = data[i];
    }
    return swapBytes(crc);
}

quint16 CRCCalc::CRC16Bisync(const QByteArray &data)
{
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8005) : quint16(crc >> 1);
    }
    return crc;
}

quint8 CRCCalc::CRC8(const unsigned char *data, int length)
{
    return quint8(reflectedCrc(data, length, 0xFF, 0xB8));
}

quint8 CRCCalc::CSUM8(const unsigned char *data, int length)
{
    return byteSum<quint8>(data, length);
}

unsigned int CRCCalc::CSUM16(const unsigned char *data, int length)
{
    return byteSum<unsigned int>(data, length);
}

unsigned long CRCCalc::CSUM32(const unsigned char *data, int length)
{
    return byteSum<unsigned long>(data, length);
}

quint8 CRCCalc::CXOR8(const unsigned char *data, int length)
{
    return byteXor<quint8>(data, length);
}

unsigned int CRCCalc::CXOR16(const unsigned char *data, int length)
{
    return byteXor<unsigned int>(data, length);
}

unsigned long CRCCalc::CXOR32(const unsigned char *data, int length)
{
    return byteXor<unsigned long>(data, length);
}
