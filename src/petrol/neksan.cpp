#include "petrol/neksan.h"

#include <QDebug>

namespace {
constexpr uint8_t kFiller = 0xFF;
// Price messages as the dispensers take them, as 4-bit values; which of them are prices
// for which hoses is not known, so they go out as they are.
const QByteArray kPricesFirstTwo = QByteArrayLiteral("31F" "0000000000" "29004900" "00" "000000" "79000079" "12"
                                                     "0400002290010");
const QByteArray kPricesOthers = QByteArrayLiteral("31F" "0000000000" "29004900" "59" "000000" "79000079" "12"
                                                   "340000259004029001");
const QByteArray kBlockOrder = QByteArrayLiteral("34F00");

char deviceCharacter(int device)
{
    return char(device + 0x2F);
}

bool isData(uint8_t byte)
{
    return (byte >> 4) + (byte & 0x0F) == 15;
}
} // namespace

Neksan::Neksan(QObject *parent)
    : QObject(parent)
{
}

const Neksan::Device *Neksan::device(int device) const
{
    return device >= 1 && device <= kDevices ? &m_devices[device] : nullptr;
}

// Slots take a device number from outside; anything but 1 to 6 would index past the
// per-device state, so it is ignored.
Neksan::Device *Neksan::at(int device)
{
    return device >= 1 && device <= kDevices ? &m_devices[device] : nullptr;
}

uint8_t Neksan::encodeNibble(int nibble)
{
    const int v = nibble & 0x0F;
    return uint8_t((15 - v) * 16 + v);
}

void Neksan::write(QByteArray data)
{
    emit sent(data);
}

void Neksan::nextEvent(uint8_t device, char code)
{
    Device *d = at(device);
    if (!d)
        return;
    d->events[d->eventIndex] = uint8_t(code);
    d->eventIndex = (d->eventIndex + 1) % kEventSize;
}

void Neksan::record(int device, uint8_t mark, uint8_t code)
{
    nextEvent(uint8_t(device), char(mark));
    nextEvent(uint8_t(device), char(code));
}

void Neksan::read(QByteArray data)
{
    for (char c : qAsConst(data)) {
        const uint8_t byte = uint8_t(c);
        if (m_currentDevice == 0) {
            m_currentDevice = uint8_t(byte - 0x2F);
            if (m_currentDevice > kDevices)
                m_currentDevice = 0;
            continue;
        }
        const int device = m_currentDevice;
        m_currentDevice = 0;
        receiveByte(device, byte);
    }
}

// The last buffer byte is kept for the terminator written after ETX; a longer message is
// marked corrupt, so it is never acknowledged.
void Neksan::store(Device &d, uint8_t byte)
{
    if (d.packetCount + 1 >= kPacketSize - 1) {
        d.corrupt = true;
        return;
    }
    d.packet[++d.packetCount] = byte;
}

void Neksan::receiveByte(int device, uint8_t byte)
{
    Device &d = m_devices[device];
    if (d.expectChecksum) {
        if (byte == kFiller && d.fillCount != 0) {
            d.fillCount = 0;
            return;
        }
        d.expectChecksum = false;
        if (uint8_t(d.checksum - byte) != 0)
            return;
        if (d.corrupt) {
            qWarning() << objectName() << " Paket je korumpiran, ne potvrdjujem takav prijem";
            d.corrupt = false;
            return;
        }
        processData(unsigned(device));
        return;
    }
    switch (byte) {
    case STX:
        d.packetCount = -1;
        d.checksum = 0;
        d.fillCount = 1;
        d.inPacket = true;
        d.corrupt = false;
        store(d, byte);
        return;
    case ETX:
        // An ETX without its STX is noise: it must not turn stale buffer bytes into a message.
        if (!d.inPacket)
            return;
        store(d, byte);
        d.checksum = uint8_t(d.checksum + byte);
        d.expectChecksum = true;
        d.inPacket = false;
        return;
    case ENQ:
        record(device, kReceivedMark, byte);
        if (++d.enqCount >= 16) {
            d.enqCount = 0;
            giveLine(uint8_t(device));
        }
        return;
    case ACK:
        record(device, kReceivedMark, byte);
        if (d.ackSent) {
            d.ackSent = false;
            qDebug() << objectName() << " Dajem Potvrdu ECHO";
        } else {
            d.awaitingAck = false;
        }
        return;
    case DC1:
        record(device, kReceivedMark, byte);
        if (d.dc1Sent) {
            d.dc1Sent = false;
            qDebug() << objectName() << " Dajem rijec ECHO";
        } else if (d.outLength != 0) {
            sendData(unsigned(device));
        }
        return;
    default:
        break;
    }
    if (!d.inPacket)
        return;
    if (byte == kFiller) {
        if (--d.fillCount != 0)
            store(d, byte);
        return;
    }
    if (!isData(byte))
        d.corrupt = true;
    store(d, byte);
    d.checksum = uint8_t(d.checksum + byte);
    ++d.fillCount;
}

int Neksan::nibble(const Device &d, int position)
{
    return position > 0 && position < d.messageEnd ? d.packet[position] & 0x0F : 0;
}

int Neksan::firstHose(const bool *flags)
{
    for (int hose = 1; hose <= kHoses; ++hose) {
        if (flags[hose])
            return hose;
    }
    return 0;
}

