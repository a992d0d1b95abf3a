/*
 * Polls the chip for cards, being both the card reader and the transport its own driver talks
 * through. A tick of the period timer runs `readTag`, which calls `m_driver`; the driver calls
 * back into `wakeup`, `writeCommand` and `readResponse` here. Incoming bytes are gathered by
 * `read` in `m_buffer` and taken out from the front by `receive`, which waits for `waitComplete`
 * while too few are there. `read` therefore has to be called while `readTag` is still on the
 * stack, and `m_awaited` tells it when to end the wait.
 */
#include "trade/cards/pn532reader.h"

#include "core/timer.h"
#include "io/crccalc.h"

#include <QDebug>

namespace {
constexpr quint8 kHostToChip = 0xD4;
constexpr quint8 kChipToHost = 0xD5;
const QByteArray kStartCode = QByteArray::fromHex("0000ff");
const QByteArray kAck = QByteArray::fromHex("0000ff00ff00");
const QByteArray kWakeup = QByteArray::fromHex("5555000000");

QString hex(int value)
{
    return QString::number(value, 16);
}
} // namespace

int PN532Reader::ackTimeoutMs = 10;

// The driver's constructor only stores the reference, so it may be given this object before
// construction has finished.
PN532Reader::PN532Reader(QObject *parent)
    : CardReader(parent)
    , m_driver(*this)
    , m_waitTimer(new Timer(this))
{
    m_type = QStringLiteral("mifare");
}

PN532Reader::~PN532Reader() = default;

void PN532Reader::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    emit intervalChanged(interval);
}

void PN532Reader::setChip(const QString &chip)
{
    if (m_chip == chip)
        return;
    m_chip = chip;
    emit chipChanged(chip);
}

void PN532Reader::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    emit versionChanged(version);
}

void PN532Reader::start()
{
    // The timer is created and connected once, so repeated calls do not multiply the ticks.
    // `setInterval` only stores its value; a new interval takes effect at the next `start`.
    if (!m_periodTimer) {
        m_periodTimer = new Timer(this);
        connect(m_periodTimer, &QTimer::timeout, this, &PN532Reader::readTag);
    }
    m_periodTimer->setInterval(m_interval);
    m_periodTimer->start();
}

void PN532Reader::write(const QByteArray &data)
{
    emit sent(data);
}

void PN532Reader::setReceiveLimit(int receiveLimit)
{
    if (m_receiveLimit.setLimit(receiveLimit))
        emit receiveLimitChanged(m_receiveLimit.limit());
}

// A chip that chatters while nothing waits must not grow the buffer without end.
void PN532Reader::read(const QByteArray &data)
{
    switch (m_receiveLimit.admit(m_buffer, data.size())) {
    case ReceiveLimit::Take:
        m_buffer.append(data);
        break;
    case ReceiveLimit::Overflow:
        qWarning() << objectName() << "Prijemni bafer pun, odbacujem podatke do sljedece komande"
                   << m_receiveLimit.limit();
        break;
    case ReceiveLimit::Dropping:
        break;
    }
    // `m_awaited` keeps its last value between waits, so this may fire with no wait running;
    // `receive` is connected only while it waits.
    if (m_buffer.size() >= m_awaited)
        emit waitComplete();
}

void PN532Reader::begin()
{
    // The port is opened by its own object.
}

void PN532Reader::wakeup()
{
    m_buffer.clear();
    m_receiveLimit.restart();
    write(kWakeup);
}

QByteArray PN532Reader::commandFrame(const QByteArray &command)
{
    // The length counts the direction byte too and is a single byte, so a command may have at most
    // 254 bytes. Length and checksum are each balanced to zero modulo 256: command 02 gives 00 00
    // FF 02 FE D4 02 2A 00.
    const auto length = quint8(command.size() + 1);
    QByteArray frame(1, '\0');
    frame.append(kStartCode.mid(1));
    frame.append(char(length)).append(char(quint8(-length)));
    frame.append(char(kHostToChip)).append(command);
    const auto sum = quint8(kHostToChip + CRCCalc::CSUM8(command));
    frame.append(char(quint8(-sum))).append('\0');
    return frame;
}

int PN532Reader::receive(quint8 *destination, int count, int timeoutMs)
{
    m_awaited = count;
    if (m_buffer.size() < count) {
        m_waitTimer->setInterval(timeoutMs);
        // Bytes come in only through the event loop that the wait runs, so none can slip in
        // between the size check and this connection.
        const QMetaObject::Connection wake = connect(this, &PN532Reader::waitComplete, m_waitTimer, &Timer::stopWaiting);
        m_waitTimer->wait();
        disconnect(wake);
        m_waitTimer->stop();
        // The buffer decides, not what ended the wait. On a time-out the bytes that did arrive
        // stay in the buffer.
        if (m_buffer.size() < count)
            return -2;
    }
    for (int i = 0; i < count; ++i)
        destination[i] = quint8(m_buffer.at(i));
    m_buffer.remove(0, count);
    return count;
}

