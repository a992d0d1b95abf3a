/*
 * Plays the register's end of the serial line for tests. Bytes from the host reach take(), which
 * rebuilds frames and checks their CRC; onPayload() then treats the payload either as an ACK,
 * which releases the next waiting payload, or as a command for execute(). The result goes to
 * answer(), which fills m_outbox, and sendNext() writes it frame by frame. Faults requested by a
 * test are applied along this path, and the commands share the receipt state, totals and counters
 * that status() reports.
 */
#include "quorionregisterdevice.h"

#include "core/systemclock.h"

#include <QTest>
#include <QTimer>

namespace {
constexpr char kDle = 0x10;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kAck = 0x06;
constexpr char kEot = 0x04;
constexpr char kNak = 0x15;
constexpr char kSyn = 0x16;

// Accepts a decimal comma or point, so "12,50" and "12.50" both give 1250. Text that is not a
// number gives 0.
qint64 cents(const QByteArray &amount)
{
    return qRound64(QByteArray(amount).replace(',', '.').toDouble() * 100);
}

QByteArray unquoted(const QByteArray &field)
{
    QByteArray out = field;
    if (out.startsWith('"'))
        out.remove(0, 1);
    if (out.endsWith('"'))
        out.chop(1);
    return out;
}
} // namespace

