// The QUORION driver's link: queueing, sending and resending, the answers (ACK with its
// status block, data payloads closed by EOT, NAK) and the start-up queries.
#include "fiscal/drivers/quorion.h"

#include "core/systemclock.h"
#include "io/protocol/bisync.h"

#include <QCoreApplication>
#include <QThread>

#include <limits>

namespace {
constexpr char kAck = 0x06;
constexpr char kEot = 0x04;
constexpr char kNak = 0x15;
constexpr char kSyn = 0x16;
constexpr qint64 kClockSlackS = 120;

struct StatusEntry
{
    int id;
    const char *name;
};

// The entries shown before the first answer.
const StatusEntry kStatusEntries[] = {
    {1, "Kod greske"},
    {2, "Stanje fiskalnog stampaca"},
    {3, "Status transakcije"},
    {4, "Izvrsena prodaja u tekucoj transakciji"},
    {5, "Stanje subtotal-a"},
    {6, "Rezim programiranja"},
    {7, "ProgNumber"},
    {9, "Central Lock"},
    {10, "Flag za fiskalni status"},
    {11, "Broj racuna"},
    {15, "Nefiskalni rezim"},
    {16, "Tip Modela"},
    {18, "Broj uredjaja"},
    {35, "Datum"},
    {46, "Vrijeme"},
};

// The "|" fields after offset 52, from id 50 on.
const char *const kCounterNames[] = {
    "Credit Counter", "Invoice number", "Last Z Number", "Last CNF (non fisc.)", "Subtotal amount",
    "Number of items", "Taxable 1 Amount (BIG)", "Tax 1 Amount (IVAG)", "Taxable 2 Amount (BIR)",
    "Tax 2 Amount (IVAR)", "BIA", "IVAA", "EXEMPT (no taxable amount)", "Power fail flag",
};
constexpr int kCountersAt = 52;

QString text(const QByteArray &bytes)
{
    QByteArray shown = bytes;
    const int zero = shown.indexOf('\0');
    if (zero >= 0)
        shown.truncate(zero);
    return QString::fromUtf8(shown);
}
} // namespace

const QString QUORION::kLeftover = QStringLiteral("Zaostalo stanje");
const QString QUORION::kClosing = QStringLiteral("Zakljucenje racuna");

QUORION::QUORION(QObject *parent)
    : FiscalPrinter(parent)
{
    flagBit(0xA1, true);
    m_bisync = new Bisync(this);
    m_bisync->setObjectName(QStringLiteral("Bisync"));
    m_bisync->setPath(QStringLiteral("protocol"));
    connect(m_bisync, SIGNAL(received(QByteArray)), this, SLOT(process(QByteArray)));
    connect(m_bisync, SIGNAL(sent(QByteArray)), this, SLOT(write(QByteArray)));
    for (const StatusEntry &entry : kStatusEntries)
        defineStatus(entry.id, QString::fromUtf8(entry.name), QVariant());
    errorTexts = errorTable();
}

void QUORION::setProtocolVersion(int protocolVersion)
{
    if (m_protocolVersion == protocolVersion)
        return;
    m_protocolVersion = protocolVersion;
    emit protocolVersionChanged(protocolVersion);
}

void QUORION::flagBit(int bit, bool set)
{
    QMutexLocker lock(&mutex);
    if (set)
        pendingInfo |= bit;
    else
        pendingInfo &= ~bit;
}

QString QUORION::describe(const FiscalPrinterCommand &command) const
{
    QString shown;
    QDebug(&shown) << command;
    return shown.trimmed();
}

// Queueing.

void QUORION::appendCommand(QByteArray data, unsigned short retry, unsigned short timeout)
{
    queue(data, retry, timeout);
}

void QUORION::queue(const QByteArray &data, unsigned short retry, unsigned short timeout, const QString &role)
{
    if (QThread::currentThread() != thread()) {
        // The command list belongs to the printer's thread.
        QMetaObject::invokeMethod(this, [this, data, retry, timeout, role] { queue(data, retry, timeout, role); },
                                  Qt::QueuedConnection);
        return;
    }
    FiscalPrinterCommand made;
    made.name = role;
    made.code = data.startsWith("RUz") ? 'F' : 'C';
    made.data = data;
    made.retry = retry;
    made.timeout = timeout;
    made.closes = role == kClosing;
    QMutexLocker lock(&mutex);
    command = made;
    commands.append(made);
}

