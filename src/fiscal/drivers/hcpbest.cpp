// The HCP driver's link: command frames, the register's ACK, WAIT and answer frames in their
// two forms, resending, and handing each answer to its decoder.
#include "fiscal/drivers/hcpbest.h"

#include "core/systemclock.h"
#include "io/command.h"

#include <QThread>
#include <QtEndian>

#include <cstring>

namespace {
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kWait = 0x08;
constexpr char kText = 0x1A;
constexpr quint8 kStatus = 0x7F;
// The register's answer to a cancel with no receipt open: "Nije započet račun".
constexpr int kNoReceipt = 38;
// Stray bytes kept for the log before the next marker.
constexpr int kMaxStray = 256;

const char *const kStatusRows[] = {
    "Poslednja greska", "Baud Rate", "Intenzitet stampe", "Brzina stampe",
    "Duzina futera", "Zvucni signal", "Kasiri", "Reklamna poruka",
};
} // namespace

HCPBest::HCPBest(QObject *parent)
    : FiscalPrinter(parent)
{
    setItemSize(30);
    setDisplaySize(16);
    for (int id = 0; id < int(sizeof kStatusRows / sizeof *kStatusRows); ++id)
        defineStatus(id, QString::fromLatin1(kStatusRows[id]), QVariant());
    errorTexts = codeTable();
}

quint16 HCPBest::sum(const QByteArray &bytes)
{
    quint32 total = 0;
    for (const char b : bytes)
        total += quint8(b);
    return quint16(total & 0xFFFF);
}

QByteArray HCPBest::frame(char code, const QByteArray &data)
{
    QByteArray counted;
    if (code == kText)
        counted += '\0';
    counted += code;
    counted += data;
    QByteArray body;
    body += char(counted.size() & 0xFF);
    body += counted;
    const quint16 total = sum(body);
    return char(code == kText ? 0x03 : 0x02) + body + char(total >> 8) + char(total & 0xFF);
}

QByteArray HCPBest::translateToPrinter(QString text)
{
    return text.toUtf8();
}

// Queueing.

Command *HCPBest::queueCommand(char code, const QByteArray &data, const QString &name, int timeout, int retry)
{
    if (QThread::currentThread() != thread()) {
        // The queue belongs to the printer's thread, and so do the commands in it.
        QMetaObject::invokeMethod(this, [=] { queueCommand(code, data, name, timeout, retry); }, Qt::QueuedConnection);
        return nullptr;
    }
    auto *c = new Command(this);
    c->setName(name);
    c->requestHead = QByteArray(1, code);
    c->requestData = data;
    c->timeout = timeout;
    c->retries = retry;
    QMutexLocker lock(&mutex);
    queue(c);
    return c;
}

void HCPBest::writeManualCommand(char waitAck, QByteArray data, int timeout, int retry)
{
    queueCommand(waitAck, data, QStringLiteral("Rucna komanda ") + QString::number(int(quint8(waitAck))), timeout,
                 retry);
}

// Sending.

qint64 HCPBest::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void HCPBest::writeCommand(Command *c)
{
    if (!c || c->requestHead.isEmpty())
        return;
    const char code = c->requestHead.at(0);
    qDebug().noquote() << objectName() << "Slanje komande " << int(quint8(code)) << c->name()
                       << QString::fromLatin1(c->request().toHex(' '));
    const QByteArray bytes = frame(code, c->requestData);
    c->setState(Command::WaitAck);
    c->sentTime = SystemClock::now();
    if (c == m_closing)
        receiptCloseSent();
    setWaitingResponse(true);
    write(bytes);
}

void HCPBest::rollCall()
{
    QMutexLocker lock(&mutex);
    Command *c = currentCommand;
    if (c && c->state() != Command::Finished) {
        if (c->sentTime.msecsTo(SystemClock::now()) <= c->timeout)
            return;
        qWarning().noquote() << objectName() << "Isteklo vrijeme cekanja komande " << c->timeout
                             << " max retry = " << c->retries;
        if (m_retries++ < c->retries) {
            qDebug().noquote() << objectName() << "Ponavljam komandu, preostalo pokusaja " << m_retries;
            m_lengthSize = 0;
            m_expectedLength = 0;
            m_buffer.clear();
            writeCommand(c);
            return;
        }
        // Said in the printer's error, so the receipt that fails carries it.
        setLastError(QStringLiteral("Prekidam stampu jer nema odgovora na komandu %1 iz %2 pokusaja")
                         .arg(c->name())
                         .arg(m_retries));
        lock.unlock();
        cancelAll();
        return;
    }
    if (c) {
        processResponse();
        // The answer may have cancelled everything, the command with it.
        if (currentCommand == c) {
            currentCommand = nullptr;
            delete c;
        }
        setWaitingResponse(false);
    }
    m_lengthSize = 0;
    m_expectedLength = 0;
    m_buffer.clear();
    if (queueSize() == 0)
        return;
    nextCommand();
    if (!currentCommand) {
        qCritical().noquote() << objectName() << "Greska ucitavanja komande";
        return;
    }
    m_retries = 0;
    writeCommand(currentCommand);
}

// Receiving.

void HCPBest::read(const QByteArray &data)
{
    emit received(data);
    for (const char ch : data)
        readChar(ch);
}

