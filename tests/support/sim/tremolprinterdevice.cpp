#include "tremolprinterdevice.h"

#include "core/systemclock.h"

#include <QTest>
#include <QTimer>

namespace {
constexpr char kNak = 0x15;
constexpr char kRetry = 0x0E;
// Commands that move paper; refused while there is none.
const QByteArray kPrinting = QByteArrayLiteral("\x22\x2E\x2F\x30\x31\x32\x35\x37\x38\x3A\x51\x78\x79\x7A\x7B\x7C");

qint64 toCents(const QByteArray &amount)
{
    return qRound64(amount.toDouble() * 100);
}

QByteArray amount(qint64 cents)
{
    return QByteArray::number(double(cents) / 100, 'f', 2);
}
} // namespace

TremolPrinterDevice::TremolPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    m_taxRates = {"21.00%", "7.00%", "0.00%", "0.00%", "0.00%", "0.00%", "-1.00%", "-1.00%"};
    m_operators.insert(1, qMakePair(QByteArray("Operater 1"), QByteArray("0000")));
    connect(this, &PtyDevice::bytesReceived, this, &TremolPrinterDevice::take);
}

QByteArray TremolPrinterDevice::checksum(const QByteArray &bytes)
{
    int cs = 0;
    for (const char b : bytes)
        cs = cs ^ (b & 0xFF);
    return QByteArray(1, char('0' + cs / 16)) + char('0' + cs % 16);
}

QByteArray TremolPrinterDevice::dataFrame(quint8 nbl, quint8 code, const QByteArray &data)
{
    const QByteArray body = char(data.size() + 0x23) + QByteArray(1, char(nbl)) + char(code) + data;
    return '\x02' + body + checksum(body) + '\n';
}

QByteArray TremolPrinterDevice::ackFrame(quint8 nbl, char fpr, char cmd)
{
    const QByteArray body = QByteArray(1, char(nbl)) + fpr + cmd;
    return '\x06' + body + checksum(body) + '\n';
}

QList<int> TremolPrinterDevice::executedCodes() const
{
    QList<int> codes;
    for (const QByteArray &c : m_executed)
        codes << quint8(c.at(0));
    return codes;
}

bool TremolPrinterDevice::waitForCommands(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_commands.size() >= count; }, timeoutMs);
}

void TremolPrinterDevice::take(const QByteArray &bytes)
{
    for (const char b : bytes) {
        if (m_rx.isEmpty()) {
            if (b == '\x02')
                m_rx += b;
            continue;
        }
        m_rx += b;
        if (b == '\n') {
            const QByteArray frame = m_rx;
            m_rx.clear();
            onFrame(frame);
        } else if (m_rx.size() > 262) {
            m_rx.clear();
            ++m_badFrames;
        }
    }
}

void TremolPrinterDevice::onFrame(const QByteArray &frame)
{
    const int n = frame.size() - 7;
    if (n < 0 || quint8(frame.at(1)) != quint8(n + 0x23) || checksum(frame.mid(1, n + 3)) != frame.mid(4 + n, 2)) {
        ++m_badFrames;
        if (!m_silent)
            write(QByteArray(1, kNak));
        return;
    }
    const quint8 nbl = quint8(frame.at(2));
    const quint8 code = quint8(frame.at(3));
    const QByteArray data = frame.mid(4, n);
    m_commands << char(code) + data;
    m_sequences << nbl;
    if (m_silent)
        return;
    if (m_naks > 0) {
        --m_naks;
        write(QByteArray(1, kNak));
        return;
    }
    if (nbl == m_lastNbl && !m_lastAnswer.isEmpty()) {
        send(m_lastAnswer, 0);
        return;
    }
    bool done = true;
    QByteArray answer = execute(nbl, code, data, done);
    // Only a command carried out is answered from the cache when it comes again; one that
    // was refused (no paper, busy) is tried anew.
    if (done) {
        m_executed << char(code) + data;
        m_lastNbl = nbl;
        m_lastAnswer = answer;
    } else {
        m_lastNbl = -1;
        m_lastAnswer.clear();
    }
    if (m_wrongNbl) {
        m_wrongNbl = false;
        answer = answer.at(0) == '\x06' ? ackFrame(quint8(nbl + 1), answer.at(2), answer.at(3))
                                        : dataFrame(quint8(nbl + 1), code, answer.mid(4, answer.size() - 7));
    }
    if (m_spoil) {
        m_spoil = false;
        answer[answer.size() - 2] = char(answer.at(answer.size() - 2) ^ 0x01);
    }
    if (m_cut) {
        m_cut = false;
        answer.truncate(answer.size() / 2);
    }
    const int retries = m_retries;
    m_retries = 0;
    send(answer, retries);
}

