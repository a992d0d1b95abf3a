/*
 * Turns queued commands into request frames and chunks from the port back into answers. Sending
 * runs from `onTimer` through `nextCommand` to `writeCommand`; receiving runs from `read` through
 * `take` and `decodeResponse` to `finishCurrent`. Both sides meet in `currentCommand`: while it is
 * set, `onTimer` may repeat it but takes nothing new from the queue, and an answer or the last
 * time-out sets it to null. `finishCurrent` does not send the next command; that is left to
 * `onTimer`.
 */
#include "trade/cards/uhfprotocol.h"

#include "core/systemclock.h"
#include "io/command.h"
#include "io/crccalc.h"

#include <QDebug>
#include <QTimer>

namespace {
constexpr int kMinimalFrame = 5;
// Head, address and length come before the bytes the length counts.
constexpr int kFrameOverhead = 3;

// Frames handed in from outside may be short; a missing byte reads as 0.
quint8 byteAt(const QByteArray &bytes, int index)
{
    return index < bytes.size() ? quint8(bytes.at(index)) : 0;
}
} // namespace

UHFProtocol::UHFProtocol(QObject *parent)
    : ProtocolLayer(parent)
    , m_periodTimer(new QTimer(this))
{
    connect(m_periodTimer, &QTimer::timeout, this, &UHFProtocol::onTimer);
    connect(this, &UHFProtocol::fastRollCall, this, &UHFProtocol::onTimer);
}

void UHFProtocol::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    if (interval <= 0) {
        m_periodTimer->stop();
    } else {
        m_periodTimer->setInterval(interval);
        m_periodTimer->start();
    }
    emit intervalChanged(interval);
}

QByteArray UHFProtocol::requestFrame(quint8 command, quint8 address, const QByteArray &data)
{
    QByteArray frame;
    // The length counts the command code, the data and the checksum, hence the + 2. Command 0x80
    // for address 1 without data gives 0A 01 02 80, whose sum is 0x8D, so the last byte is 0x73.
    frame.append(char(kRequestHead)).append(char(address)).append(char(quint8(data.size() + 2)));
    frame.append(char(command)).append(data);
    frame.append(char(quint8(-CRCCalc::CSUM8(frame))));
    return frame;
}

void UHFProtocol::writeCommand(Command *command)
{
    const QByteArray &head = command->requestHead;
    write(requestFrame(byteAt(head, 0), byteAt(head, 1), command->requestData));
    command->setState(Command::WaitResponse);
    command->sentTime = SystemClock::now();
}

void UHFProtocol::read(const QByteArray &data)
{
    const QDateTime now = SystemClock::now();
    // Checked before the new bytes are added, so a stale partial frame is dropped and this chunk
    // can start a frame of its own. The pause is measured between chunks, not from the start of
    // the frame.
    if (!m_buffer.isEmpty() && m_previousChunk.isValid() && m_previousChunk.msecsTo(now) > kPauseMs) {
        qWarning() << objectName() << "Prevelika pauza izmedju podataka, brisem podatke " << m_buffer.toHex();
        m_buffer.clear();
    }
    for (const char byte : data)
        take(byte);
    m_previousChunk = now;
    emit received(data);
}

void UHFProtocol::take(char byte)
{
    // Between frames, bytes are skipped until a 0x0B comes; inside a frame 0x0B is ordinary data.
    if (m_buffer.isEmpty() && quint8(byte) != kAnswerHead) {
        qWarning() << objectName() << "Stigao znak van okvira paketa " << int(quint8(byte));
        return;
    }
    m_buffer.append(byte);
    // The length byte is read once five bytes are in. A length of 4 completes the frame at 7
    // bytes: head, address, length, status, two payload bytes and checksum.
    if (m_buffer.size() < kMinimalFrame || m_buffer.size() < quint8(m_buffer.at(2)) + kFrameOverhead)
        return;
    // Emptied before the checksum test, so a damaged frame is gone too and the next byte can start
    // a new one. The command then stays in flight until `onTimer` finds it timed out.
    const QByteArray frame = std::exchange(m_buffer, QByteArray());
    if (CRCCalc::CSUM8(frame) != 0) {
        qCritical() << objectName() << "CRC Greska paketa" << frame.toHex();
        return;
    }
    decodeResponse(frame);
}

void UHFProtocol::decodeResponse(const QByteArray &frame)
{
    const auto address = byteAt(frame, 1);
    const auto status = byteAt(frame, 3);
    // A length below 2 leaves no room for a payload.
    const int payloadLength = qMax(0, byteAt(frame, 2) - 2);
    const QByteArray payload = frame.mid(4, payloadLength);
    Command *command = currentCommand;
    if (!command) {
        qWarning() << objectName() << " Odgovor bez komande:"
                   << " address " << address << ", status " << status << ", data " << payload.toHex();
        return;
    }
    command->responseHead.append(char(status)).append(char(address));
    command->responseData.append(payload);
    // Listeners run now: a reader decodes the answer and clears its command.
    command->setState(Command::Finished);
    command->responseTime = SystemClock::now();
    if (command->parent() == this)
        qDebug() << objectName() << " Odgovor na rucnu komandu: address " << address << ", status " << status
                 << ", data " << payload.toHex();
    // Has to come last: a manual command is deleted here and the lines above still use it.
    finishCurrent();
}

void UHFProtocol::finishCurrent()
{
    // The parent marks ownership: manual commands are created with this protocol as parent, while
    // a reader's command is kept for its next use.
    Command *command = std::exchange(currentCommand, nullptr);
    if (command && command->parent() == this)
        delete command;
}

void UHFProtocol::onTimer()
{
    // Restarts the period, so a run brought forward by `fastRollCall` is followed by a full
    // interval.
    m_periodTimer->start();
    if (currentCommand && SystemClock::now() > currentCommand->sentTime.addMSecs(currentCommand->timeout)) {
        // With `retries` of 5 a command goes out six times, once from the queue and five times
        // from here, and the sixth time-out ends it. It finishes with no answer bytes added, which
        // is how `UHFReader` tells silence from an answer.
        if (m_repeats >= currentCommand->retries) {
            qWarning() << objectName() << "Nema odgovora";
            currentCommand->setState(Command::Finished);
            finishCurrent();
        } else {
            qDebug() << objectName() << "Ponavljam komandu, pokusaj " << m_repeats << currentCommand->name()
                     << currentCommand->requestHead.toHex() << currentCommand->requestData.toHex();
            writeCommand(currentCommand);
            ++m_repeats;
        }
    }
    if (currentCommand)
        return;
    // Reached with nothing in flight, also right after giving up above, so the next command starts
    // with its full number of repeats and can go out in the same run.
    m_repeats = 0;
    if (queueSize() == 0)
        return;
    nextCommand();
    writeCommand(currentCommand);
}

void UHFProtocol::writeCommandRaw(uchar command, const QByteArray &data, uchar address)
{
    auto *manual = new Command(this);
    // Code first, then address: the order in which `writeCommand` reads them.
    manual->requestHead.append(char(command)).append(char(address));
    manual->requestData = data;
    manual->timeout = 1000;
    queue(manual, false);
}

void UHFProtocol::identify(int address)
{
    auto *manual = new Command(this);
    manual->requestHead.append(char(kIdentify)).append(char(quint8(address)));
    manual->retries = 20;
    manual->timeout = 500;
    manual->setName(QStringLiteral("Identify"));
    queue(manual, false);
}

// The readers poll for their tags themselves.
void UHFProtocol::readCards()
{
}
