#include "epsontmt81fdevice.h"

#include <QTest>
#include <QTimer>

namespace {
const QByteArray kDone("\xFF\xFF", 2);
const QByteArray kFailed("\x00\x00", 2);

QByteArray be(quint64 value, int size)
{
    QByteArray out(size, '\0');
    for (int i = size - 1; i >= 0; --i) {
        out[i] = char(value & 0xFF);
        value >>= 8;
    }
    return out;
}

qint64 readBe(const QByteArray &data, int offset, int size, bool isSigned = false)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(data.at(offset + i));
    if (isSigned && size < 8 && (value >> (size * 8 - 1)) != 0)
        value |= ~quint64(0) << (size * 8);
    return qint64(value);
}

// Two decimal digits to a byte, the first in the high half.
quint8 bcdByte(int value)
{
    return quint8(((value / 10) << 4) | (value % 10));
}

int fromBcd(char byte)
{
    return (quint8(byte) >> 4) * 10 + (quint8(byte) & 0x0F);
}
} // namespace

EpsonFiscalDevice::EpsonFiscalDevice(QObject *parent)
    : PtyDevice(parent)
    , m_clock(QDateTime::currentDateTime())
{
    connect(this, &PtyDevice::bytesReceived, this, &EpsonFiscalDevice::take);
}

quint8 EpsonFiscalDevice::checksum(const QByteArray &body)
{
    int sum = 0;
    for (const char b : body)
        sum += quint8(b);
    return quint8((256 - sum % 256) % 256);
}

QByteArray EpsonFiscalDevice::frame(quint8 seq, quint8 cmd, const QByteArray &data)
{
    QByteArray body;
    body.append(char(seq)).append(char(cmd)).append(char(quint8(data.size()))).append(data);
    return QByteArray("\xAA\x55\x00", 3) + body + char(checksum(body));
}

QList<int> EpsonFiscalDevice::executedCodes() const
{
    QList<int> codes;
    for (const QByteArray &c : m_executed)
        codes << quint8(c.at(0));
    return codes;
}

