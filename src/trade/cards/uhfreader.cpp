/*
 * Runs the poll cycle as a small state machine around one reusable command. `onTimer` fills and
 * sends the command that `m_state` asks for; when it finishes, `commandStateChanged` passes an
 * answer to `decodeResponse`, which moves `m_state` on, and then clears the command for the next
 * poll. Without an answer `m_state` stays, so the same step is tried again.
 */
#include "trade/cards/uhfreader.h"

#include "core/systemclock.h"

#include <QDebug>
#include <QTimer>

namespace {
constexpr int kRetries = 5;
constexpr int kShortTimeoutMs = 300;
constexpr int kGetTagTimeoutMs = 1000;
} // namespace

UHFReader::UHFReader(QObject *parent)
    : CardReader(parent)
{
    m_type = QStringLiteral("uhf");
    connect(m_command, &Command::stateChanged, this, &UHFReader::commandStateChanged);
}

void UHFReader::setInterval(int interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    emit intervalChanged(interval);
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &UHFReader::onTimer);
    }
    if (interval != 0)
        m_pollTimer->start(interval);
    else
        m_pollTimer->stop();
}

void UHFReader::setAddress(uchar address)
{
    if (m_address == address)
        return;
    m_address = address;
    emit addressChanged(address);
}

void UHFReader::fillCommand(quint8 code, const QString &name, const QByteArray &data, int timeout)
{
    m_command->setName(name);
    // Code, then address, as `UHFProtocol::writeCommand` expects them. The address is read at each
    // fill, so a change by `setAddress` counts from the next command on.
    m_command->requestHead = QByteArray(1, char(code)).append(char(m_address));
    m_command->requestData = data;
    m_command->retries = kRetries;
    m_command->timeout = timeout;
}

void UHFReader::onTimer()
{
    const QDateTime now = SystemClock::now();
    // The timer may tick faster than polls are due. `decodeResponse` moves the due time to now, so
    // after an answer the next tick can go on with the cycle.
    if (m_nextPoll.isValid() && m_nextPoll > now)
        return;
    if (m_command->state() == Command::Init) {
        switch (m_state) {
        case ClearBuffer:
            fillCommand(kClearBuffer, QStringLiteral("Clear buffer"), QByteArray(), kShortTimeoutMs);
            sendCommand();
            break;
        case Identify:
            fillCommand(kIdentify, QStringLiteral("Identify"), QByteArray(), kShortTimeoutMs);
            sendCommand();
            break;
        case GetTag:
            fillCommand(kGetTag, QStringLiteral("Get tag"), QByteArray(1, '\x01'), kGetTagTimeoutMs);
            sendCommand();
            break;
        case Reboot:
        case InitBaud:
            break;
        }
    }
    m_nextPoll = now.addMSecs(kPollPauseMs);
}

void UHFReader::commandStateChanged(Command::State state)
{
    if (state != Command::Finished)
        return;
    // A command that ran out of repeats finishes with an empty `responseHead`; an answer puts
    // status and address there, even when its payload is empty.
    if (m_command->responseHead.isEmpty())
        qWarning() << objectName() << "Nema odgorova na komandu " << m_command->name();
    else
        decodeResponse();
    // Must follow the decoding, which still reads the request code and the payload from this
    // command.
    m_command->clear();
}

void UHFReader::decodeResponse()
{
    const QByteArray &payload = m_command->responseData;
    const QByteArray &head = m_command->requestHead;
    // The answer frame does not name its command, so the code is taken from the request.
    switch (head.isEmpty() ? 0 : quint8(head.at(0))) {
    case kClearBuffer:
        m_state = Identify;
        break;
    case kIdentify:
        decodeCount(payload);
        break;
    case kGetTag:
        decodeTags(payload);
        break;
    default:
        break;
    }
    m_nextPoll = SystemClock::now();
}

void UHFReader::decodeCount(const QByteArray &payload)
{
    // Runs for each identify answer, before the payload is looked at, so also when that is empty.
    updateList();
    if (payload.isEmpty()) {
        qWarning() << objectName() << "prazan odgovor " << m_command->responseHead.toHex();
        return;
    }
    quint32 count = 0;
    // The count comes high byte first: 01 02 gives 1 * 256 + 2 = 258.
    for (const char byte : payload)
        count = count << 8 | quint8(byte);
    if (count != m_tagCount) {
        qDebug() << objectName() << count << "Tagova u polju, identifikujem...";
        m_tagCount = count;
    }
    // With a count of 0 the state stays at Identify and the question is repeated.
    if (count != 0)
        m_state = GetTag;
}

void UHFReader::decodeTags(const QByteArray &payload)
{
    // The three leading bytes are fewer than a record, so the division drops them: 31 bytes give 2
    // records, at offsets 3 and 17.
    const int records = payload.size() / kRecordLength;
    // No record left ends the round and the cycle starts over; otherwise the state stays at GetTag
    // and more records are asked for.
    if (records == 0) {
        m_state = ClearBuffer;
        return;
    }
    for (int i = 0; i < records; ++i)
        checkCode(QString::fromLatin1(payload.mid(kRecordsOffset + kRecordLength * i, kRecordLength).toHex()));
}
