#include "tildeprotocol.h"

#include <QDebug>

namespace {
const char kTilde = '~';
const char kCarriageReturn = '\r';
const char kLineFeed = '\n';

bool isLowerCaseLetter(char byte)
{
    return byte >= 'a' && byte <= 'z';
}

bool isV1AddressByte(char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z');
}
} // namespace

TildeProtocol::TildeProtocol(QObject *parent)
    : ProtocolLayer(parent)
{
}

void TildeProtocol::setAddressDelimiter(int addressDelimiter)
{
    if (m_addressDelimiter == addressDelimiter)
        return;
    m_addressDelimiter = addressDelimiter;
    emit addressDelimiterChanged(addressDelimiter);
}

void TildeProtocol::setBufferSize(int bufferSize)
{
    if (m_bufferSize == bufferSize)
        return;
    m_bufferSize = bufferSize;
    emit bufferSizeChanged(bufferSize);
}

// The check character is never a tilde, a carriage return or a line feed, so it cannot
// break the framing: control values move up by 32 and 126 and 127 become "a" and "b".
char TildeProtocol::checkCharacter(const QByteArray &bytes)
{
    quint8 value = 0;
    for (const char byte : bytes)
        value ^= quint8(byte);
    if (value < 32)
        value += 32;
    else if (value == 126)
        value = 'a';
    else if (value == 127)
        value = 'b';
    return char(value);
}

// "%" goes first so that the escapes written for the other bytes stay as they are.
QByteArray TildeProtocol::escape(const QByteArray &payload)
{
    QByteArray escaped;
    escaped.reserve(payload.size() + payload.size() / 8);
    for (const char byte : payload) {
        switch (quint8(byte)) {
        case 0x25: escaped.append("%25"); break;
        case 0x0D: escaped.append("%0D"); break;
        case 0x0A: escaped.append("%0A"); break;
        case 0x7E: escaped.append("%7E"); break;
        case 0xF0: escaped.append("%F0"); break;
        default: escaped.append(byte); break;
        }
    }
    return escaped;
}

QString TildeProtocol::callerName() const
{
    const QObject *caller = sender();
    return caller ? caller->objectName() : QString();
}

// A master at several addresses always writes with the lowest of them.
qint64 TildeProtocol::write(const QByteArray &data)
{
    const int index = addressIndexOf(sender());
    if (index < 0) {
        qWarning() << QStringLiteral("Tilda protokol: ") + callerName() + QStringLiteral(" nema prijavljenu adresu");
        return data.size();
    }
    const QByteArray address = std::next(m_masters.cbegin(), index).key();
    const bool checksum = std::next(m_checksum.cbegin(), index).value() == 1;
    const QByteArray escaped = escape(data);
    // A chunk size below 1 would never finish the payload; it is sent whole instead.
    const int chunkSize = m_bufferSize > 0 ? m_bufferSize : escaped.size();
    for (int pos = 0; pos < escaped.size();) {
        const int length = chunkLength(escaped, pos, chunkSize);
        QByteArray frame;
        frame.reserve(address.size() + length + 4);
        frame.append(kTilde).append(address).append(char(m_addressDelimiter));
        frame.append(escaped.constData() + pos, length);
        if (checksum)
            frame.append(checkCharacter(frame.mid(1)));
        frame.append(kCarriageReturn);
        emit sent(frame);
        pos += length;
    }
    return 0;
}

// Every frame is decoded on its own, so a chunk ends before an escape sequence rather
// than inside it: "%F" in one frame and "0" in the next would arrive as three bytes.
// In escaped text every "%" starts a sequence of three.
int TildeProtocol::chunkLength(const QByteArray &escaped, int pos, int chunkSize)
{
    const int rest = escaped.size() - pos;
    if (rest <= chunkSize)
        return rest;
    for (int back = 1; back <= 2 && back < chunkSize; ++back) {
        if (escaped.at(pos + chunkSize - back) == '%')
            return chunkSize - back;
    }
    return chunkSize;
}

void TildeProtocol::read(const QByteArray &data)
{
    for (const char byte : data)
        readByte(byte);
}

void TildeProtocol::clearFrame()
{
    m_address.clear();
    m_payload.clear();
}

void TildeProtocol::setReceiveLimit(int receiveLimit)
{
    if (m_receiveLimit.setLimit(receiveLimit))
        emit receiveLimitChanged(m_receiveLimit.limit());
}

// A line that never ends a frame must not grow the buffers without end: an over-long
// address or payload is dropped, with one warning, and reception waits for the next "~".
void TildeProtocol::dropFrame()
{
    qWarning() << "Tilda protokol: Predugacak paket, odbacen" << m_address;
    clearFrame();
    m_state = Idle;
}

void TildeProtocol::appendAddress(char byte)
{
    if (m_address.size() < kMaxAddress)
        m_address.append(byte);
    else
        dropFrame();
}

