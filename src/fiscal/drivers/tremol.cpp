#include "fiscal/drivers/tremol.h"

#include "core/systemclock.h"
#include "fiscal/drivers/fieldtext.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

#include <limits>

namespace {
constexpr quint8 kStx = 0x02;
constexpr quint8 kAck = 0x06;
constexpr quint8 kEnd = 0x0A;
constexpr quint8 kNak = 0x15;
constexpr quint8 kRetry = 0x0E;
constexpr int kMaxNaks = 5;
constexpr qint64 kRetryMs = 5000;
constexpr qint64 kClockSlackS = 120;

struct StatusEntry
{
    int id;
    const char *name;
};

const StatusEntry kStatusEntries[] = {
    {0, "FM Read only ( ST3.0 or ST3.1 or ST3.2 )"},
    {1, "Power down in opened fiscal receipt"},
    {2, "Printer not ready - overheat"},
    {3, "Date&time not set"},
    {4, "Date&time wrong"},
    {5, "RAM reset"},
    {6, "Date&time - hardware error"},
    {8, "Printer not ready - no paper"},
    {9, "Reports registers Overflow"},
    {10, "24 hours blocking"},
    {11, "Daily report is not zero"},
    {12, "Article report is not zero"},
    {13, "Operator report is not zero"},
    {14, "Duplicate printed"},
    {16, "Opened Non-fiscal Receipt"},
    {17, "Opened Fiscal Receipt"},
    {18, "fiscal receipt type 1"},
    {19, "fiscal receipt type 2"},
    {20, "fiscal receipt type 3"},
    {21, "SD card near full"},
    {22, "SD card full"},
    {24, "No FM module"},
    {25, "FM error"},
    {26, "FM full"},
    {27, "FM near full"},
    {28, "Decimal point (1=fract, 0=whole)"},
    {29, "FM fiscalized"},
    {30, "FM produced"},
    {31, "1ST4"},
    {32, "Printer: automatic cutting"},
    {33, "External display: transparent display"},
    {36, "Drawer: automatic opening"},
    {37, "Customer logo included in the receipt"},
};
constexpr int kDateTimeNotSet = 3;
constexpr int kOpenedFiscalReceipt = 17;

const char *const kFprErrors[] = {
    "",
    "FPR error: Out of paper, printer failure",
    "FPR error: Registers overflow",
    "FPR error: Clock failure or incorrect date&time",
    "FPR error: Opened fiscal receipt",
    "FPR error: Payment residue account",
    "FPR error: Opened non-fiscal receipt",
    "FPR error: Registered payment but receipt is not closed",
    "FPR error: Fiscal memory failure",
    "FPR error: Incorrect password",
    "FPR error: Missing external display",
    "FPR error: 24hours block \u2013 missing Z report",
    "FPR error: Overheated printer thermal head.",
    "FPR error: Interrupt power supply in fiscal receipt (one time until status is read)",
    "FPR error: Overflow EJ",
    "FPR error: Insufficient conditions",
};
const char *const kCmdErrors[] = {
    "",
    "CMD error: Invalid command",
    "CMD error: Illegal command",
    "CMD error: Z daily report is not zero",
    "CMD error: Syntax error",
    "CMD error: Input registers overflow",
    "CMD error: Zero input registers",
    "CMD error: Unavailable transaction for correnction",
    "CMD error: Insufficient amount on hand",
};

// Commands whose data carries a password: their data never reaches the log.
bool carriesPassword(int code)
{
    return code == 0x30 || code == 0x2E || code == 0x3B || code == 0x42 || code == 0x4A;
}

QString f2(double value, int width = 0)
{
    return QString::number(value, 'f', 2).rightJustified(width, '0');
}

bool matches(const QString &value, const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(value).hasMatch();
}
} // namespace

Tremol::Tremol(QObject *parent)
    : FiscalPrinter(parent)
{
    flagBit(0xFF, true);
    setCanChangePrice(false);
    setPrintBarCode(0);
    setTextSize(38);
    setDisplaySize(20);
    setItemSize(32);
    setItemCount(99999);
    setTextSize(48);
    for (const StatusEntry &entry : kStatusEntries)
        defineStatus(entry.id, QString::fromUtf8(entry.name), QVariant());
}

// Settings.

namespace {
// Sets a password setting when it has the expected form; the refusal names the setting only.
bool acceptPassword(const QObject *owner, const char *setting, const QString &value, const QString &pattern)
{
    if (matches(value, pattern))
        return true;
    qCritical().noquote() << owner->objectName() << "Neispravna vrijednost postavke" << setting << ", nije prihvacena";
    return false;
}
} // namespace

