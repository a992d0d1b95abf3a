#include "datecsprinterdevice.h"

#include "core/systemclock.h"

#include <QTest>
#include <QTimer>

namespace {
constexpr char kNak = 0x15;
constexpr char kSyn = 0x16;
// Commands that move paper; refused while there is none or the cover is open.
const QByteArray kPrinting = QByteArrayLiteral("0456789&*'ETm");

QByteArray sum(const QByteArray &bytes)
{
    quint32 total = 0;
    for (const char b : bytes)
        total += quint8(b);
    QByteArray out;
    for (int shift = 12; shift >= 0; shift -= 4)
        out += char(0x30 | ((total >> shift) & 0x0F));
    return out;
}

QByteArray cents(qint64 value)
{
    return QByteArray::number(value);
}

qint64 toCents(const QByteArray &amount)
{
    return qRound64(amount.toDouble() * 100);
}
} // namespace

DatecsPrinterDevice::DatecsPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    for (int i = 0; i < 8; ++i)
        m_taxRates << "0.00";
    connect(this, &PtyDevice::bytesReceived, this, &DatecsPrinterDevice::take);
}

QByteArray DatecsPrinterDevice::commandFrame(quint8 seq, quint8 code, const QByteArray &data)
{
    const QByteArray body = char(data.size() + 0x24) + QByteArray(1, char(seq)) + char(code) + data + '\x05';
    return '\x01' + body + sum(body) + '\x03';
}

QByteArray DatecsPrinterDevice::answerFrame(quint8 seq, quint8 code, const QByteArray &data, const QByteArray &status)
{
    const QByteArray body = char(data.size() + 0x2B) + QByteArray(1, char(seq)) + char(code) + data + '\x04'
        + status + '\x05';
    return '\x01' + body + sum(body) + '\x03';
}

bool DatecsPrinterDevice::waitForCommands(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

bool DatecsPrinterDevice::waitForExecuted(const QByteArray &command, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_executed.contains(command); }, timeoutMs);
}

void DatecsPrinterDevice::setJournal(const QList<QByteArray> &lines)
{
    m_journal.clear();
    for (const QByteArray &line : lines)
        m_journal << qMakePair(QDateTime(), line);
}

void DatecsPrinterDevice::leaveReceiptOpen(bool voidable, qint64 amount)
{
    m_fiscalOpen = true;
    m_voidable = voidable;
    m_receiptCents = amount;
}

void DatecsPrinterDevice::take(const QByteArray &bytes)
{
    for (const char b : bytes) {
        if (!m_inFrame) {
            if (b == '\x01') {
                m_inFrame = true;
                m_rx = QByteArray(1, b);
            }
            continue;
        }
        m_rx += b;
        if (b == '\x03') {
            m_inFrame = false;
            onFrame(m_rx);
        } else if (m_rx.size() > 255) {
            m_inFrame = false;
            ++m_badFrames;
        }
    }
}

