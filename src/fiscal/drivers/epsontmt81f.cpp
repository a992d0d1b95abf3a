// The Epson TM-T81F link: frames, the sequence counter, sending with deadlines, retries and
// the printer's busy and report waits, cutting answers out of the byte stream, and matching
// each answer to the command it belongs to.
#include "fiscal/drivers/epsontmt81f.h"

#include "core/money.h"
#include "core/systemclock.h"

#include <QCoreApplication>
#include <QThread>

namespace {
constexpr quint8 kStart1 = 0xAA;
constexpr quint8 kStart2 = 0x55;
constexpr quint8 kReport = 0x33;
constexpr quint8 kBusy = 0x71;
constexpr quint8 kError = 0x6F;
constexpr int kDefaultTimeout = 2000;
constexpr int kBusyWaitMs = 200;
// A printer busy for longer than this with one command is treated as not answering it.
constexpr int kBusyLimitMs = 30000;
constexpr qint64 kLongestPauseS = 5;

QString noAnswerText()
{
    return QCoreApplication::translate("EpsonTMT81F", "Fiskalni stampac ne odgovara na komandu");
}
} // namespace

EpsonTMT81F::EpsonTMT81F(QObject *parent)
    : FiscalPrinter(parent)
{
    setPrintBarCode(0);
    setItemSize(40);
    setTextSize(38);
    setDisplaySize(40);
    setItemCount(78500);
    lineNumber = 3;
    brojac = 1;
    qDebug() << objectName() << "Epson TMT81FSD MNE3.1";
}