void TremolPrinterDevice::send(const QByteArray &answer, int retries)
{
    if (retries > 0) {
        write(QByteArray(1, kRetry));
        QTimer::singleShot(m_retryInterval, this, [this, answer, retries] { send(answer, retries - 1); });
        return;
    }
    if (m_delay > 0)
        QTimer::singleShot(m_delay, this, [this, answer] { write(answer); });
    else
        write(answer);
}

QByteArray TremolPrinterDevice::status() const
{
    QByteArray s(5, '\0');
    s[0] = char(m_clockSet ? 0 : 0x08);
    s[1] = char(m_paperOut ? 0x01 : 0);
    s[2] = char((m_ticketOpen ? 0x01 : 0) | (m_fiscalOpen ? 0x02 : 0));
    s[3] = char(0x20 | 0x40);
    return s;
}

qint64 TremolPrinterDevice::saleCents(const QByteArray &data)
{
    // "+NNNNN*quantity" then ":amount" or ",percent".
    const int star = data.indexOf('*');
    const int mark = qMax(data.indexOf(':'), data.indexOf(','));
    const int id = data.mid(1, star - 1).toInt();
    const double quantity = data.mid(star + 1, mark < 0 ? -1 : mark - star - 1).toDouble();
    const QList<QByteArray> record = m_items.value(id).split(';');
    const double price = record.value(2).trimmed().toDouble();
    qint64 cents = qRound64(price * quantity * 100);
    if (mark >= 0 && data.at(mark) == ':')
        cents += toCents(data.mid(mark + 1));
    else if (mark >= 0)
        cents += qRound64(cents * data.mid(mark + 1).toDouble() / 100);
    m_groupCents[record.value(3).toInt() - 1] += cents;
    return cents;
}