QuorionRegisterDevice::QuorionRegisterDevice(QObject *parent)
    : PtyDevice(parent)
{
    const quint32 rates[] = {2100, 1000, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        m_taxRates.insert(i, rates[i]);
    connect(this, &PtyDevice::bytesReceived, this, &QuorionRegisterDevice::take);
}

quint16 QuorionRegisterDevice::crc(const QByteArray &bytes)
{
    // The quint8 cast below matters: a signed char of 80h or more would be sign-extended and would
    // flip the high byte of the sum too.
    quint16 value = 0xFFFF;
    for (const char b : bytes) {
        value ^= quint8(b);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? quint16((value >> 1) ^ 0xA001) : quint16(value >> 1);
    }
    return value;
}

QByteArray QuorionRegisterDevice::compress(const QByteArray &payload)
{
    QByteArray out;
    for (int i = 0; i < payload.size();) {
        const char b = payload.at(i);
        if (b != '\0' && b != char(0xFF)) {
            out += b;
            ++i;
            continue;
        }
        int run = 1;
        // The count must fit in one byte, so a longer run is split: 300 zero bytes become 00 FF 00
        // 2D. A single zero still gets a count, 00 01.
        while (i + run < payload.size() && payload.at(i + run) == b && run < 255)
            ++run;
        out += b;
        out += char(run);
        i += run;
    }
    return out;
}

QByteArray QuorionRegisterDevice::frame(const QByteArray &payload)
{
    // The sum covers the plain payload, before runs are coded and DLE is doubled, so it has to be
    // taken from the argument and not from the bytes sent.
    const quint16 sum = crc(payload);
    QByteArray out;
    out += kDle;
    out += kStx;
    // Doubling comes after compression because a run count can itself be 10h: 16 zero bytes are
    // coded 00 10 and sent as 00 10 10.
    for (const char b : compress(payload)) {
        out += b;
        if (b == kDle)
            out += kDle;
    }
    out += kDle;
    out += kEtx;
    out += char(sum >> 8);
    out += char(sum & 0xFF);
    return out;
}

bool QuorionRegisterDevice::waitForCommands(int count, int timeoutMs) const
{
    // Runs the event loop while waiting, so host bytes can still arrive. The count is the total
    // since the device was created, not the number of new commands.
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

QDateTime QuorionRegisterDevice::clock() const
{
    return SystemClock::now().addSecs(m_clockOffsetS);
}

// Receiving host frames.

void QuorionRegisterDevice::take(const QByteArray &bytes)
{
    for (const char b : bytes) {
        // CRC bytes are raw and may equal DLE, so they are taken before any escape handling. The
        // receiver state lives in members, which lets a frame arrive split over several calls.
        if (m_crcToCome > 0) {
            m_rx += b;
            if (--m_crcToCome > 0)
                continue;
            const QByteArray payload = m_rx.left(m_rx.size() - 2);
            const quint16 sum = quint16(quint8(m_rx.at(m_rx.size() - 2)) << 8 | quint8(m_rx.at(m_rx.size() - 1)));
            m_rx.clear();
            m_inFrame = false;
            if (sum != crc(payload)) {
                ++m_badFrames;
                // A damaged frame gets a bare DLE NAK, outside any frame, and never reaches
                // m_commands.
                if (!m_silent)
                    write(QByteArray(1, kDle) + kNak);
                continue;
            }
            onPayload(payload);
            continue;
        }
        if (m_escape) {
            m_escape = false;
            // DLE STX restarts reception even in the middle of a frame, dropping what was
            // collected. Pairs that match no branch here are ignored.
            if (b == kStx) {
                m_rx.clear();
                m_inFrame = true;
            } else if (b == kEtx && m_inFrame) {
                m_crcToCome = 2;
            } else if (b == kDle && m_inFrame) {
                m_rx += kDle;
            }
            continue;
        }
        if (b == kDle)
            m_escape = true;
        else if (m_inFrame)
            m_rx += b;
    }
}

void QuorionRegisterDevice::onPayload(const QByteArray &payload)
{
    if (payload == QByteArray(1, kAck)) {
        ++m_acks;
        sendNext();
        return;
    }
    // Recorded before any fault is applied, so commands that are refused or left unanswered are
    // counted as well; m_executed gets only those that succeeded.
    m_commands << payload;
    if (m_silent)
        return;
    if (m_dleNak) {
        m_dleNak = false;
        write(QByteArray(1, kDle) + kNak);
        return;
    }
    if (m_naks > 0) {
        --m_naks;
        answer({QByteArray(1, kNak)});
        return;
    }
    int code = 0;
    // At most one failure is used up per command, and the map's key order decides which: with "F2"
    // and "F2;2" both set, "F2;2;" meets "F2" first. The loop must stop after erase() because the
    // iterator is no longer valid.
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (payload.startsWith(it.key())) {
            code = it.value();
            m_failures.erase(it);
            break;
        }
    }
    QList<QByteArray> payloads;
    if (code == 0)
        payloads = execute(payload, code);
    if (code == 0)
        m_executed << payload;
    // Commands without data, and failed ones, are answered with a status block. The block saved by
    // a Z report replaces the fresh one only on success, and is cleared below so that it cannot
    // answer a later command.
    if (payloads.isEmpty() || code != 0)
        payloads = {m_closedStatus.isEmpty() || code != 0 ? status(code) : m_closedStatus};
    m_closedStatus.clear();
    answer(payloads);
}

// Sending: data payloads wait for the host's ACK one by one.

void QuorionRegisterDevice::answer(const QList<QByteArray> &payloads)
{
    // Replaces anything the host left unacknowledged from the previous answer. The lambda reads
    // m_outbox when it runs, so a delayed start sends what is queued at that moment.
    m_outbox = payloads;
    const auto start = [this] {
        for (int i = 0; i < m_syns; ++i)
            write(frame(QByteArray(1, kSyn)));
        m_syns = 0;
        sendNext();
    };
    if (m_delay > 0)
        QTimer::singleShot(m_delay, this, start);
    else
        start();
}

void QuorionRegisterDevice::sendNext()
{
    if (m_outbox.isEmpty())
        return;
    const QByteArray payload = m_outbox.takeFirst();
    QByteArray bytes = frame(payload);
    if (m_spoil) {
        m_spoil = false;
        // The last byte belongs to the CRC, so the payload stays intact while the check is bound
        // to fail.
        bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5A);
    }
    write(bytes);
    // A closing ACK or EOT needs no acknowledgement; a data payload waits for one.
    const char first = payload.isEmpty() ? '\0' : payload.at(0);
    if (first == kAck || first == kEot || first == kNak || first == kSyn)
        sendNext();
}

// The offsets are fixed: serial and time are padded or cut to 17 and 16 bytes, so a long value
// cannot shift the counters. The receipt number goes high byte first, 100 as 00 00 00 64.
QByteArray QuorionRegisterDevice::statusPayload(int code, char state, quint32 number, const QByteArray &serial,
                                                const QByteArray &when, const QList<qint64> &counters)
{
    QByteArray p;
    p += kAck;
    p += char(code);
    p += state;
    p += QByteArray(4, '\0');
    p += QByteArray("\x00\x01", 2);
    p += char(0x01);
    p += char(0x80);
    p += char(number >> 24);
    p += char(number >> 16);
    p += char(number >> 8);
    p += char(number);
    p += state == 'N' ? char(1) : char(0);
    p += "QF";
    p += serial.leftJustified(17, '\0', true);
    p += when.leftJustified(16, ' ', true);
    p += '\0';
    QList<QByteArray> fields;
    for (const qint64 c : counters)
        fields << QByteArray::number(c);
    p += fields.join('|');
    return p;
}