void DatecsPrinterDevice::onFrame(const QByteArray &frame)
{
    const int n = frame.size() - 10;
    if (n < 0 || quint8(frame.at(1)) != n + 0x24 || frame.at(4 + n) != '\x05'
        || sum(frame.mid(1, n + 4)) != frame.mid(5 + n, 4)) {
        ++m_badFrames;
        if (!m_silent)
            write(QByteArray(1, kNak));
        return;
    }
    const quint8 seq = quint8(frame.at(2));
    const quint8 code = quint8(frame.at(3));
    const QByteArray data = frame.mid(4, n);
    const bool cut = !m_silent && m_cutCode == code;
    if (cut && m_cut == Cut::Before) {
        m_cutCode = -1;
        m_silent = true;
        return;
    }
    m_commands << char(code) + data;
    m_sequences << seq;
    if (m_silent)
        return;
    if (m_naks > 0) {
        --m_naks;
        write(QByteArray(1, kNak));
        return;
    }
    if (seq == m_lastSeq && !m_lastAnswer.isEmpty()) {
        send(m_lastAnswer, 0);
        return;
    }
    bool refused = false;
    const QByteArray answerData = execute(code, data, refused);
    if (!refused)
        m_executed << char(code) + data;
    const QByteArray state = status(refused);
    m_lastSeq = seq;
    m_lastAnswer = answerFrame(seq, code, answerData, state);
    if (cut) {
        // Carried out; the answer never reaches the host.
        m_cutCode = -1;
        if (m_cut == Cut::AfterSilent)
            m_silent = true;
        else
            m_naks = m_cutNaks;
        return;
    }

    QByteArray out = m_lastAnswer;
    if (m_stale) {
        m_stale = false;
        out = answerFrame(quint8(seq == 0x20 ? 0x7E : seq - 1), code, answerData, state);
    }
    if (m_wrongCode) {
        m_wrongCode = false;
        out = answerFrame(seq, quint8(code + 1), answerData, state);
    }
    if (m_spoil) {
        m_spoil = false;
        out[out.size() - 2] = char(out.at(out.size() - 2) ^ 0x01);
    }
    if (m_corruption == Corruption::Cut)
        out.truncate(out.size() / 2);
    else if (m_corruption == Corruption::Garble)
        out[4] = char(out.at(4) ^ 0x20);
    m_corruption = Corruption::None;
    if (m_loseAnswer) {
        m_loseAnswer = false;
        emit commandAnswered(char(code) + data);
        return;
    }
    const int syns = m_syns;
    m_syns = 0;
    send(out, syns);
    emit commandAnswered(char(code) + data);
}

void DatecsPrinterDevice::send(QByteArray answer, int syns)
{
    if (syns > 0) {
        write(QByteArray(1, kSyn));
        QTimer::singleShot(m_synInterval, this, [this, answer, syns] { send(answer, syns - 1); });
        return;
    }
    if (m_delay > 0)
        QTimer::singleShot(m_delay, this, [this, answer] { write(answer); });
    else
        write(answer);
}

QByteArray DatecsPrinterDevice::status(bool refused) const
{
    const bool error = refused || m_paperOut || m_coverOpen;
    QByteArray s(6, '\x80');
    s[0] = char(0x80 | (m_clockSet ? 0 : 0x04) | (error ? 0x20 : 0));
    s[1] = char(0x80 | (refused ? 0x02 : 0) | (m_coverOpen ? 0x20 : 0));
    s[2] = char(0x80 | (m_paperOut ? 0x01 : 0) | (m_fiscalOpen ? 0x08 : 0) | (m_ticketOpen ? 0x20 : 0));
    s[5] = char(0xB8);
    return s;
}