void Tremol::setPassword(QString password)
{
    if (!acceptPassword(this, "password", password, "[A-Z0-9]{6}") || m_password == password)
        return;
    m_password = password;
    emit passwordChanged(password);
}

void Tremol::setOperatorPassword(QString password)
{
    if (!acceptPassword(this, "operatorPassword", password, "[0-9]{4}") || m_operatorPassword == password)
        return;
    m_operatorPassword = password;
    emit operatorPasswordChanged(password);
}

void Tremol::setDeleteAllPassword(QString password)
{
    if (!acceptPassword(this, "deleteAllPassword", password, "[A-Za-z0-9]{6}") || m_deleteAllPassword == password)
        return;
    m_deleteAllPassword = password;
    emit deleteAllPasswordChanged(password);
}

void Tremol::setCheckItemPrice(int checkItemPrice)
{
    if (m_checkItemPrice == checkItemPrice)
        return;
    m_checkItemPrice = checkItemPrice;
    emit checkItemPriceChanged(checkItemPrice);
}

void Tremol::setCancelReceiptCode(int code)
{
    if (m_cancelReceiptCode == code)
        return;
    m_cancelReceiptCode = code;
    emit cancelReceiptCodeChanged(code);
}

// Helpers.

QByteArray Tremol::checksum(const QByteArray &bytes)
{
    quint8 cs = 0;
    for (const char b : bytes)
        cs ^= quint8(b);
    QByteArray out;
    out += char(0x30 + (cs >> 4));
    out += char(0x30 + (cs & 0x0F));
    return out;
}

QByteArray Tremol::frame(quint8 nbl, quint8 code, const QByteArray &data)
{
    QByteArray body;
    body += char(quint8(data.size() + 0x23));
    body += char(nbl);
    body += char(code);
    body += data;
    return char(kStx) + body + checksum(body) + char(kEnd);
}

int Tremol::operatorNumber(int userId)
{
    const int number = ((userId % 20) + 20) % 20;
    return number == 0 ? 20 : number;
}

QString Tremol::field(const QString &text)
{
    return fieldText(text);
}

QString Tremol::describe(const FiscalPrinterCommand &command)
{
    FiscalPrinterCommand shown = command;
    if (carriesPassword(command.code))
        shown.data.clear();
    QString text;
    QDebug(&text) << shown;
    return text.trimmed();
}

QString Tremol::passwordOf(int number) const
{
    return m_operatorPasswords.value(number, m_operatorPassword);
}

void Tremol::flagBit(int bit, bool set)
{
    QMutexLocker lock(&mutex);
    if (set)
        pendingInfo |= bit;
    else
        pendingInfo &= ~bit;
}

void Tremol::queue(int code, const QByteArray &data, int timeout, int retry, const QString &name, Place place)
{
    QMutexLocker lock(&mutex);
    command.name = name;
    command.code = code;
    command.data = data.left(kMaxData);
    command.timeout = quint16(timeout);
    command.retry = quint16(retry);
    command.response.clear();
    command.closes = false;
    if (place == Place::End)
        commands.append(command);
    else
        commands.insert(waitingResponse() && !commands.isEmpty() ? 1 : 0, command);
}

// Link.

qint64 Tremol::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void Tremol::writeCommand(char command, QByteArray data, bool increment, int timeout, QString name)
{
    QMutexLocker lock(&mutex);
    const bool byName = name == QLatin1String("manual command");
    if (byName && waitingResponse() && !commands.isEmpty()) {
        // A frame sent now would take the NBL the outstanding command's answer carries.
        qWarning().noquote() << objectName() << "Komanda" << QString::number(quint8(command), 16)
                             << "odbijena, stampac jos nije odgovorio na prethodnu";
        return;
    }
    data.truncate(kMaxData);
    sentCommand.name = name;
    sentCommand.code = quint8(command);
    sentCommand.data = data;
    if (increment) {
        ++m_sequenceNumber;
        if (m_sequenceNumber > 0x7F)
            m_sequenceNumber = 0x21;
    }
    m_frameBuffer = frame(m_sequenceNumber, quint8(command), data);
    qDebug().noquote() << objectName() << "(" << commands.size() << ")" << describe(sentCommand);
    write(m_frameBuffer);
    m_answerDeadline = SystemClock::now().addMSecs(timeout);
    setWaitingResponse(true);
}