QByteArray QuorionRegisterDevice::status(int code) const
{
    const QByteArray when = m_clockUnreadable ? QByteArray("??.??.???? ??:??")
                                              : clock().toString("dd.MM.yyyy HH:mm").toLatin1();
    QByteArray p = statusPayload(code, m_state, m_receiptNumber, m_serial, when,
                                 {0, m_receiptNumber, m_zCounter, m_cnfCounter, m_receiptCents, 0, m_dayCents, 0, 0, 0,
                                  0, 0, 0, 0});
    // Cut before framing, so the host receives a short block whose CRC is still correct.
    if (m_statusLength >= 0)
        p.truncate(m_statusLength);
    return p;
}

// Carrying out a command.

QList<QByteArray> QuorionRegisterDevice::execute(const QByteArray &command, int &code)
{
    // Missing fields read as empty through value(), so short commands need no size check. An empty
    // result with code 0 makes onPayload() send a plain status block.
    const QList<QByteArray> f = command.split(';');
    const QByteArray head = f.value(0);
    // This command is binary, so it is matched by its bytes and not by fields. Byte 5 holds the
    // rate number counted from 1; the rate is placed at offset 33, low byte first, so 2100 becomes
    // 34 08 00.
    if (command.startsWith(QByteArray("PR\x01\x04\x01", 5)) && command.size() >= 7) {
        const int index = quint8(command.at(5)) - 1;
        const quint32 rate = m_taxRates.value(index);
        QByteArray data = command.left(7);
        data += QByteArray(33 - data.size(), '\0');
        data += char(rate & 0xFF);
        data += char((rate >> 8) & 0xFF);
        data += char((rate >> 16) & 0xFF);
        data += QByteArray(4, '\0');
        return {data, QByteArray(1, kEot)};
    }
    if (head == "F0")
        return {};
    if (head == "D10000") {
        const int id = f.value(1).toInt();
        if (!m_items.contains(id))
            return {};
        const Item item = m_items.value(id);
        // Fields stand where U10000 expects them. Tax groups are 1 to 8 on the line and 0 to 7 in
        // m_items. An unknown item has already been answered with a status block instead.
        return {"D10000;" + QByteArray::number(id) + ";\"" + item.name + "\";0;" + QByteArray::number(item.tax + 1)
                    + ";0;0;" + item.price,
                QByteArray(1, kEot)};
    }
    if (head == "U10000") {
        Item item;
        item.name = unquoted(f.value(2));
        item.tax = f.value(4).toInt() - 1;
        item.price = f.value(7);
        // A semicolon inside the name also splits the command, which changes the field count and
        // gets it refused. Nothing is stored until all checks pass.
        if (f.size() != 8 || f.value(1).toInt() <= 0 || item.tax < 0 || item.tax > 7) {
            code = 1;
            return {};
        }
        m_items.insert(f.value(1).toInt(), item);
        return {};
    }
    if (head == "CPM")
        return {};
    if (head == "CPX") {
        m_items.clear();
        return {};
    }
    if (head == "RSx0000001") {
        const QByteArray turnover = QByteArray::number(double(m_dayCents) / 100, 'f', 2).replace('.', ',');
        return {"0;Sistemski izvjestaj", "1;1;1;1;1;0;0;0;" + turnover + ";0", QByteArray(1, kEot)};
    }
    if (head == "RUz120001001") {
        QList<QByteArray> payloads = m_journal;
        payloads << QByteArray(1, kEot);
        return payloads;
    }
    if (head == "U5") {
        keyRun(command, code);
        return {};
    }
    if (head == "F2") {
        const int sub = f.value(1).toInt();
        switch (sub) {
        case 1:
            if (m_state != 'R') {
                code = 8;
                return {};
            }
            m_state = 'O';
            m_receiptCents = 0;
            m_paidCents = 0;
            return {};
        case 8:
            m_operator = unquoted(f.value(4));
            return {};
        case 6: {
            if (m_state != 'O') {
                code = 21;
                return {};
            }
            // The rate is in hundredths of a percent and applies to the last sale only: 1000 on a
            // sale of 2000 cents gives 200. Type "1" subtracts it, other types add it.
            const qint64 change = qRound64(m_lastSaleCents * f.value(5).toDouble() / 10000.0);
            m_receiptCents += f.value(3) == "1" ? -change : change;
            m_printed << "discount " + f.value(3) + " " + f.value(5);
            return {};
        }
        case 4:
            return {};
        case 2: {
            if (m_state != 'O') {
                code = 6;
                return {};
            }
            // An empty amount pays the rest. With 3000 cents due, "20,00" leaves the receipt open,
            // and a following empty amount pays 1000 and closes it. Only the receipt total enters
            // the day total, even when more is paid.
            const qint64 amount = f.value(2).isEmpty() ? m_receiptCents - m_paidCents : cents(f.value(2));
            m_paidCents += amount;
            m_printed << "payment " + f.value(3) + " " + QByteArray::number(amount);
            if (m_paidCents >= m_receiptCents) {
                m_dayCents += m_receiptCents;
                ++m_receiptNumber;
                m_state = 'R';
            }
            return {};
        }
        case 5:
            m_state = 'R';
            m_printed << "cancelled";
            return {};
        case 11:
            return {};
        default:
            code = 6;
            return {};
        }
    }
    if (head == "F1") {
        const int sub = f.value(1).toInt();
        switch (sub) {
        case 1:
            m_state = 'N';
            return {};
        case 2:
            // Closing counts only when a block is open, so a repeated close leaves the counters
            // alone. Blocks and receipts share one number sequence.
            if (m_state == 'N') {
                m_state = 'R';
                ++m_cnfCounter;
                ++m_receiptNumber;
            }
            return {};
        case 3:
            // Takes everything after "F1;3;" rather than one field, so semicolons in the text
            // survive.
            m_printed << "text " + unquoted(command.mid(5));
            return {};
        case 4:
        case 5:
            return {};
        case 6:
            m_display.insert(f.value(3).toInt() - 1, unquoted(f.value(4)));
            return {};
        case 7:
            m_printed << "barcode " + f.value(2);
            return {};
        default:
            code = 6;
            return {};
        }
    }
    if (head == "F3") {
        if (f.value(1) == "1" && f.value(2) == "0") {
            // The answer to the Z report shows the counters it closed.
            m_closedStatus = status(0);
            ++m_zCounter;
            m_dayCents = 0;
        }
        return {};
    }
    code = 6;
    return {};
}