void HCPBest::readChar(char ch)
{
    QMutexLocker lock(&mutex);
    Command *c = currentCommand;
    if (!c) {
        qCritical().noquote() << "Stigao znak bez poslate komande" << int(quint8(ch));
        return;
    }
    switch (c->state()) {
    case Command::WaitAck:
        if (ch == kAck) {
            // The register acknowledges a command it took; its "wait" byte and a NAK do not
            // answer it.
            receiptAnswered();
            c->setState(Command::WaitResponse);
            return;
        }
        qWarning().noquote() << objectName() << "Stigao znak " << (ch == kNak ? QStringLiteral("NAK") : QString::number(quint8(ch)))
                             << ", ocekuje se ack";
        c->setState(Command::Error);
        return;
    case Command::WaitResponse:
        break;
    default:
        return;
    }
    if (m_lengthSize != 0) {
        m_buffer += ch;
        if (m_buffer.size() == m_lengthSize + 1) {
            m_expectedLength = quint8(m_buffer.at(1));
            if (m_lengthSize == 2)
                m_expectedLength |= quint8(m_buffer.at(2)) << 8;
            if (m_expectedLength > kMaxPayload) {
                qCritical().noquote() << objectName() << "Najavljen odgovor od" << m_expectedLength
                                      << "bajtova, najvise je" << kMaxPayload;
                qCritical().noquote() << objectName()
                                      << "Stigao paket sa neispravnom sumom, saljem NAK, fiskalni moze da pokusa opet";
                write(QByteArray(1, kNak));
                m_buffer.clear();
                m_lengthSize = 0;
                m_expectedLength = 0;
            }
        } else if (m_buffer.size() > m_expectedLength + m_lengthSize + 2) {
            frameComplete();
        }
        return;
    }
    if (ch == kWait) {
        qDebug().noquote() << objectName() << "Stampac poslao 'CEKAJ'";
        return;
    }
    if (ch == 0x01 || ch == 0x02) {
        m_lengthSize = ch == 0x01 ? 2 : 1;
        if (!m_buffer.isEmpty()) {
            qCritical().noquote() << objectName() << "Odbaceni znakovi " << QString::fromLatin1(m_buffer.toHex(' '));
            m_buffer.clear();
        }
        m_buffer += ch;
        return;
    }
    if (m_buffer.size() < kMaxStray)
        m_buffer += ch;
}

void HCPBest::frameComplete()
{
    Command *c = currentCommand;
    const int n = m_buffer.size();
    const quint16 expected = quint16(quint8(m_buffer.at(n - 2)) << 8 | quint8(m_buffer.at(n - 1)));
    if (sum(m_buffer.mid(1, n - 3)) != expected) {
        qCritical().noquote() << objectName()
                              << "Stigao paket sa neispravnom sumom, saljem NAK, fiskalni moze da pokusa opet";
        write(QByteArray(1, kNak));
        m_buffer.clear();
        // Back between frames: the repeat is taken from its own marker, in either form.
        m_lengthSize = 0;
        m_expectedLength = 0;
        return;
    }
    c->responseHead += m_buffer.mid(2, qMax(0, qMin(1, n - 4)));
    c->responseData += m_buffer.mid(3, qMax(0, n - 5));
    c->responseTime = SystemClock::now();
    m_buffer.clear();
    receiptAnswered();
    write(QByteArray(1, kAck));
    c->setState(Command::Finished);
    m_lengthSize = 0;
    m_expectedLength = 0;
    emit fastRollCall();
}

// Answers.

void HCPBest::processResponse()
{
    Command *c = currentCommand;
    if (!c)
        return;
    qDebug().noquote() << objectName() << "Obrada odgovora " << QString::fromLatin1(c->response().toHex(' '));
    const quint8 code = c->requestHead.isEmpty() ? 0 : quint8(c->requestHead.at(0));
    if (!c->responseHead.isEmpty() && quint8(c->responseHead.at(0)) == kStatus) {
        statusAnswer(c);
        return;
    }
    if (code == 0x20) {
        decodeTaxRates(c->responseData);
        return;
    }
    qCritical().noquote() << objectName() << "Komanda nema obradjen odgovor" << c->name()
                          << QString::fromLatin1(c->request().toHex(' '));
}

void HCPBest::statusAnswer(const Command *c)
{
    const int status = c->responseData.isEmpty() ? 0 : quint8(c->responseData.at(0));
    if (status == kNoReceipt && c == m_leftCancel) {
        // Nothing was left open: the receipt that follows goes on.
        qInfo().noquote() << objectName() << "Na kasi nije ostao otvoren racun";
        return;
    }
    if (status != 0) {
        receiptRefused(QStringLiteral("HCP greska ") + QString::number(status) + " " + errorTexts.value(status));
        cancelAll();
        return;
    }
    qInfo().noquote() << objectName() << c->name() << " Uspjesno";
    const quint8 code = quint8(c->requestHead.at(0));
    const QByteArray &data = c->requestData;
    if (code == 0x0C && data.size() >= 4) {
        qint32 id = 0;
        memcpy(&id, data.constData(), 4);
        id = qFromLittleEndian(id);
        qint32 cents = 0;
        memcpy(&cents, data.constData() + data.size() - 4, 4);
        m_programmedPrices.insert(id, qFromLittleEndian(cents));
        itemProgrammed(id, true);
    } else if (code == 0x58) {
        fiscalClosure(0, SystemClock::now().toString(QStringLiteral("yyyyMMdd")).toInt());
    } else if (c == m_closing) {
        // The register gives no receipt number: printed, number unknown.
        setLastReceiptId(kFiscalNumberUnknown);
        completeReceipt(true);
    }
}