// Sending.

void QUORION::rollCall()
{
    QMutexLocker lock(&mutex);
    if (waitingResponse()) {
        // Also the last command of the list, which has left it, runs into its deadline.
        const QDateTime now = SystemClock::now();
        if (now < m_answerDeadline)
            return;
        if (++m_resendCount > sentCommand.retry) {
            setLastError(tr("Fiskalni stampac ne odgovara na komande"));
            lock.unlock();
            cancelAll();
            return;
        }
        m_answerDeadline = now.addMSecs(sentCommand.timeout);
        qWarning().noquote() << objectName() << "Fiskalni nije odgovorio, pokusaj " << m_resendCount + 1
                             << " za komandu " << describe(sentCommand);
        commandSent(sentCommand);
        m_bisync->write(sentCommand.data);
        return;
    }
    if (commands.isEmpty()) {
        const int bits = pendingInfo;
        lock.unlock();
        if (bits & 0x01)
            testExtended();
        else if (bits & 0x08)
            getVatNumber();
        else if (bits & 0x10)
            getFiscalModuleNumber();
        else if (bits & 0x20)
            getTaxRates();
        else if (bits & 0x40)
            getPaymentTypes();
        else if (bits & 0x02)
            getVersion();
        return;
    }
    sentCommand = commands.takeFirst();
    qDebug().noquote() << objectName() << "->" << describe(sentCommand);
    commandSent(sentCommand);
    m_collectedData.clear();
    m_answerNumber = -1;
    setWaitingResponse(true);
    m_answerDeadline = SystemClock::now().addMSecs(sentCommand.timeout);
    m_resendCount = 0;
    m_bisync->write(sentCommand.data);
}

qint64 QUORION::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void QUORION::read(const QByteArray &data)
{
    m_bisync->read(data);
}

void QUORION::ack()
{
    m_bisync->write(QByteArray(1, kAck));
    qDebug() << " -> [ACK]";
}

// Receiving.

void QUORION::process(const QByteArray &payload)
{
    qDebug().noquote() << objectName() << "<- 0x " + payload.toHex() + "\n" + QString::fromUtf8(payload);
    emit received(payload);
    clearStatusValues();
    emit statusChanged();
    if (payload.isEmpty()) {
        qWarning().noquote() << objectName() << "Prazan odgovor fiskalnog stampaca";
        return;
    }
    const char first = payload.at(0);
    if (!waitingResponse()) {
        // Late: its command ended already (answered, or given up). A data payload is still
        // acknowledged, so the register does not hang on it, but nothing is taken from it.
        qWarning().noquote() << objectName() << "Odgovor bez poslate komande odbacen: 0x" + payload.toHex();
        if (first != kAck && first != kEot && first != kNak && first != kSyn)
            ack();
        return;
    }
    // An acknowledgement, data or the end of the data answer the command; a SYN (the
    // register is busy) or a NAK do not.
    if (first != kSyn && first != kNak)
        receiptAnswered();
    switch (first) {
    case kAck:
        ackAnswer(payload);
        break;
    case kSyn:
        qDebug() << " <- [SYN]";
        break;
    case kEot:
        qDebug() << " <- [EOT]";
        decodeBufferData();
        setWaitingResponse(false);
        // The next command leaves at once, as after an ACK.
        emit fastRollCall();
        break;
    case kNak:
        setLastError(tr(" <- [NAK] - fiskalni nije primio ispravan paket:"));
        cancelAll();
        break;
    default:
        qDebug() << "Append buffer data";
        m_collectedData += payload;
        m_collectedData += '\n';
        ack();
        break;
    }
}