void Neksan::processData(unsigned int device)
{
    Device *d = at(int(device));
    if (!d || d->packetCount < 0)
        return;
    const int end = d->packetCount;
    d->packet[end + 1] = 0;
    d->packetCount = -1;
    d->messageEnd = end;
    const int count = end - 1; // data bytes between STX and ETX
    const QString name = QString::number(device);
    auto n = [d](int position) { return nibble(*d, position); };
    // Messages from the dispenser open with 0 2 F 0 and name their kind in the fifth value.
    const bool status = count >= 5 && n(1) == 0 && n(2) == 2 && n(3) == 0xF && n(4) == 0;
    const uint8_t code = count >= 5 && status ? d->packet[5] : count >= 2 ? d->packet[2] : 0;

    if (count == 0) {
        qDebug() << objectName() << " KMUX se resetovao";
    } else if (count >= 2 && n(1) == 0 && n(2) == 3) {
        record(int(device), kReceivedMark, code);
        if (const int hose = firstHose(d->lifted))
            d->lifted[hose] = d->pricesSet[hose] = d->pumpOn[hose] = false;
        saveCount(int(device));
    } else if (status && n(5) == 0xC && count >= 6 && n(6) >= 1 && n(6) <= kHoses) {
        const int hose = n(6);
        record(int(device), kReceivedMark, code);
        d->lifted[hose] = true;
        ack(device);
        if (d->blocked[hose])
            block(uint8_t(device));
        else
            sendPrices(uint8_t(device));
        qDebug() << objectName() << QStringLiteral(" Podignut Pistolj-%1 na TA-%2").arg(hose).arg(name);
    } else if (status && n(5) == 0x6) {
        record(int(device), kReceivedMark, code);
        ack(device);
        if (const int hose = firstHose(d->lifted))
            d->pricesSet[hose] = true;
        qDebug() << objectName() << QStringLiteral(" Postavljene Cijene na TA-%1").arg(name);
    } else if (status && n(5) == 0xE && count >= 6) {
        record(int(device), kReceivedMark, code);
        ack(device);
        if (const int hose = firstHose(d->pricesSet))
            d->pumpOn[hose] = true;
        qDebug() << objectName() << QStringLiteral(" Ukljucena Pumpa na TA-%1 Ruka-%2").arg(name).arg(n(6));
    } else if (status && n(5) == 0x4) {
        record(int(device), kReceivedMark, code);
        ack(device);
        for (int hose = 1; hose <= kHoses; ++hose) {
            if (d->lifted[hose])
                d->lifted[hose] = d->pricesSet[hose] = d->pumpOn[hose] = false;
        }
        qDebug() << objectName() << QStringLiteral(" Blokiran TA-%1").arg(name);
    } else if (count >= 2 && n(1) == 3 && n(2) == 1) {
        qDebug() << objectName() << " Dajem CIJENE ECHO";
    } else if (count >= 2 && n(1) == 3 && n(2) == 4) {
        qDebug() << objectName() << " Blokiram TA ECHO";
    }
}

bool Neksan::saveCount(int device)
{
    Device *d = at(device);
    if (!d)
        return false;
    ack(unsigned(device));
    const uint8_t transaction = uint8_t(nibble(*d, 16));
    if (transaction == d->lastTransaction) {
        qDebug() << objectName() << " Ponovljeno Tocenje";
        return true;
    }
    d->lastTransaction = transaction;
    const QByteArray history(reinterpret_cast<const char *>(d->events), d->eventIndex);
    qDebug() << objectName() << "PrikaziPodatke" << history.toHex(' ');
    d->eventIndex = 0;
    if (nibble(*d, 18) & 1) {
        qDebug() << objectName() << "Nije izvrseno tocenje";
        d->lastTransaction = kNoTransaction;
        return true;
    }
    return false;
}

void Neksan::sendChar(char code, unsigned int device)
{
    if (!at(int(device)))
        return;
    const char c = deviceCharacter(int(device));
    QByteArray bytes;
    bytes.append(c).append(code).append(c).append(code);
    write(bytes);
    record(int(device), kSentMark, uint8_t(code));
}

void Neksan::ack(unsigned int device)
{
    Device *d = at(int(device));
    if (!d)
        return;
    sendChar(ACK, device);
    d->ackSent = true;
}

void Neksan::giveLine(uint8_t device)
{
    Device *d = at(device);
    if (!d)
        return;
    sendChar(DC1, device);
    d->dc1Sent = true;
}

void Neksan::queue(int device, const QByteArray &nibbles)
{
    Device *d = at(device);
    if (!d)
        return;
    int length = 0;
    d->outMessage[length++] = uint8_t(STX);
    for (char digit : nibbles)
        d->outMessage[length++] = encodeNibble(QByteArray(1, digit).toInt(nullptr, 16));
    d->outMessage[length++] = uint8_t(ETX);
    d->outLength = length;
}

void Neksan::sendPrices(uint8_t device)
{
    queue(device, device <= 2 ? kPricesFirstTwo : kPricesOthers);
}

void Neksan::block(uint8_t device)
{
    queue(device, kBlockOrder);
}

// Every message byte is followed by a filler the dispensers skip; the checksum is not.
void Neksan::sendData(unsigned int device)
{
    Device *d = at(int(device));
    if (!d || d->outLength < 2)
        return;
    const char c = deviceCharacter(int(device));
    QByteArray line;
    line.append(c).append(char(kFiller));
    line.append(c).append(char(d->outMessage[0]));
    line.append(c).append(char(kFiller));
    uint8_t checksum = 0;
    for (int i = 1; i < d->outLength; ++i) {
        line.append(c).append(char(d->outMessage[i]));
        line.append(c).append(char(kFiller));
        checksum = uint8_t(checksum + d->outMessage[i]);
    }
    line.append(c).append(char(checksum));
    write(line);
    record(int(device), kSentMark, d->outMessage[2]);
    d->awaitingAck = true;
}