void Tremol::writeHexCommand(QString command, QString data)
{
    bool ok = false;
    const int code = command.left(2).toInt(&ok, 16);
    if (!ok) {
        qWarning().noquote() << objectName() << "Neispravan kod komande" << command;
        return;
    }
    {
        QMutexLocker lock(&mutex);
        if (waitingResponse() && !commands.isEmpty()) {
            qWarning().noquote() << objectName() << "Komanda" << command
                                 << "odbijena, stampac jos nije odgovorio na prethodnu";
            return;
        }
    }
    queue(code, data.toUtf8(), 1000, 0, tr("Write HEX command %1 data %2").arg(command, data));
}

void Tremol::rollCall()
{
    QMutexLocker lock(&mutex);
    if (commands.isEmpty()) {
        const int bits = pendingInfo;
        if (bits == 0)
            return;
        lock.unlock();
        if (bits & 0x01)
            test();
        else if (statusValues.value(kDateTimeNotSet).toBool())
            setDateTime();
        else if (bits & 0x80)
            getDateTime();
        else if (bits & 0x04)
            getSerialNumber();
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
    const FiscalPrinterCommand first = commands.first();
    if (waitingResponse()) {
        if (SystemClock::now() < m_answerDeadline)
            return;
        if (++m_resendCount > first.retry) {
            noteLastError(tr("Fiskalni stampac ne odgovara na komandu"));
            lock.unlock();
            cancelAll();
            return;
        }
        qDebug().noquote() << objectName() << "Ponavljam komandu" << describe(first);
        commandSent(first);
        writeCommand(char(first.code), first.data, false, first.timeout, first.name);
        return;
    }
    m_resendCount = 0;
    if (first.code == 0x30) {
        // The operator query answered before it may have taught this operator's password.
        QList<QByteArray> fields = first.data.split(';');
        if (fields.size() > 1) {
            fields[1] = passwordOf(fields.at(0).toInt()).toUtf8();
            commands.first().data = fields.join(';');
        }
    }
    const FiscalPrinterCommand next = commands.first();
    qDebug().noquote() << objectName() << "Saljem komandu" << describe(next);
    commandSent(next);
    writeCommand(char(next.code), next.data, true, next.timeout, next.name);
}

void Tremol::read(const QByteArray &data)
{
    emit received(data);
    for (const char b : data)
        readChar(quint8(b));
}

void Tremol::readChar(unsigned char byte)
{
    if (byte == kNak) {
        qWarning() << "Stampac posalo NAK (pogrešan format komande)";
        if (++m_nakCount > kMaxNaks) {
            setLastError(QStringLiteral("Stampac ne razumije komandu "));
            cancelAll();
        } else {
            m_answerDeadline = SystemClock::now();
        }
        return;
    }
    m_nakCount = 0;
    if (byte == kRetry) {
        qDebug() << "Stampac poslao RETRY - zahtjeva vise vremena za prethodnu komandu";
        m_answerDeadline = SystemClock::now().addMSecs(kRetryMs);
        return;
    }
    if (m_overlong) {
        // The rest of a frame that outgrew every valid length: wait for the next start.
        if (byte != kStx && byte != kAck)
            return;
        m_overlong = false;
    }
    if (m_receiveBuffer.isEmpty()) {
        if (byte == kStx || byte == kAck)
            m_receiveBuffer.append(char(byte));
        return;
    }
    m_receiveBuffer.append(char(byte));
    if (byte == kEnd) {
        const QByteArray complete = m_receiveBuffer;
        m_receiveBuffer.clear();
        processFrame(complete);
    } else if (m_receiveBuffer.size() >= kMaxFrame) {
        qWarning().noquote() << objectName() << "Odbacen paket bez kraja, duzi od" << kMaxFrame << "bajtova";
        m_receiveBuffer.clear();
        m_overlong = true;
    }
}

void Tremol::processFrame(const QByteArray &frame)
{
    const int n = frame.size();
    const quint8 first = quint8(frame.at(0));
    const bool secret = sentCommand.code == 0x6A;
    qDebug().noquote() << objectName() << " odgovor: " << (secret ? QByteArray("...") : frame.toHex(' '));
    if (n < 4) {
        qWarning().noquote() << "Odbacen paket " << frame.toHex(' ') << "nedovoljno znakova";
        return;
    }
    quint8 cs = quint8(((quint8(frame.at(n - 3)) & 0x0F) << 4) | (quint8(frame.at(n - 2)) & 0x0F));
    for (int i = 1; i <= n - 4; ++i)
        cs ^= quint8(frame.at(i));
    if (cs != 0) {
        qDebug() << "CSUM greska, neispravan paket";
        return;
    }
    if (first == kStx) {
        if (n <= 6) {
            qWarning().noquote() << "Odbacen paket " << frame.toHex(' ') << "nedovoljno znakova";
            return;
        }
        const quint8 nbl = quint8(frame.at(2));
        const quint8 code = quint8(frame.at(3));
        const int length = (quint8(frame.at(1)) - 0x23 + 256) % 256;
        const QByteArray data = frame.mid(4, qMin(length, n - 7));
        qDebug().noquote() << objectName() << "odgovor (obradjen): " << ", br. paketa: " << nbl
                           << QString::number(nbl, 16) << ", komanda: " << code << QString::number(code, 16)
                           << ", duzina podataka: " << data.size() << ", Podaci: "
                           << (secret ? QByteArray("...") : data + " " + data.toHex(' '));
        int outstanding = -1;
        {
            QMutexLocker lock(&mutex);
            if (!commands.isEmpty() && waitingResponse())
                outstanding = commands.first().code;
        }
        if (nbl != m_sequenceNumber) {
            qWarning().noquote() << objectName()
                                 << tr("Razlicit redni broj pitanja %1 i odgovora %2").arg(m_sequenceNumber).arg(nbl);
            return;
        }
        if (outstanding >= 0 && code != outstanding) {
            qWarning().noquote() << objectName() << "Odgovor na komandu" << QString::number(code, 16)
                                 << "ne pripada poslatoj komandi" << QString::number(outstanding, 16) << ", odbacen";
            return;
        }
        // A data frame of the command's sequence, or its acknowledgement below, answers the
        // command; a frame of another sequence or command does not.
        receiptAnswered();
        decode(code, data);
        return;
    }
    // Acknowledgement.
    if (quint8(frame.at(1)) != m_sequenceNumber) {
        qWarning().noquote() << objectName() << "Razlicit redni broj pitanja i odgovora ACK";
        return;
    }
    if (n < 7) {
        qWarning().noquote() << "Odbacen paket " << frame.toHex(' ') << "nedovoljno znakova";
        return;
    }
    const quint8 fpr = quint8(frame.at(2));
    const quint8 cmd = quint8(frame.at(3));
    receiptAnswered();
    if (cmd == '0') {
        int code = -1;
        {
            QMutexLocker lock(&mutex);
            if (!commands.isEmpty())
                code = commands.first().code;
        }
        if (code < 0) {
            qWarning().noquote() << objectName() << "Potvrda bez poslate komande, odbacena";
            return;
        }
        setLastError(QString());
        decode(quint8(code), QByteArray());
        return;
    }
    decodeErrorStatus(fpr ^ 0x30, cmd ^ 0x30);
}

void Tremol::finishCommand()
{
    {
        QMutexLocker lock(&mutex);
        if (!commands.isEmpty())
            commands.removeFirst();
        setWaitingResponse(false);
    }
    // The next command need not wait for the work timer's tick.
    emit fastRollCall();
}

// Status and errors.

void Tremol::decodeStatus(QByteArray status)
{
    flagBit(0x01, false);
    if (status.size() < 5) {
        setLastError(QStringLiteral("Ocekivan status 5 znakova, primljeno samo %1").arg(status.size()));
        return;
    }
    {
        QMutexLocker lock(&mutex);
        for (int byte = 0; byte < 5; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                const auto entry = statusValues.find(byte * 8 + bit);
                if (entry != statusValues.end())
                    *entry = bool(quint8(status.at(byte)) & (1 << bit));
            }
        }
    }
    bool leftOpen = false;
    {
        QMutexLocker lock(&mutex);
        leftOpen = currentReceipt && statusValues.value(kOpenedFiscalReceipt).toBool();
    }
    emit statusChanged();
    if (leftOpen) {
        // A receipt left open by an earlier failure would refuse this one's open command.
        qWarning().noquote() << objectName() << "Na stampacu je ostao otvoren racun, ponistavam ga";
        queue(m_cancelReceiptCode, QByteArray(), 1000, 1, tr("Cancel Receipt"), Place::Front);
    }
}