QByteArray DatecsPrinterDevice::execute(quint8 code, const QByteArray &data, bool &refused)
{
    if ((m_paperOut || m_coverOpen) && kPrinting.contains(char(code))) {
        refused = true;
        return QByteArray();
    }
    if (m_fixedAnswers.contains(char(code)) && code != '8')
        return m_fixedAnswers.value(char(code));
    switch (code) {
    case '0': {
        if (m_fiscalOpen || m_ticketOpen) {
            refused = true;
            return QByteArray();
        }
        if (!m_password.isEmpty() && !data.contains(',' + m_password + ",1")
            && !data.contains(';' + m_password + ",1"))
            return QByteArray();
        m_fiscalOpen = true;
        m_voidable = true;
        m_receiptCents = m_paidCents = 0;
        m_receiptLines.clear();
        return cents(m_allCounter) + ',' + cents(m_fiscalCounter);
    }
    case '4':
        if (!m_fiscalOpen) {
            refused = true;
            return QByteArray();
        }
        sale(data);
        return "P," + cents(m_receiptCents);
    case '6':
        m_receiptLines << data;
        return "P";
    case '5': {
        if (!m_fiscalOpen) {
            refused = true;
            return QByteArray();
        }
        int at = data.startsWith('\t') ? 1 : 0;
        if (at < data.size() && data.at(at) >= 'A' && data.at(at) <= 'Z')
            ++at;
        const QByteArray amount = data.mid(at);
        m_paidCents += amount.isEmpty() ? m_receiptCents - m_paidCents : toCents(amount);
        const qint64 rest = m_receiptCents - m_paidCents;
        return rest >= 0 ? "D" + cents(rest) : "R" + cents(-rest);
    }
    case '7':
        m_receiptLines << data;
        return QByteArray();
    case '8': {
        if (!m_fiscalOpen) {
            refused = true;
            return QByteArray();
        }
        m_fiscalOpen = false;
        ++m_allCounter;
        ++m_fiscalCounter;
        m_dayCents += m_receiptCents;
        m_cashCents += m_receiptCents;
        m_printed << m_fiscalCounter;
        const QDateTime now = SystemClock::now();
        m_journal << qMakePair(now, QByteArray("FISKALNI RACUN"));
        for (const QByteArray &line : qAsConst(m_receiptLines))
            m_journal << qMakePair(now, line);
        m_journal << qMakePair(now, "UKUPNO " + QByteArray::number(double(m_receiptCents) / 100, 'f', 2));
        m_journal << qMakePair(now, "BF " + cents(m_fiscalCounter) + ' '
                                        + now.toString(QStringLiteral("dd-MM-yy HH:mm:ss")).toLatin1());
        if (!m_closeAnswer.isEmpty())
            return m_closeAnswer;
        return cents(m_allCounter) + ',' + cents(m_fiscalCounter);
    }
    case '9':
        if (!m_fiscalOpen || !m_voidable) {
            refused = true;
            return QByteArray();
        }
        m_fiscalOpen = false;
        m_receiptCents = 0;
        return "P";
    case 'g':
        if (!m_fiscalOpen)
            return "0,0,0";
        return QByteArray(m_voidable ? "1" : "0") + ',' + cents(m_receiptCents) + ",0";
    case '&':
        if (m_fiscalOpen || m_ticketOpen) {
            refused = true;
            return QByteArray();
        }
        m_ticketOpen = true;
        return cents(m_allCounter);
    case '*':
        return "P";
    case '\'':
        if (!m_ticketOpen) {
            refused = true;
            return QByteArray();
        }
        m_ticketOpen = false;
        ++m_allCounter;
        return cents(m_allCounter);
    case '=':
        m_clockSet = true;
        return "P";
    case 'E': {
        const bool z = data != "2";
        const QByteArray answer = cents(z ? m_zCounter + 1 : m_zCounter) + ',' + cents(m_dayCents);
        if (z) {
            ++m_zCounter;
            m_dayCents = 0;
            // The cash sums 'F' answers run from one Z report to the next.
            m_inCents = m_outCents = 0;
        }
        return answer;
    }
    case 'A':
        return cents(m_dayCents) + ",0,0,0,0,0,0,0";
    case 'F': {
        const qint64 amount = toCents(data);
        m_cashCents += amount;
        (amount >= 0 ? m_inCents : m_outCents) += qAbs(amount);
        return "P," + cents(m_cashCents) + ',' + cents(m_inCents) + ',' + cents(m_outCents);
    }
    case '`':
        if (m_dayCents != 0)
            return "F";
        m_taxRates = data.split(',');
        return "P";
    case 'a':
        return m_taxRates.join(',');
    case '+':
        if (!data.isEmpty() && data.at(0) >= '0' && data.at(0) <= '7')
            m_header.insert(data.at(0) - '0', data.mid(1));
        return "P";
    case '/':
    case '#':
        m_display.insert(code == '/' ? 0 : 1, data);
        return "P";
    case 'f': {
        const QList<QByteArray> fields = data.split(',');
        if (!m_password.isEmpty() && fields.value(1) != m_password)
            return "F";
        if (!m_operatorsLocked)
            m_operators.insert(fields.value(0).toInt(), data.mid(fields.value(0).size() + fields.value(1).size() + 2));
        return "P";
    }
    case 'p':
        return data + ";" + m_operators.value(data.toInt());
    case 'k':
        return item(data);
    case 's':
        ++m_logoRows;
        return "P";
    case 'w':
        if (data.startsWith("R,")) {
            // "R,A,ddMMyyHHmmss,ddMMyyHHmmss": the lines printed in that span.
            const QList<QByteArray> span = data.split(',');
            const QString pattern = QStringLiteral("ddMMyyHHmmss");
            QDateTime from = QDateTime::fromString(QString::fromLatin1(span.value(2)), pattern);
            QDateTime to = QDateTime::fromString(QString::fromLatin1(span.value(3)), pattern);
            // Two-digit years are read as 19xx.
            from = from.addYears(from.date().year() < 2000 ? 100 : 0);
            to = to.addYears(to.date().year() < 2000 ? 100 : 0);
            m_journalRead.clear();
            for (const auto &entry : qAsConst(m_journal)) {
                if (!entry.first.isValid() || !from.isValid() || !to.isValid()
                    || (entry.first >= from && entry.first <= to.addSecs(1)))
                    m_journalRead << entry.second;
            }
            m_journalAt = 0;
        } else if (data.startsWith("P,")) {
            return m_journal.isEmpty() ? "F" : "P";
        }
        if (m_journalAt >= m_journalRead.size())
            return "F";
        return "P," + m_journalRead.at(m_journalAt++);
    case 'c':
        return "12345678";
    case 'Z':
        // Firmware, its date and time, checksum, switches, serial and fiscal memory numbers.
        return "1.00BG 01Jan26 1200,A1B2,00000000," + m_serial + ",02" + m_serial.right(6);
    default:
        return "P";
    }
}