QByteArray TremolPrinterDevice::execute(quint8 nbl, quint8 code, const QByteArray &data, bool &done)
{
    auto ack = [nbl](char fpr = '0', char cmd = '0') { return ackFrame(nbl, fpr, cmd); };
    auto answer = [nbl, code](const QByteArray &d) { return dataFrame(nbl, code, d); };
    if (m_failures.contains(code)) {
        const QPair<char, char> e = m_failures.take(code);
        done = false;
        return ack(e.first, e.second);
    }
    if (m_paperOut && kPrinting.contains(char(code))) {
        done = false;
        return ack('1', '2');
    }
    if (m_fixed.contains(code))
        return answer(m_fixed.value(code));
    const QList<QByteArray> fields = data.split(';');
    switch (code) {
    case 0x20:
        return answer(status());
    case 0x21:
        return answer(m_version);
    case 0x60:
        return answer(m_serial);
    case 0x61:
        return answer(m_vat);
    case 0x62:
        return answer(m_taxRates.join(';'));
    case 0x64:
        return answer("Gotovina;Cek;Kartica;Virman");
    case 0x68: {
        const QDateTime now = SystemClock::now().addSecs(m_clockOffsetS);
        return answer(now.toString("dd-MM-yy HH:mm").toUtf8());
    }
    case 0x48: {
        const QDateTime set = QDateTime::fromString(QString::fromUtf8(data), "dd-MM-yy HH:mm:ss").addYears(100);
        m_clockOffsetS = SystemClock::now().secsTo(set);
        m_clockSet = true;
        return ack();
    }
    case 0x6A: {
        const auto op = m_operators.value(fields.value(0).toInt());
        return answer(fields.value(0) + ';' + op.first.leftJustified(20, ' ') + ';' + op.second);
    }
    case 0x4A:
        m_operators.insert(fields.value(0).toInt(), qMakePair(fields.value(1).trimmed(), fields.value(2)));
        return ack();
    case 0x4B: {
        const int id = fields.value(0).toInt();
        if (data.endsWith(";@")) {
            QList<QByteArray> record = m_items.value(id, QByteArray(";;;1;")).split(';');
            record[2] = fields.value(2);
            m_items.insert(id, record.join(';'));
        } else if (data.endsWith(";$")) {
            m_items.clear();
        } else {
            m_items.insert(id, data);
        }
        return ack();
    }
    case 0x6B: {
        const int id = fields.value(0).toInt();
        if (!m_items.contains(id)) {
            done = false;
            return ack('0', '6');
        }
        const QList<QByteArray> r = m_items.value(id).split(';');
        const char group = char('A' + r.value(3).toInt() - 1);
        return answer(r.value(0) + ';' + r.value(1) + ';' + r.value(2).trimmed() + ';' + group + ";;;;;;;"
                      + r.value(6));
    }
    case 0x42:
        if (fields.value(0) != m_password) {
            done = false;
            return ack('9', '2');
        }
        m_taxRates = fields.mid(1);
        return ack();
    case 0x2E:
        m_ticketOpen = true;
        return ack();
    case 0x2F:
        m_ticketOpen = false;
        return ack();
    case 0x30: {
        if (m_fiscalOpen || m_ticketOpen) {
            done = false;
            return ack('4', '2');
        }
        const auto op = m_operators.value(fields.value(0).toInt());
        if (op.second != fields.value(1)) {
            done = false;
            return ack('9', '2');
        }
        m_fiscalOpen = true;
        m_receiptCents = 0;
        return ack();
    }
    case 0x31:
    case 0x32:
    case 0x35:
    case 0x38:
    case 0x39:
        if (!m_fiscalOpen) {
            done = false;
            return ack('0', '2');
        }
        if (code == 0x32) {
            m_receiptCents += saleCents(data);
        } else if (code == 0x38) {
            m_fiscalOpen = false;
            ++m_receiptNumber;
            m_dayCents += m_receiptCents;
            m_journal += "Racun " + QByteArray::number(m_receiptNumber) + ' ' + amount(m_receiptCents) + ' ';
        } else if (code == 0x39) {
            m_fiscalOpen = false;
        }
        m_printed << char(code) + data;
        return ack();
    case 0x37:
        m_printed << char(code) + data;
        return ack();
    case 0x24:
        m_display.clear();
        return ack();
    case 0x25:
    case 0x26:
        m_display.insert(code - 0x25, data);
        return ack();
    case 0x6D: {
        QList<QByteArray> sums;
        for (int g = 0; g < 8; ++g)
            sums << amount(m_groupCents.value(g));
        return answer(sums.join(';'));
    }
    case 0x6E:
        return answer("0;0;" + QByteArray::number(m_zCounter) + ";0;"
                      + SystemClock::now().toString("dd-MM-yy").toUtf8() + ";0");
    case 0x71:
        return answer(QByteArray::number(m_receiptNumber));
    case 0x7C:
        if (data.startsWith('Z')) {
            ++m_zCounter;
            m_dayCents = 0;
            m_groupCents.clear();
        } else if (data.startsWith("J0")) {
            return answer(m_journal.left(200));
        }
        return ack();
    default:
        return ack();
    }
}