void Tremol::decodeErrorStatus(unsigned char errorFPR, unsigned char errorCMD)
{
    if (errorFPR == 0 && errorCMD == 0)
        return;
    QString text = errorFPR < 16 ? tr(kFprErrors[errorFPR]) : tr("FPR error: ?");
    if (errorCMD != 0)
        text = errorCMD < 9 ? tr(kCmdErrors[errorCMD]) : tr("FPR error: ?");
    FiscalPrinterCommand last;
    {
        QMutexLocker lock(&mutex);
        last = sentCommand;
    }
    setLastError(tr("Command %1 (%2) received %3").arg(last.name, QString::number(last.code, 16), text));
    if (last.code == 0x4B)
        itemProgrammed(last.data.split(';').value(0).toInt(), false);
    if (errorFPR != 1) {
        receiptRefused(lastError());
        cancelAll();
    }
}

// Answers.

void Tremol::decode(unsigned char command, QByteArray data)
{
    QByteArray lastData;
    {
        QMutexLocker lock(&mutex);
        lastData = sentCommand.data;
    }
    switch (command) {
    case 0x20:
        decodeStatus(data);
        break;
    case 0x21:
        setVersion(QString::fromUtf8(data));
        break;
    case 0x38:
        finishCommand();
        completeReceipt(true);
        return;
    case 0x48:
        qInfo() << "Postavljen datum i vrijeme na stampacu";
        break;
    case 0x4B: {
        const int item = lastData.split(';').value(0).toInt();
        if (lastData.endsWith('@'))
            qDebug() << "Azurirana cijena artikla...";
        else
            itemProgrammed(item, true);
        break;
    }
    case 0x60:
        setSerialNumber(QString::fromUtf8(data));
        break;
    case 0x61: {
        setVatNumber(QString::fromUtf8(data.left(13)));
        const QByteArray rest = data.mid(13);
        setFiscalModuleNumber(rest.isEmpty() ? QStringLiteral("?") : QString::fromUtf8(rest));
        break;
    }
    case 0x62:
        decodeTaxRates(data);
        break;
    case 0x64:
        decodePayments(data);
        break;
    case 0x68:
        decodeDateTime(data);
        break;
    case 0x6A:
        decodeUser(data);
        break;
    case 0x6B:
        decodeItem(data);
        return;
    case 0x6D:
        decodeXReportSumByTax(data);
        break;
    case 0x6E:
        decodeZReportInfo(data);
        break;
    case 0x71: {
        bool ok = false;
        const int number = data.trimmed().toInt(&ok);
        if (ok) {
            setLastReceiptId(number + 1);
        } else {
            // Printed, number unknown: neither 0, which invites printing it again, nor -1,
            // the operator's skip.
            qWarning().noquote() << objectName() << "Neispravan broj racuna" << data;
            setLastReceiptId(kFiscalNumberUnknown);
        }
        break;
    }
    case 0x7C:
        if (lastData.startsWith('Z')) {
            ++m_lastZNumber;
            finishCommand();
            fiscalClosure(m_reportedTotal, m_lastZNumber);
            return;
        }
        if (lastData.startsWith("J0"))
            emit receivedKlen(QString::fromUtf8(data) + '\n');
        break;
    default:
        if (!data.isEmpty())
            qWarning().noquote() << "Komanda nije obradjena" << QString::number(command, 16) << data.toHex(' ');
        break;
    }
    finishCommand();
}

