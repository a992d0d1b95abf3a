#include "fakefiscalprinterdevice.h"

#include <QTest>
#include <QTimer>

namespace {
const QByteArray kKept(" ,.-_:/;");

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
} // namespace

FakeFiscalPrinterDevice::FakeFiscalPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &FakeFiscalPrinterDevice::take);
}

QByteArray FakeFiscalPrinterDevice::codes() const
{
    QByteArray list;
    for (const Line &line : m_lines)
        list += line.code;
    return list;
}

bool FakeFiscalPrinterDevice::waitForCode(char code, int timeoutMs) const
{
    return QTest::qWaitFor([this, code] { return codes().contains(code); }, timeoutMs);
}

void FakeFiscalPrinterDevice::take(const QByteArray &bytes)
{
    m_bytesIn += bytes.size();
    // The script of the base class is not used: every line is a command.
    takeReceived();
    m_input += bytes;
    for (int end = m_input.indexOf('\n'); end >= 0; end = m_input.indexOf('\n')) {
        const QByteArray line = m_input.left(end);
        m_input.remove(0, end + 1);
        onLine(line);
    }
}

void FakeFiscalPrinterDevice::onLine(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() < 2 || parts.at(1).size() != 1)
        return;
    const char code = parts.at(1).at(0);
    const QByteArray data = line.mid(parts.at(0).size() + 3);
    const QStringList fields = QString::fromUtf8(QByteArray::fromPercentEncoding(data)).split('\t');
    m_lines.append({ code, fields });
    if (m_silentLines > 0) {
        --m_silentLines;
        return;
    }
    const int sequence = parts.at(0).toInt();
    if (m_heldCode != 0 && code == m_heldCode && sequence == m_lastSequence)
        return;
    // A command sent again under the same number was done once: its answer is repeated.
    if (sequence != m_lastSequence || m_lastReply.isEmpty()) {
        bool ok = code != m_refused;
        const QString answer = ok ? perform(code, fields, ok) : QStringLiteral("Komanda odbijena");
        m_lastSequence = sequence;
        m_lastReply = (ok ? " OK " : " ERR ") + answer.toUtf8().toPercentEncoding(kKept) + '\n';
    }
    QByteArray reply = QByteArray::number(m_stale ? sequence - 1 : sequence) + m_lastReply;
    m_stale = false;
    if (m_spoil) {
        m_spoil = false;
        reply = "#?" + reply.mid(reply.size() / 2);
    }
    if (m_heldCode != 0 && code == m_heldCode) {
        m_held << reply;
        return;
    }
    send(reply);
}

void FakeFiscalPrinterDevice::releaseHeld()
{
    m_heldCode = 0;
    const QList<QByteArray> held = m_held;
    m_held.clear();
    for (const QByteArray &reply : held)
        send(reply);
}

void FakeFiscalPrinterDevice::send(const QByteArray &line)
{
    m_bytesOut += line.size();
    if (m_delayMs <= 0) {
        write(line);
        return;
    }
    QTimer::singleShot(m_delayMs, this, [this, line] { write(line); });
}

QString FakeFiscalPrinterDevice::perform(char code, const QStringList &f, bool &ok)
{
    switch (code) {
    case 'O':
        if (receiptOpen) {
            ok = false;
            return QStringLiteral("Racun je vec otvoren");
        }
        receiptOpen = true;
        m_receiptTotal = 0;
        m_receiptText = QStringList { QStringLiteral("RACUN ") + f.value(0) };
        return QString();
    case 'S': {
        const int id = f.value(0).toInt();
        if (!receiptOpen || !items.contains(id)) {
            ok = false;
            return receiptOpen ? QStringLiteral("Artikal nije programiran") : QStringLiteral("Racun nije otvoren");
        }
        const double total = f.value(1).toDouble() * f.value(2).toDouble() - f.value(3).toDouble();
        m_receiptTotal += total;
        m_receiptText << items.value(id).name + ' ' + shortest(total);
        return QString();
    }
    case 'P':
        if (!receiptOpen) {
            ok = false;
            return QStringLiteral("Racun nije otvoren");
        }
        m_receiptText << QStringLiteral("PLACENO ") + f.value(0);
        return QString();
    case 'C':
        if (!receiptOpen) {
            ok = false;
            return QStringLiteral("Racun nije otvoren");
        }
        receiptOpen = false;
        dayTotal += m_receiptTotal;
        cash += m_receiptTotal;
        journal << m_receiptText;
        ++receiptNumber;
        if (m_numberless) {
            m_numberless = false;
            return QStringLiteral("?");
        }
        return QString::number(receiptNumber);
    case 'N':
        receiptOpen = false;
        return QString();
    case 'X':
    case 'x':
        return shortest(dayTotal);
    case 'Z': {
        const QString answer = shortest(dayTotal) + '\t' + QString::number(++zNumber);
        journal << QStringLiteral("Z IZVJESTAJ ") + QString::number(zNumber);
        dayTotal = 0;
        return answer;
    }
    case 'J':
        return journal.join('\t');
    case 'U':
        taxRates.clear();
        for (const QString &rate : f)
            taxRates << rate.toDouble();
        return QString();
    case 'R': {
        QStringList rates;
        for (double rate : qAsConst(taxRates))
            rates << shortest(rate);
        return rates.join('\t');
    }
    case 'V':
        return vatNumber;
    case 'G': {
        const int id = f.value(0).toInt();
        if (!items.contains(id))
            return QString::number(id);
        const Item item = items.value(id);
        return QStringList { QString::number(id), item.name, QString::number(item.tax), shortest(item.price) }.join('\t');
    }
    case 'W':
        items.insert(f.value(0).toInt(), { f.value(1), f.value(2).toInt(), f.value(3).toDouble() });
        return QString();
    case 'D':
        items.clear();
        return QString();
    case 'M':
        cash += f.value(0).toDouble();
        journal << QStringLiteral("POLOG ") + f.value(0);
        return QString();
    case 'H':
        header = f.value(0);
        return QString();
    case 'F':
        footer = f.value(0);
        return QString();
    case 'h':
        return header;
    case 'f':
        return footer;
    default:
        return QString();
    }
}