void TildeProtocol::appendPayload(char byte)
{
    switch (m_receiveLimit.admit(m_payload)) {
    case ReceiveLimit::Take: m_payload.append(byte); break;
    case ReceiveLimit::Overflow: dropFrame(); break;
    case ReceiveLimit::Dropping: break;
    }
}

void TildeProtocol::readByte(char byte)
{
    if (byte == kTilde) {
        if (!m_address.isEmpty() || !m_payload.isEmpty())
            qWarning() << "Tilda protokol: Prekinut paket" << m_address << m_payload;
        clearFrame();
        m_receiveLimit.restart();
        m_state = Address;
        return;
    }
    switch (m_state) {
    case Address:
        // The delimiter is compared as a signed byte: a delimiter of 128 or more is
        // written but never recognised, as the devices have always seen it.
        if (int(qint8(byte)) == m_addressDelimiter || isLowerCaseLetter(byte))
            endOfAddress(byte);
        else
            appendAddress(byte);
        break;
    case Payload:
        if (byte == kCarriageReturn || byte == kLineFeed) {
            m_state = Idle;
            if (!m_payload.isEmpty())
                receivedData();
        } else {
            appendPayload(byte);
        }
        break;
    default:
        // Kept while idle, so the line feed after a frame's carriage return is reported
        // with the next frame.
        if (byte == kLineFeed)
            appendPayload(byte);
        break;
    }
}

// A lower-case letter ends the address and is the payload's first byte.
void TildeProtocol::endOfAddress(char byte)
{
    if (m_address.isEmpty()) {
        qWarning() << "Tilda protokol: Greska protokola, nije prepoznata adresa";
        m_state = Idle;
        return;
    }
    const auto master = m_masters.constFind(m_address);
    if (master == m_masters.cend()) {
        qWarning() << QStringLiteral("Tilda protokol: Nije registrovan klijent sa adresom ")
                          + QString::fromLatin1(m_address);
        m_state = Idle;
        return;
    }
    m_currentMaster = master.value();
    if (int(qint8(byte)) != m_addressDelimiter)
        m_payload.append(byte);
    m_state = Payload;
}

void TildeProtocol::receivedData()
{
    if (m_checksum.value(m_address) == 1) {
        if (m_payload.isEmpty()) {
            qWarning() << "Tilda Protokol: csum greska, odbacen prazan paket";
            clearFrame();
            return;
        }
        // The delimiter counts even when a letter ended the address.
        QByteArray covered = m_address;
        covered.append(char(m_addressDelimiter)).append(m_payload.constData(), m_payload.size() - 1);
        if (checkCharacter(covered) != m_payload.back()) {
            qWarning() << "Tilda Protokol: csum greska, odbacen paket" << m_payload;
            clearFrame();
            return;
        }
        m_payload.chop(1);
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(m_payload);
    clearFrame();
    deliver(decoded);
}

void TildeProtocol::deliver(const QByteArray &payload)
{
    if (m_currentMaster)
        QMetaObject::invokeMethod(m_currentMaster, "read", Qt::AutoConnection, Q_ARG(QByteArray, payload));
    emit received(payload);
}

void TildeProtocol::writeV1(const QByteArray &data)
{
    const int index = addressIndexOf(sender());
    if (index < 0) {
        qWarning() << objectName() << callerName() << "nema prijavljenu adresu 2";
        return;
    }
    QByteArray frame;
    frame.append(kTilde).append(std::next(m_masters.cbegin(), index).key()).append(data).append("\r\n");
    emit sent(frame);
}

void TildeProtocol::readV1(const QByteArray &data)
{
    for (const char byte : data)
        readByteV1(byte);
}

// The older devices: an address of digits and capitals, a raw payload up to the carriage
// return, no check character and no escaping.
void TildeProtocol::readByteV1(char byte)
{
    switch (m_state) {
    case Idle:
        if (byte == kTilde) {
            m_address.clear();
            m_state = Address;
        }
        break;
    case Address: {
        if (isV1AddressByte(byte)) {
            appendAddress(byte);
            break;
        }
        if (m_address.isEmpty()) {
            qWarning() << objectName() << "Greska protokola, nije prepoznata adresa";
            m_state = Idle;
            break;
        }
        const auto master = m_masters.constFind(m_address);
        if (master == m_masters.cend()) {
            qWarning() << objectName() << "Nije registrovan klijent sa adresom" << m_address;
            m_state = Idle;
            break;
        }
        m_currentMaster = master.value();
        m_payload.clear();
        m_receiveLimit.restart();
        m_state = Payload;
        readByteV1(byte);
        break;
    }
    default:
        if (byte == kCarriageReturn) {
            m_state = Idle;
            if (!m_payload.isEmpty())
                deliver(m_payload);
        } else {
            appendPayload(byte);
        }
        break;
    }
}