bool EpsonTMT81F::elsewhere(std::function<void()> call, bool wait)
{
    QThread *home = thread();
    // With no thread serving the driver there is no one to hand the call to.
    if (QThread::currentThread() == home || !home || !home->isRunning())
        return false;
    // A caller that goes on to wait for the printer to be idle must find its commands queued.
    QMetaObject::invokeMethod(this, std::move(call), wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    return true;
}

void EpsonTMT81F::setIgnoreChecksum(int ignoreChecksum)
{
    if (m_ignoreChecksum == ignoreChecksum)
        return;
    m_ignoreChecksum = ignoreChecksum;
    emit ignoreChecksumChanged(ignoreChecksum);
}

void EpsonTMT81F::setReportTimeout(int reportTimeout)
{
    if (m_reportTimeout == reportTimeout)
        return;
    m_reportTimeout = reportTimeout;
    emit reportTimeoutChanged(reportTimeout);
}

quint8 EpsonTMT81F::checksum(const QByteArray &body)
{
    quint8 sum = 0;
    for (const char b : body)
        sum = quint8(sum + quint8(b));
    return quint8(0 - sum);
}

QByteArray EpsonTMT81F::frame(quint8 seq, quint8 cmd, const QByteArray &data)
{
    QByteArray body;
    body += char(seq);
    body += char(cmd);
    body += char(quint8(data.size()));
    body += data;
    QByteArray out;
    out += char(kStart1);
    out += char(kStart2);
    out += char(0);
    out += body;
    out += char(checksum(body));
    return out;
}

qint64 EpsonTMT81F::scaled(double value, int scale)
{
    return Money::halfUp(value * scale);
}

// Link.

void EpsonTMT81F::brojacSledeci()
{
    brojac = quint8(brojac + 1);
    if (brojac == 0)
        brojac = 1;
}

void EpsonTMT81F::emptyRX()
{
}

qint64 EpsonTMT81F::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void EpsonTMT81F::writeCommand(uchar cmd, QByteArray data)
{
    if (elsewhere([this, cmd, data] { writeCommand(cmd, data); }))
        return;
    if (data.size() > kMaxData) {
        qCritical().noquote() << objectName() << "Komanda" << QString::number(cmd, 16)
                              << "odbijena, predugi podaci:" << data.size() << "bajtova";
        return;
    }
    QMutexLocker lock(&mutex);
    setWaitingResponse(true);
    currentCommand.code = cmd;
    currentCommand.data = data;
    brojacSledeci();
    lastPacket = frame(brojac, cmd, data);
    m_packetSends = 1;
    m_packetEchoes = 0;
    m_busySince = QDateTime();
    qDebug() << objectName() << "Saljem komandu" << currentCommand;
    write(lastPacket);
    sentCodes.prepend(char(cmd));
}

void EpsonTMT81F::rollCall()
{
    QMutexLocker lock(&mutex);
    const QDateTime now = SystemClock::now();
    if (!waitingResponse()) {
        if (commands.isEmpty())
            return;
        currentCommand = commands.first();
        retriesLeft = currentCommand.retry;
        printerBusy = false;
        deadline = now.addMSecs(currentCommand.timeout != 0 ? currentCommand.timeout : kDefaultTimeout);
        reportStarted = quint8(currentCommand.code) == kReport ? now : QDateTime();
        commandSent(currentCommand);
        writeCommand(quint8(currentCommand.code), currentCommand.data);
        qDebug().noquote() << objectName() << "poslat paket " << lastPacket.toHex();
        return;
    }
    if (now.msecsTo(deadline) >= 1)
        return;
    if (lastPacket.size() > 4 && quint8(lastPacket.at(4)) == kReport) {
        // A report prints for as long as it takes, but not without end.
        if (reportStarted.isValid() && reportStarted.msecsTo(now) >= m_reportTimeout) {
            qCritical().noquote() << objectName() << "X/Z izvjestaj bez odgovora" << m_reportTimeout << "ms";
            noteLastError(noAnswerText());
            cancelAll();
            return;
        }
        qWarning() << "Cekam odgovor za X/Z izvjestaj...";
        deadline = now.addMSecs(currentCommand.timeout);
        return;
    }
    const bool busyTooLong = m_busySince.isValid() && m_busySince.msecsTo(now) >= kBusyLimitMs;
    if (printerBusy && !busyTooLong) {
        printerBusy = false;
    } else {
        printerBusy = false;
        qWarning().noquote() << noAnswerText();
        if (retriesLeft <= 0) {
            noteLastError(noAnswerText());
            cancelAll();
            return;
        }
        --retriesLeft;
    }
    qDebug().noquote() << objectName() << "ponavljam paket " << lastPacket.toHex();
    commandSent(currentCommand);
    deadline = now.addMSecs(currentCommand.timeout);
    ++m_packetSends;
    write(lastPacket);
}

void EpsonTMT81F::read(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    if (elsewhere([this, chunk] { read(chunk); }, false))
        return;
    const QDateTime now = SystemClock::now();
    if (!rxBuffer.isEmpty() && lastRxTime.isValid() && lastRxTime.msecsTo(now) / 1000 > kLongestPauseS) {
        qWarning().noquote() << objectName() << "preduga pauza u paketu, odbacujem podatke " << rxBuffer.toHex();
        rxBuffer.clear();
    }
    lastRxTime = now;
    rxBuffer += chunk;
    while (!rxBuffer.isEmpty()) {
        int skip = 0;
        while (skip < rxBuffer.size()) {
            const bool start = quint8(rxBuffer.at(skip)) == kStart1
                && (skip + 1 == rxBuffer.size() || quint8(rxBuffer.at(skip + 1)) == kStart2);
            if (start)
                break;
            ++skip;
        }
        klenBuffer += rxBuffer.left(skip);
        rxBuffer.remove(0, skip);
        if (!klenBuffer.isEmpty()) {
            const int zero = klenBuffer.indexOf('\0');
            emit receivedKlen(QString::fromUtf8(zero < 0 ? klenBuffer : klenBuffer.left(zero)));
            klenBuffer.clear();
        }
        if (rxBuffer.size() < 7)
            return;
        const int length = quint8(rxBuffer.at(5)) + 7;
        if (rxBuffer.size() < length)
            return;
        const QByteArray frame = rxBuffer.left(length);
        rxBuffer.remove(0, length);
        const bool valid = quint8(frame.at(2)) == 0 && checksum(frame.mid(3)) == 0;
        if (valid) {
            crcErrors = 0;
            emit received(frame);
            obradiPaket(frame, false);
            continue;
        }
        ++crcErrors;
        if (m_ignoreChecksum != 0 && crcErrors >= m_ignoreChecksum) {
            qWarning().noquote() << objectName() << crcErrors << "ignorisana CRC greska paketa  " << frame.toHex();
            emit received(frame);
            crcErrors = 0;
            obradiPaket(frame, true);
        } else {
            qWarning().noquote() << objectName() << crcErrors << "CRC greska paketa " << frame.toHex();
        }
    }
}

// Answers.

void EpsonTMT81F::obradiPaket(const QByteArray &frame, bool tolerated)
{
    QMutexLocker lock(&mutex);
    const quint8 seq = quint8(frame.at(3));
    const quint8 cmd = quint8(frame.at(4));
    const QByteArray data = frame.mid(6, frame.size() - 7);
    if (isEcho(frame)) {
        qWarning().noquote() << objectName() << "Loopback " << lastPacket.toHex();
        return;
    }
    const bool awaited = waitingResponse() && lastPacket.size() > 4 && seq == quint8(lastPacket.at(3));
    if (cmd == kBusy) {
        if (!awaited) {
            qWarning().noquote() << objectName() << "zauzet bez komande koja se ceka, ignorisano" << frame.toHex();
            return;
        }
        qDebug() << objectName() << "zauzet...";
        deadline = SystemClock::now().addMSecs(kBusyWaitMs);
        if (!m_busySince.isValid())
            m_busySince = SystemClock::now();
        printerBusy = true;
        return;
    }
    if (frame == lastAnswer) {
        qDebug() << objectName() << "ponovljen odgovor";
        return;
    }
    if (!waitingResponse()) {
        qWarning().noquote() << objectName() << "stigao zakasnjeli odgovor" << frame.toHex();
        return;
    }
    if (!awaited || (cmd != quint8(currentCommand.code) && cmd != kError)) {
        qWarning().noquote() << objectName() << "odgovor ne pripada komandi koja se ceka"
                             << QString::number(quint8(currentCommand.code), 16) << ", ignorisan" << frame.toHex();
        return;
    }
    lastAnswer = frame;
    // The answer to the command awaited; its busy frames, echoes and late answers are none.
    receiptAnswered();
    qDebug().noquote() << " <- " << frame.toHex();
    switch (dispatch(cmd, data, tolerated)) {
    case Ending::Complete: finishCommand(); break;
    case Ending::Cancel: cancel(); break;
    case Ending::Wait: break;
    }
}

// A line that echoes what is sent is no printer: an echo never counts as the answer. Only a
// request whose data is FF FF can get an answer equal to itself (the Z report, summer time on);
// that one is taken for an echo only on a line seen echoing, once for every time it was sent.
bool EpsonTMT81F::isEcho(const QByteArray &frame)
{
    if (frame != lastPacket)
        return false;
    const bool mayBeAnswer = currentCommand.data == QByteArray(2, char(0xFF));
    if (mayBeAnswer && (!m_echoingLine || m_packetEchoes >= m_packetSends))
        return false;
    m_echoingLine = true;
    ++m_packetEchoes;
    return true;
}

void EpsonTMT81F::finishCommand()
{
    QMutexLocker lock(&mutex);
    setWaitingResponse(false);
    if (commands.isEmpty()) {
        qWarning() << objectName() << "stigao zakasnjeli odgovor";
    } else {
        const FiscalPrinterCommand &head = commands.first();
        if (quint8(head.code) == quint8(currentCommand.code) && head.data == currentCommand.data)
            commands.removeFirst();
    }
    if (commands.isEmpty()) {
        qDebug().noquote() << objectName() << "Izvrsena poslednja komanda " << currentCommand
                           << " par: " << sentCodes.toHex();
        sentCodes.clear();
    }
    lock.unlock();
    emit fastRollCall();
}

void EpsonTMT81F::cancel()
{
    cancelAll();
    emit fastRollCall();
}
