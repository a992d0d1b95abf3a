#include "bisync.h"

#include "io/crccalc.h"

#include <QDebug>

namespace {
const char kRunZero = char(0x00);
const char kRunOne = char(0xFF);
} // namespace

Bisync::Bisync(QObject *parent)
    : ProtocolLayer(parent)
{
}

// The CRC bytes go out as they are, never doubled: the receiver takes exactly two raw
// bytes after DLE ETX.
QByteArray Bisync::frame(const QByteArray &payload)
{
    const quint16 crc = CRCCalc::CRC16ModBus(payload);
    QByteArray out;
    out.reserve(payload.size() + payload.size() / 16 + 6);
    out.append(DLE).append(STX);
    for (const char byte : payload) {
        out.append(byte);
        if (byte == DLE)
            out.append(DLE);
    }
    out.append(DLE).append(ETX);
    out.append(char(crc >> 8)).append(char(crc & 0xFF));
    return out;
}

QByteArray Bisync::expand(const QByteArray &compressed)
{
    QByteArray out;
    out.reserve(compressed.size());
    for (int i = 0; i < compressed.size(); ++i) {
        const char byte = compressed.at(i);
        if (byte != kRunZero && byte != kRunOne) {
            out.append(byte);
            continue;
        }
        if (i + 1 >= compressed.size())
            break;
        out.append(QByteArray(quint8(compressed.at(++i)), byte));
    }
    return out;
}

qint64 Bisync::write(const QByteArray &data)
{
    const QByteArray bytes = frame(data);
    emit sent(bytes);
    return bytes.size();
}

void Bisync::setReceiveLimit(int receiveLimit)
{
    if (m_receiveLimit.setLimit(receiveLimit))
        emit receiveLimitChanged(m_receiveLimit.limit());
}

void Bisync::read(const QByteArray &data)
{
    for (const char byte : data)
        readByte(byte);
}

void Bisync::readByte(char byte)
{
    if (m_escape) {
        m_escape = false;
        control(byte);
    } else if (m_crcToCome > 0) {
        // A CRC byte of 0x10 is data, not an escape.
        append(byte);
        if (--m_crcToCome == 0)
            checkFrame();
    } else if (byte == DLE) {
        m_escape = true;
    } else {
        append(byte);
    }
}

void Bisync::control(char byte)
{
    switch (byte) {
    case STX:
        m_buffer.clear();
        m_crcToCome = 0;
        m_receiveLimit.restart();
        break;
    case ETX:
        m_crcToCome = 2;
        break;
    case DLE:
        append(DLE);
        break;
    case NAK:
        qCritical() << "BisyncProtokol: nije razumio komandu (CRC)";
        break;
    default:
        qCritical() << "BisyncProtokol:  unknown escape command" << QString(QChar::fromLatin1(byte));
        break;
    }
}

// Bytes outside a frame are collected too and go with the next DLE STX; a stream that
// never frames must not grow the buffer without end, so an over-long frame is dropped
// and everything up to the next DLE STX with it.
void Bisync::append(char byte)
{
    switch (m_receiveLimit.admit(m_buffer)) {
    case ReceiveLimit::Take:
        m_buffer.append(byte);
        break;
    case ReceiveLimit::Overflow:
        qCritical() << "BisyncProtokol: predugacak paket, odbacen" << m_receiveLimit.limit();
        break;
    case ReceiveLimit::Dropping:
        break;
    }
}

void Bisync::checkFrame()
{
    if (m_receiveLimit.dropping()) {
        m_receiveLimit.restart();
        m_buffer.clear();
        return;
    }
    // The receive buffer ends in the CRC high and low byte; the CRC over the expanded
    // payload followed by the low and then the high byte is 0 for an intact frame.
    const int size = m_buffer.size();
    QByteArray expanded = size >= 2 ? expand(m_buffer.left(size - 2)) : QByteArray();
    if (size >= 2)
        expanded.append(m_buffer.at(size - 1)).append(m_buffer.at(size - 2));
    m_buffer.clear();
    if (size < 2 || CRCCalc::CRC16ModBus(expanded) != 0) {
        qCritical() << "BisyncProtokol: CRC error" << expanded.toHex(' ');
        return;
    }
    expanded.chop(2);
    emit received(expanded);
}