void Tremol::decodeDateTime(QByteArray data)
{
    const QList<QByteArray> parts = QString::fromUtf8(data).trimmed().toUtf8().split(' ');
    const QList<QByteArray> date = parts.value(0).split('-');
    const QList<QByteArray> time = parts.value(1).split(':');
    const int day = date.value(0).toInt();
    const int month = date.value(1).toInt();
    int year = date.value(2).toInt();
    // The printer writes the year with two digits.
    if (year < 100)
        year += 2000;
    const QDateTime printer(QDate(year, month, day), QTime(time.value(0).toInt(), time.value(1).toInt()));
    const QDateTime now = SystemClock::now();
    const qint64 difference = printer.isValid() ? printer.secsTo(now) : std::numeric_limits<qint64>::max();
    qDebug().noquote() << "Vrijeme na stampacu je " << printer.toString() << "Razlika je " << difference;
    int bits = 0;
    {
        QMutexLocker lock(&mutex);
        bits = pendingInfo;
    }
    if (difference >= -kClockSlackS && difference <= kClockSlackS)
        flagBit(0x80, false);
    else if (bits & 0x80)
        setDateTime();
}

void Tremol::decodeXReportSumByTax(QByteArray data)
{
    const QList<QByteArray> fields = data.split(';');
    double sum = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const double value = fields.at(i).trimmed().toDouble();
        if (!fields.at(i).isEmpty())
            qDebug().noquote() << "Suma za poresku grupu " << QChar('A' + i) << fields.at(i) << value;
        sum += value;
    }
    qInfo().noquote() << "Ukupno prometa za fiskalni dan " << f2(sum);
    m_reportedTotal = sum;
    emit xReportCompleted(sum);
}