void DatecsPrinterDevice::sale(const QByteArray &data)
{
    // "[-]item#price*qty[,pct|;amount]", "S[-]item*qty[,pct]" after a price change, or
    // "S+item*qty#net".
    QByteArray d = data.startsWith('S') ? data.mid(1) : data;
    const bool negative = d.startsWith('-');
    if (d.startsWith('-') || d.startsWith('+'))
        d.remove(0, 1);
    const int star = d.indexOf('*');
    const int hash = d.indexOf('#');
    const QByteArray itemText = d.left(hash >= 0 && hash < star ? hash : star);
    double price = 0;
    QByteArray rest = d.mid(star + 1);
    if (hash >= 0 && hash < star) {
        price = d.mid(hash + 1, star - hash - 1).toDouble();
    } else if (hash > star) {
        price = d.mid(hash + 1).toDouble();
        rest = d.mid(star + 1, hash - star - 1);
    } else {
        price = m_prices.value(itemText.toInt(), m_items.value(itemText.toInt()).price).toDouble();
    }
    const int mark = rest.indexOf(rest.contains(',') ? ',' : ';');
    double qty = (mark >= 0 ? rest.left(mark) : rest).toDouble();
    if (negative && qty > 0)
        qty = -qty;
    double line = qty * price;
    if (mark >= 0 && rest.at(mark) == ',')
        line += line * rest.mid(mark + 1).toDouble() / 100;
    else if (mark >= 0)
        line += rest.mid(mark + 1).toDouble();
    m_receiptCents += qRound64(line * 100);
    m_receiptLines << data;
}

QByteArray DatecsPrinterDevice::item(const QByteArray &data)
{
    const char sub = data.isEmpty() ? '\0' : data.at(0);
    if (sub == 'P' || sub == 'p') {
        // "P<label><id>,<price>,<qty>,<name>" or "p<label><id>,<price>,<name>"; the label is
        // one byte of the printer's code page.
        const QByteArray label = data.mid(1, 1);
        QByteArray rest = data.mid(2);
        const int comma = rest.indexOf(',');
        const int id = rest.left(comma).toInt();
        rest = rest.mid(comma + 1);
        const int priceEnd = rest.indexOf(',');
        Item item {label, rest.left(priceEnd), QByteArray()};
        rest = rest.mid(priceEnd + 1);
        if (sub == 'P')
            rest = rest.mid(rest.indexOf(',') + 1);
        item.name = rest;
        m_items.insert(id, item);
        return "P";
    }
    if (sub == 'R') {
        const int id = data.mid(1).toInt();
        if (!m_items.contains(id))
            return "F";
        const Item item = m_items.value(id);
        return "P," + QByteArray::number(id) + ',' + item.label + ',' + item.price + ",0," + item.name;
    }
    if (sub == 'D') {
        m_items.clear();
        return "P";
    }
    if (sub == 'C') {
        const QList<QByteArray> fields = data.mid(1).split(',');
        m_prices.insert(fields.value(0).toInt(), fields.value(1));
        return "P";
    }
    return "F";
}