void QUORION::ackAnswer(const QByteArray &payload)
{
    const int code = payload.size() > 1 ? quint8(payload.at(1)) : 0;
    flagBit(0x01, false);
    if (payload.size() > 1)
        decodeStatus(payload);
    emit statusChanged();
    quint64 number = 0;
    const QByteArray numberBytes = payload.mid(11, 4);
    for (const char b : numberBytes)
        number = (number << 8) | quint8(b);
    if (number > quint64(std::numeric_limits<int>::max()))
        number = 0;
    setLastReceiptId(int(number));
    m_answerNumber = numberBytes.size() == 4 && number > 0 ? qint64(number) : -1;

    const QByteArray current = sentCommand.data;
    if (code != 0) {
        setLastError(QStringLiteral("FP Greska: ") + errorTexts.value(code));
        if (current.startsWith("U10000;"))
            itemProgrammed(current.split(';').value(1).toInt(), false);
        else if (current == "CPX")
            qCritical().noquote() << objectName() << "Greska brisanja artikala";
        receiptRefused(lastError());
        cancelAll();
        return;
    }
    succeeded();
    setWaitingResponse(false);
    emit fastRollCall();
}

void QUORION::decodeStatus(const QByteArray &p)
{
    const auto has = [&p](int offset, int length) { return p.size() > offset + length - 1; };
    QMap<int, QVariant> values;
    if (has(1, 1))
        values.insert(1, quint8(p.at(1)));
    if (has(2, 1))
        values.insert(2, QString(QChar::fromLatin1(p.at(2))));
    for (int offset = 3; offset <= 6; ++offset) {
        if (has(offset, 1))
            values.insert(offset, int(qint8(p.at(offset))));
    }
    const struct { int offset; int length; } hexFields[] = {{7, 2}, {9, 1}, {10, 1}, {11, 4}, {15, 1}};
    for (const auto &f : hexFields) {
        if (has(f.offset, f.length))
            values.insert(f.offset, QString::fromLatin1(p.mid(f.offset, f.length).toHex()));
    }
    const struct { int offset; int length; } textFields[] = {{16, 2}, {18, 17}, {35, 11}, {46, 5}};
    for (const auto &f : textFields) {
        if (has(f.offset, f.length))
            values.insert(f.offset, text(p.mid(f.offset, f.length)));
    }
    {
        QMutexLocker lock(&mutex);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (statusNames.contains(it.key()))
                statusValues.insert(it.key(), it.value());
        }
    }
    if (has(18, 17)) {
        setSerialNumber(text(p.mid(18, 17)));
        flagBit(0x04, false);
    }
    if (p.size() > 50)
        checkClock(p);
    if (p.size() <= kCountersAt)
        return;
    const QList<QByteArray> fields = p.mid(kCountersAt).split('|');
    const int count = qMin(fields.size(), int(sizeof kCounterNames / sizeof *kCounterNames));
    for (int i = 0; i < count; ++i) {
        const qint64 value = text(fields.at(i)).trimmed().toLongLong();
        defineStatus(50 + i, QString::fromLatin1(kCounterNames[i]), value);
        if (i == 2) {
            m_lastZNumber = int(value);
            qDebug() << "Last Z number" << value;
        } else if (i == 6) {
            m_reportedTotal = value / 100.0;
        } else if (i >= 7 && i <= 9) {
            m_reportedTotal += value / 100.0;
        }
    }
}

void QUORION::checkClock(const QByteArray &p)
{
    const QString shown = QString::fromLatin1(p.mid(35, 16));
    const QDateTime onRegister = QDateTime::fromString(shown, QStringLiteral("dd.MM.yyyy HH:mm"));
    const qint64 difference = onRegister.isValid() ? onRegister.secsTo(SystemClock::now()) : 0;
    qDebug().noquote() << objectName() << "Vrijeme na stampacu je " << shown << "Razlika je " << difference;
    int bits = 0;
    {
        QMutexLocker lock(&mutex);
        bits = pendingInfo;
    }
    if (qAbs(difference) > kClockSlackS) {
        if (bits & 0x80) {
            flagBit(0x80, false);
            setDateTime();
        }
        return;
    }
    flagBit(0x80, false);
}

// Success of the command in flight.