void Tremol::decodeZReportInfo(QByteArray data)
{
    const QList<QByteArray> fields = data.split(';');
    if (fields.size() <= 5)
        return;
    m_lastZNumber = fields.at(2).trimmed().toInt();
    qDebug().noquote() << "Prethodni z izvjestaj " << fields.at(2) << fields.at(4);
}

void Tremol::decodePayments(QByteArray data)
{
    QStringList names;
    for (const QByteArray &name : data.split(';'))
        names << QString::fromUtf8(name).trimmed();
    qDebug() << "Placanja" << names;
    flagBit(0x40, false);
}

void Tremol::decodeTaxRates(QByteArray data)
{
    // Each field stands at its own group; an empty field leaves its group without a rate.
    const QList<QByteArray> fields = data.split(';');
    QMap<int, double> rates;
    for (int i = 0; i < fields.size(); ++i) {
        const QByteArray field = fields.at(i).trimmed();
        if (field.isEmpty())
            continue;
        const double value = field.left(field.size() - 1).toDouble();
        qDebug().noquote() << "Tax id" << i << field << value;
        rates.insert(i, value);
    }
    QMetaObject::invokeMethod(&taxModel, [model = &taxModel, rates] {
        model->clear();
        for (auto it = rates.constBegin(); it != rates.constEnd(); ++it)
            model->insert(it.key(), it.value());
    }, taxModel.thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    flagBit(0x20, false);
}

void Tremol::decodeItem(QByteArray data)
{
    const QStringList fields = QString::fromUtf8(data).split(';');
    FPItem item;
    item.id = quint32(fields.value(0).toInt());
    item.name = (fields.value(1) + fields.value(10)).trimmed();
    item.price = fields.value(2).trimmed().toDouble();
    const QString group = fields.value(3);
    item.tax = group.isEmpty() ? -65 : group.at(0).unicode() > 255 ? -65 : group.at(0).unicode() - 'A';
    {
        QMutexLocker lock(&mutex);
        if (!commands.isEmpty())
            commands.removeFirst();
    }
    itemReceived(item);
    setWaitingResponse(false);
    emit fastRollCall();
}

void Tremol::decodeUser(QByteArray data)
{
    const QList<QByteArray> fields = data.split(';');
    const int number = fields.value(0).trimmed().toInt();
    const QString name = fields.size() > 1 ? QString::fromUtf8(fields.at(1)).trimmed() : QStringLiteral("?");
    const QString pass = fields.size() > 2 ? QString::fromUtf8(fields.at(2)).trimmed() : m_operatorPassword;
    FPUser user;
    bool printing = false;
    {
        QMutexLocker lock(&mutex);
        if (currentReceipt) {
            printing = true;
            user = currentReceipt->user;
        }
    }
    if (!printing) {
        qDebug().noquote() << objectName() << "Operater" << number << name;
        return;
    }
    if (number == operatorNumber(user.id) && name == user.name) {
        m_operatorPasswords.insert(number, pass);
        qDebug().noquote() << objectName() << "Operater" << number << name;
        return;
    }
    qWarning().noquote() << objectName() << "Operater se razlikuje, postavljam novog korisnika...";
    setFPUser(user);
}

void Tremol::decodeFiscalReport(QByteArray)
{
    if (sentCommand.data.startsWith('Z'))
        qDebug() << "Napravljen z izvjestaj";
}

QString Tremol::translate(QString data)
{
    static const QList<QPair<QString, QString>> replacements = {
        {QString::fromUtf8("č"), "c"}, {QString::fromUtf8("ć"), "c"}, {QString::fromUtf8("€"), "EUR"},
        {QString::fromUtf8("Č"), "C"}, {QString::fromUtf8("Ć"), "C"}, {QString::fromUtf8("Đ"), "Dj"},
        {QString::fromUtf8("đ"), "dj"}, {QString::fromUtf8("Ž"), "Z"}, {QString::fromUtf8("ž"), "z"},
        {QString::fromUtf8("Š"), "S"}, {QString::fromUtf8("š"), "s"}, {QString::fromUtf8("ø"), "*"},
        {QString::fromUtf8("и"), "*"},
    };
    for (const auto &r : replacements)
        data.replace(r.first, r.second);
    return data;
}