// A run of key presses: digits and the point (29) build a number that the next key uses.
void QuorionRegisterDevice::keyRun(const QByteArray &command, int &code)
{
    // Key codes start at the third field. Effects are applied key by key, so sales entered before
    // a failing key stay on the receipt.
    const QList<QByteArray> keys = command.split(';').mid(2);
    QByteArray number;
    QByteArray quantity = "1";
    QByteArray price;
    QList<QByteArray> clock;
    bool settingClock = false;
    for (const QByteArray &k : keys) {
        const int key = k.toInt();
        // Digits come as character codes 48 to 57, which keeps them apart from function keys such
        // as 8 and 9.
        if (key >= '0' && key <= '9') {
            number += char(key);
        } else if (key == 29) {
            number += '.';
        } else if (key == 2) {
            quantity = number;
            number.clear();
        } else if (key == 25) {
            price = number;
            number.clear();
        } else if (key == 10000) {
            if (m_state != 'O') {
                code = 8;
                return;
            }
            // The price is in cents. Keys 50;2;49;57;57;25;55;10000 sell item 7 with quantity 2 at
            // 199, adding 398. A quantity of 2.5 gives 497.5, rounded to 498.
            const qint64 line = qRound64(quantity.toDouble() * price.toDouble());
            m_lastSaleCents = line;
            m_receiptCents += line;
            m_printed << "sale " + number + " x " + quantity + " @ " + price;
            number.clear();
        } else if (key == 902 || key == 901) {
            const qint64 amount = number.toLongLong();
            m_drawerCents += key == 902 ? amount : -amount;
            number.clear();
        } else if (key == 9) {
            settingClock = true;
            if (!number.isEmpty())
                clock << number;
            number.clear();
        } else if (key == 8 && settingClock) {
            // The date was stored by key 9 and the time is added here, so "17122026" and "1000"
            // are parsed together as one value.
            clock << number;
            const QDateTime set = QDateTime::fromString(QString::fromLatin1(clock.value(0) + clock.value(1)),
                                                        "ddMMyyyyhhmm");
            if (!set.isValid()) {
                code = 2;
                return;
            }
            // Kept as an offset so the clock goes on running after it is set. An invalid date has
            // returned above and leaves the old offset in place.
            m_clockOffsetS = SystemClock::now().secsTo(set);
            m_clockUnreadable = false;
            number.clear();
        } else {
            code = 1;
            return;
        }
    }
}