void QUORION::succeeded()
{
    const QByteArray current = sentCommand.data;
    const QString name = objectName();
    if (current.startsWith("F0")) {
        if (current == "F0;3")
            qDebug().noquote() << name << "Iznos poslednjeg fiskalnog racuna " << QString::number(m_reportedTotal, 'f', 2);
        QString state;
        {
            QMutexLocker lock(&mutex);
            state = statusValues.value(2).toString();
        }
        clearLeftover(state);
    } else if (current.startsWith("U10000;")) {
        itemProgrammed(current.split(';').value(1).toInt(), true);
        m_itemsMerged = false;
        bool programmingDone = false;
        {
            QMutexLocker lock(&mutex);
            programmingDone = itemsToProgram.isEmpty();
        }
        if (programmingDone)
            mergeItems();
    } else if (current == "F3;1;0") {
        ++m_lastZNumber;
        fiscalClosure(m_reportedTotal, m_lastZNumber);
    } else if (current == "F1;2") {
        finishTicket();
    } else if (current.startsWith("F2;2")) {
        finishPayment();
    } else if (current.startsWith("R")) {
        decodeBufferData();
    } else if (current.startsWith("F1;6;2;")) {
        qDebug().noquote() << name << "Izmijenjen tekst na displejy";
    } else if (current.startsWith("F2;8;")) {
        qDebug().noquote() << name << "Prijavljen operater";
    } else if (current.startsWith("F1;7;")) {
        qDebug().noquote() << name << "Odstampan barkod";
    } else if (current.startsWith("U5;")) {
        qDebug().noquote() << name << "Simulirano pritiskanje tastature";
    } else if (current.startsWith("D10000;")) {
        if (!m_collectedData.isEmpty()) {
            decodeBufferData();
        } else {
            FPItem missing;
            missing.id = current.split(';').value(1).toUInt();
            itemReceived(missing);
        }
    } else if (current == "F2;1;0") {
        qDebug().noquote() << name << "Otvroren fiskalni blok";
    } else if (current == "CPX") {
        qInfo().noquote() << name << "Artikli su obrisani";
        FiscalPrinter::deleteAllItems();
    } else if (current == "CPM") {
        qInfo().noquote() << name << "Artikli su spojeni";
        m_itemsMerged = true;
    } else {
        qDebug().noquote() << "Neobradjena komanda " << describe(sentCommand);
    }
}

void QUORION::clearLeftover(const QString &state)
{
    const QString name = objectName();
    if (state == QLatin1String("N")) {
        qWarning().noquote() << name << "zatvaram zaostali nefiskalni blok";
        FiscalPrinter::closeTicket();
        queue("F1;2", 1, 2000, kLeftover);
        prependLastCommand();
    } else if (state == QLatin1String("O")) {
        qWarning().noquote() << name << "storniram zaostali fiskalni racun";
        queue("F2;5;4", 1, 2000, kLeftover);
        prependLastCommand();
    } else if (state == QLatin1String("R")) {
        qDebug().noquote() << name << "Rezim fiskalnog 'R'";
    } else {
        qCritical().noquote() << name << "Nepoznat status racuna" << state;
    }
}

void QUORION::finishTicket()
{
    if (sentCommand.name == kLeftover) {
        // A block left open from before: the receipt being printed has not started yet.
        qDebug().noquote() << objectName() << "Zatvoren zaostali nefiskalni blok";
        return;
    }
    bool fiscalReceipt = false;
    {
        QMutexLocker lock(&mutex);
        fiscalReceipt = currentReceipt && currentReceipt->fiscal;
    }
    if (fiscalReceipt) {
        qDebug().noquote() << objectName() << "Zatvoren nefiskalni blok tokom fiskalnog racuna";
        return;
    }
    completeReceipt(true);
}

void QUORION::finishPayment()
{
    if (sentCommand.name != kClosing) {
        qDebug().noquote() << objectName() << "Ima jos placanja prije zakljucenja racuna";
        return;
    }
    // The receipt is printed; without a number from the register it is marked so, never 0,
    // which would have it printed again.
    if (m_answerNumber < 0)
        setLastReceiptId(kFiscalNumberUnknown);
    completeReceipt(true);
}