qint8 PN532Reader::writeCommand(const quint8 *header, quint8 hlen, const quint8 *body, quint8 blen)
{
    // Leftovers of an earlier exchange would otherwise be read as the acknowledgement of this
    // command.
    m_buffer.clear();
    m_receiveLimit.restart();
    m_lastCommand = hlen > 0 ? header[0] : 0;
    QByteArray command(reinterpret_cast<const char *>(header), hlen);
    if (body)
        command.append(reinterpret_cast<const char *>(body), blen);
    write(commandFrame(command));
    quint8 ack[6];
    if (receive(ack, sizeof ack, ackTimeoutMs) < 0)
        return -2;
    return QByteArray(reinterpret_cast<const char *>(ack), sizeof ack) == kAck ? 0 : -1;
}

qint16 PN532Reader::readResponse(quint8 buf[], quint8 len, quint16 timeout)
{
    // The frame is taken in five steps, and `timeout` applies to each of them, so a slow answer
    // can take longer than `timeout` in total.
    quint8 bytes[3];
    if (receive(bytes, 3, timeout) < 0)
        return -2;
    if (QByteArray(reinterpret_cast<const char *>(bytes), 3) != kStartCode) {
        qWarning() << objectName() << "Preamble error";
        return -3;
    }
    if (receive(bytes, 2, timeout) < 0)
        return -2;
    if (quint8(bytes[0] + bytes[1]) != 0) {
        qWarning() << objectName() << "Length error";
        return -3;
    }
    // The length byte includes the direction byte and the answer code: 06 with its complement FA
    // means four payload bytes. A value of 0 or 1 wraps to 254 or 255 and is refused as too long
    // for the driver's 64-byte buffer.
    const auto length = quint8(bytes[0] - 2);
    if (length > len)
        return -4;
    if (receive(bytes, 2, timeout) < 0)
        return -2;
    // The chip answers with the command code plus one, so 0x4A is answered by 0x4B; a late answer
    // to a different command is refused here.
    const quint8 answerCode = quint8(m_lastCommand + 1);
    if (bytes[0] != kChipToHost || bytes[1] != answerCode) {
        qWarning() << objectName() << "Command error";
        return -3;
    }
    if (receive(buf, length, timeout) < 0)
        return -2;
    if (receive(bytes, 2, timeout) < 0)
        return -2;
    // Here `bytes[0]` is the checksum, which brings the total to zero: D5 and 15 without payload
    // need 16.
    const auto sum = quint8(kChipToHost + answerCode + bytes[0] + CRCCalc::CSUM8(buf, length));
    if (sum != 0 || bytes[1] != 0) {
        qWarning() << objectName() << "Checksum error";
        return -3;
    }
    return length;
}

void PN532Reader::askFirmware()
{
    const quint32 firmware = m_driver.getFirmwareVersion();
    // On failure `m_version` stays empty, so the next cycle asks again.
    if (firmware == 0) {
        setLastError(QStringLiteral("Didn't find PN53x board"));
        return;
    }
    // An answer of 0x32010607 gives chip "PN532" and version "1.6"; the lowest byte is not used.
    setChip(QStringLiteral("PN5") + hex(firmware >> 24 & 0xFF));
    setVersion(hex(firmware >> 16 & 0xFF) + QLatin1Char('.') + hex(firmware >> 8 & 0xFF));
    qInfo() << objectName() << "Found chip " << m_chip;
    qInfo() << objectName() << "Firmware ver. " << m_version;
}

void PN532Reader::readTag()
{
    // Waits below run the event loop, where the period timer may tick again.
    if (m_cycling)
        return;
    // No path between here and the reset at the end may return, or every later cycle would be
    // blocked. With a 300 ms period and a card wait of up to 1000 ms, ticks do fall into a running
    // cycle.
    m_cycling = true;
    m_driver.begin();
    if (m_version.isEmpty())
        askFirmware();
    m_driver.SAMConfig();
    quint8 uid[PN532::kMaxUidLength];
    quint8 uidLength = 0;
    // No card, a time-out and a malformed answer all end the cycle quietly; the next tick tries
    // again.
    if (m_driver.readPassiveTargetID(PN532::kTypeA106, uid, &uidLength, kCardTimeoutMs)) {
        const QString code = QByteArray(reinterpret_cast<const char *>(uid), uidLength).toHex().toUpper();
        qDebug() << objectName() << "Found an ISO14443A card UID Length: " << uidLength << ", UID Value: " << code;
        checkCode(code);
    }
    m_cycling = false;
}