bool EpsonFiscalDevice::waitForCommands(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

void EpsonFiscalDevice::setItem(quint32 id, qint64 priceCents, int group, const QByteArray &name)
{
    m_items.insert(id, Item { priceCents, group, name });
}

qint64 EpsonFiscalDevice::dayCents() const
{
    qint64 sum = 0;
    for (const qint64 c : m_groups)
        sum += c;
    return sum;
}

void EpsonFiscalDevice::take(const QByteArray &bytes)
{
    m_rx += bytes;
    while (!m_rx.isEmpty()) {
        const int start = m_rx.indexOf(QByteArray("\xAA\x55", 2));
        if (start != 0) {
            // Text outside frames, by lines.
            const int end = start < 0 ? m_rx.size() : start;
            const int lineEnd = m_rx.left(end).indexOf("\r\n");
            if (lineEnd < 0) {
                if (start < 0)
                    return;
                m_rx.remove(0, end);
                continue;
            }
            const QByteArray line = m_rx.left(lineEnd);
            m_rx.remove(0, lineEnd + 2);
            if (!line.isEmpty())
                onText(line);
            continue;
        }
        if (m_rx.size() < 7)
            return;
        const int size = quint8(m_rx.at(5)) + 7;
        if (m_rx.size() < size)
            return;
        const QByteArray f = m_rx.left(size);
        m_rx.remove(0, size);
        if (f.at(2) != 0 || checksum(f.mid(3, size - 4)) != quint8(f.at(size - 1))) {
            ++m_badFrames;
            continue;
        }
        onFrame(f);
    }
}

void EpsonFiscalDevice::onText(const QByteArray &line)
{
    m_textLines << line;
    if (!m_silent && (line.startsWith("KLEN ") || line.startsWith("SKLEN ")))
        send(m_journal);
}

void EpsonFiscalDevice::onFrame(const QByteArray &f)
{
    const quint8 seq = quint8(f.at(3));
    const quint8 cmd = quint8(f.at(4));
    const QByteArray data = f.mid(6, f.size() - 7);
    m_commands << (char(cmd) + data);
    m_sequences << seq;
    if (m_echo)
        sendNow(f);
    if (m_silent)
        return;
    if (seq == m_lastSeq && !m_lastAnswer.isEmpty()) {
        send(m_lastAnswer);
        return;
    }
    const bool targeted = m_target < 0 || m_target == cmd;
    if (targeted && m_busy > 0) {
        --m_busy;
        send(frame(seq, 0x71, {}));
        return;
    }
    if (targeted && m_errorArmed) {
        m_errorArmed = false;
        send(frame(seq, 0x6F, QByteArray(1, char(m_error))));
        return;
    }
    bool done = true;
    QByteArray answerData = execute(cmd, data, done);
    if (m_fixed.contains(cmd))
        answerData = m_fixed.value(cmd);
    if (!done) {
        send(frame(seq, 0x6F, answerData));
        return;
    }
    m_executed << (char(cmd) + data);
    const QByteArray answer = frame(seq, cmd, answerData);
    m_lastSeq = seq;
    m_lastAnswer = answer;
    if (targeted && m_stale) {
        m_stale = false;
        send(frame(quint8(seq - 1 == 0 ? 255 : seq - 1), cmd, answerData), true);
        return;
    }
    send(answer, targeted);
    if (targeted && m_duplicate) {
        m_duplicate = false;
        send(answer, true);
    }
}

QByteArray EpsonFiscalDevice::execute(quint8 cmd, const QByteArray &data, bool &executed)
{
    if (m_refuseCmd == cmd && m_refuseSkip > 0) {
        --m_refuseSkip;
    } else if (m_refuseCmd == cmd) {
        m_refuseCmd = -1;
        m_statusError = m_refuseError;
        return cmd == 0x2E ? kFailed + be(m_refuseError, 2) : kFailed;
    }
    switch (cmd) {
    case 0x10: return "TMT81F01SN000042";
    case 0x13: return kDone;
    case 0x14: {
        if (data.size() != 6)
            return kFailed;
        const int type = quint8(data.at(0)) & 7;
        const qint64 cents = readBe(data, 1, 5, true);
        if (cents >= 0) {
            m_deposits[type] += cents;
            ++m_depositCount;
        } else {
            m_withdrawals[type] -= cents;
            ++m_withdrawalCount;
        }
        return kDone;
    }
    case 0x15: return m_pib.rightJustified(13, ' ');
    case 0x18: return kDone;
    case 0x19: {
        QByteArray out;
        for (int i = 0; i < 6; ++i)
            out += be(quint64(m_rates.value(i)), 2);
        return out + QByteArray(6, '\0');
    }
    case 0x1A: return m_operator.isEmpty() ? be(1, 2) + QByteArray(16, ' ') + be(1, 2) : m_operator;
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return kDone;
    case 0x20: {
        if (data.size() != 53)
            return kFailed;
        m_items.insert(quint32(readBe(data, 0, 4)),
                       Item { readBe(data, 4, 4), quint8(data.at(8)), data.mid(9, 40).trimmed() });
        return kDone;
    }
    case 0x22: {
        const quint32 id = data.size() >= 4 ? quint32(readBe(data, 0, 4)) : 0;
        return m_items.contains(id) ? itemRecord(id) : kFailed;
    }
    case 0x23: return xRecord();
    case 0x29: m_display = data; return kDone;
    case 0x2A: m_operator = data; return kDone;
    case 0x2C: return status();
    case 0x2D:
        if (m_open) {
            m_statusError = 4;
            return kFailed;
        }
        m_open = true;
        m_closed = false;
        m_paying = false;
        m_transactions = 0;
        m_due = m_paid = m_amount = m_lastTransaction = m_lastSale = 0;
        m_receiptGroups.clear();
        m_receiptPayments.clear();
        m_statusError = 0;
        m_lastCmd = 0x2D;
        return kDone;
    case 0x2E: return transaction(data);
    case 0x2F:
    case 0x31:
    case 0x51:
    case 0x70: return kDone;
    case 0x33: {
        if (data.size() != 2)
            return kFailed;
        if (quint8(data.at(0)) == 0xFF) {
            ++m_zCounter;
            m_groups.clear();
            m_payments.clear();
            m_deposits.clear();
            m_withdrawals.clear();
            m_customers = m_depositCount = m_withdrawalCount = 0;
        }
        return kDone;
    }
    case 0x34: m_items.clear(); return kDone;
    case 0x36:
        if (data.size() < 20)
            return kFailed;
        m_rates.clear();
        for (int i = 0; i < 6; ++i)
            m_rates << int(readBe(data, 2 + 2 * i, 2));
        return kDone;
    case 0x39: m_summer = data == kDone; return kDone;
    case 0x3C: return be(0x51, 2) + "TM-T81F";
    case 0x3D: {
        if (data.size() != 6)
            return kFailed;
        const QDate date(2000 + fromBcd(data.at(2)), fromBcd(data.at(1)), fromBcd(data.at(0)));
        m_clock = QDateTime(date, QTime(fromBcd(data.at(5)), fromBcd(data.at(4))));
        return date.isValid() ? kDone : kFailed;
    }
    case 0x3E: {
        QByteArray out;
        for (const int v : { m_clock.time().minute(), m_clock.time().hour(), m_clock.date().day(),
                             m_clock.date().month(), m_clock.date().year() % 100 })
            out += char(bcdByte(v));
        return out + '\0' + (m_summer ? kDone : kFailed);
    }
    default: executed = false; return QByteArray(1, char(1));
    }
}

QByteArray EpsonFiscalDevice::transaction(const QByteArray &data)
{
    const auto fail = [this](quint16 error) {
        m_statusError = error;
        return kFailed + be(error, 2);
    };
    if (data.isEmpty())
        return fail(2);
    const quint8 sub = quint8(data.at(0));
    if (sub == 0x01) {
        m_texts << data.mid(1);
        return kDone;
    }
    if (!m_open)
        return fail(1);
    qint64 value = 0;
    if (sub == 0x02) {
        if (m_paying || (data.size() != 9 && data.size() != 15))
            return fail(4);
        const quint32 id = quint32(readBe(data, 1, 4));
        if (!m_items.contains(id))
            return fail(13);
        const qint64 quantity = readBe(data, 5, 4, true);
        const qint64 price = data.size() == 15 ? readBe(data, 11, 4, true) : m_items.value(id).price;
        const qint64 product = quantity * price;
        value = (product >= 0 ? product + 500 : product - 500) / 1000;
        m_lastSale = value;
        m_lastGroup = m_items.value(id).group - 1;
        m_due += value;
        m_receiptGroups[m_lastGroup] += value;
    } else if (sub >= 0x03 && sub <= 0x06) {
        if (m_paying || data.size() != 5 || m_lastSale == 0)
            return fail(4);
        const qint64 field = readBe(data, 1, 4);
        value = sub <= 0x04 ? field : (m_lastSale * field + 5000) / 10000;
        if (sub == 0x04 || sub == 0x05)
            value = -value;
        m_due += value;
        m_receiptGroups[m_lastGroup] += value;
    } else if (sub >= 0x09 && sub <= 0x10) {
        if (data.size() != 6)
            return fail(2);
        if (m_due < 0)
            return fail(8);
        m_paying = true;
        value = readBe(data, 1, 5, true);
        if (value == 0)
            value = m_due - m_paid;
        m_paid += value;
        m_receiptPayments[sub - 0x09] += value;
        if (m_paid >= m_due)
            closeReceipt();
    } else {
        return fail(2);
    }
    ++m_transactions;
    m_lastTransaction = value;
    m_lastCmd = 0x2E;
    return kDone + be(quint64(m_transactions), 2);
}

void EpsonFiscalDevice::closeReceipt()
{
    m_open = false;
    m_closed = true;
    m_amount = m_due;
    ++m_receiptCounter;
    ++m_fiscalSlips;
    ++m_customers;
    for (auto it = m_receiptGroups.constBegin(); it != m_receiptGroups.constEnd(); ++it)
        m_groups[it.key()] += it.value();
    // The change comes out of cash.
    qint64 change = m_paid - m_due;
    for (auto it = m_receiptPayments.constBegin(); it != m_receiptPayments.constEnd(); ++it) {
        qint64 amount = it.value();
        if (it.key() == 0) {
            amount -= change;
            change = 0;
        }
        m_payments[it.key()] += amount;
    }
}

QByteArray EpsonFiscalDevice::status() const
{
    QByteArray out;
    out += be(m_statusError, 2);
    out += be(m_open ? 1 : 0, 2);
    out += be(m_closed ? 1 : 0, 2);
    out += be(m_lastCmd, 2);
    out += be(0, 2);
    out += be(quint64(m_transactions), 2);
    out += be(quint64(m_lastTransaction), 5);
    out += be(quint64(qMax<qint64>(0, m_due - m_paid)), 5);
    out += be(quint64(m_closed ? m_amount : m_due), 5);
    out += be(quint64(m_fiscalSlips), 2);
    out += be(m_receiptCounter, 4);
    out += be(quint64(m_items.size()), 4);
    out += be(78500, 4);
    return out.left(m_statusSize);
}

QByteArray EpsonFiscalDevice::xRecord() const
{
    QByteArray out;
    out += be(quint64(m_customers), 2);
    out += QByteArray(8, '\0');
    out += be(0x0001, 2);
    out += QByteArray(20, '\0');
    for (int type = 0; type < 8; ++type)
        out += be(quint64(m_payments.value(type)), 5);
    qint64 total = 0;
    for (const qint64 c : m_payments)
        total += c;
    for (const qint64 c : m_deposits)
        total += c;
    out += be(quint64(total), 5);
    out += be(0, 4);
    for (int group = 0; group < 6; ++group)
        out += be(quint64(m_groups.value(group)), 5);
    out += be(quint64(m_depositCount), 2);
    out += be(quint64(m_withdrawalCount), 2);
    for (int type = 0; type < 8; ++type)
        out += be(quint64(m_deposits.value(type)), 5) + be(quint64(m_withdrawals.value(type)), 5);
    out += be(quint64(m_zCounter), 2);
    return out;
}

QByteArray EpsonFiscalDevice::itemRecord(quint32 id) const
{
    const Item it = m_items.value(id);
    return be(id, 4) + be(0, 4) + be(1000, 4) + be(quint64(it.price), 4) + char(quint8(it.group))
        + it.name.leftJustified(40, ' ', true) + be(1000, 4);
}

void EpsonFiscalDevice::send(const QByteArray &bytes, bool targeted)
{
    if (m_hold) {
        m_held << bytes;
        return;
    }
    sendNow(bytes, targeted);
}

void EpsonFiscalDevice::release()
{
    const QList<QByteArray> held = m_held;
    m_held.clear();
    for (const QByteArray &bytes : held)
        sendNow(bytes);
}

void EpsonFiscalDevice::sendNow(const QByteArray &bytes, bool targeted)
{
    QByteArray out = bytes;
    if (!targeted) {
        write(out);
        return;
    }
    if (m_spoil > 0 && out.size() >= 7 && out.startsWith("\xAA\x55")) {
        --m_spoil;
        out[out.size() - 1] = char(out.at(out.size() - 1) ^ 0x5A);
    }
    if (m_pieces > 1 && out.size() >= m_pieces) {
        const int pieces = m_pieces;
        const int pause = m_pauseMs;
        m_pieces = 0;
        const int step = out.size() / pieces;
        for (int i = 0; i < pieces; ++i) {
            const QByteArray piece = i + 1 == pieces ? out.mid(i * step) : out.mid(i * step, step);
            QTimer::singleShot(i * pause, this, [this, piece] { write(piece); });
        }
        return;
    }
    write(out);
}
