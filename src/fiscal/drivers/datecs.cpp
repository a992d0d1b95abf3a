#include "fiscal/drivers/datecs.h"

#include "core/job.h"
#include "core/systemclock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
constexpr quint8 kPreamble = 0x01;
constexpr quint8 kPostamble = 0x05;
constexpr quint8 kTerminator = 0x03;
constexpr quint8 kNak = 0x15;
constexpr quint8 kSyn = 0x16;
constexpr int kMaxNaks = 5;
// An answer frame without data: preamble, LEN, SEQ, CMD, separator, six status bytes,
// post-amble, four check bytes and terminator.
constexpr int kAnswerOverhead = 17;

struct StatusEntry
{
    int id;
    const char *name;
};

const StatusEntry kStatusEntries[] = {
    {0, "Pogrešna sintaksa podataka"},
    {1, "Pogrešna komanda"},
    {2, "Potrebno je postaviti datum i vrijeme"},
    {3, "Displej nije povezan"},
    {4, "Mehanizam za štampanje je u kvaru"},
    {5, "Opšta greška"},
    {8, "Prekoračenje u podacima"},
    {9, "Komanda nije dozvoljena"},
    {10, "Operativna memorija obrisana"},
    {11, "Baterija za sat prazna"},
    {12, "Greška RAM memorije pri uključenju"},
    {13, "Otvoren poklopac"},
    {16, "Nema papira"},
    {17, "Papir pri kraju"},
    {18, "Nema kontrolnog papira/menorije"},
    {19, "Otvoren fiskalni račun"},
    {20, "Kontrolni papir/memorija pri kraju"},
    {21, "Otvoren nefiskalni račun"},
    {22, "Otvoren nefiskalni račun 90"},
    {24, "Switch 1 - baud rate"},
    {25, "Switch 2 - baud rate"},
    {26, "Switch 3 - baud rate"},
    {27, "Switch 4 - Transparentni displej"},
    {28, "Switch 5 - Displej sa 1251 karakterima"},
    {29, "Switch 6"},
    {30, "Switch 7"},
    {31, "Switch 8 - automatsko rezanje papira"},
    {32, "Greška upisa u fiskalnu memoriju"},
    {33, "Greška čitanja iz fiskalne memorije"},
    {34, "Nedostaje modul fiskalne memorije"},
    {35, "Fiskalna memorija pri kraju"},
    {36, "Fiskalna memorija popunjena"},
    {37, "Opšta greška fiskalne memorije"},
    {40, "Fiskalna memorija READ ONLY"},
    {41, "Fiskalna memorija je formatirana"},
    {42, "Zapis u fiskalnoj memoriji pogrešan"},
    {43, "Štampač je u fiskalnom modu"},
    {44, "Zadate su poreske stope"},
    {45, "Dodijeljen broj fiskalne memorije"},
    {46, "Dodijeljen poreski broj "},
};

// The printer's single-byte forms of the Latin letters of the local alphabets (Windows-1250).
const QHash<QChar, quint8> &toPrinter()
{
    static const QHash<QChar, quint8> map = {
        {QChar(0x010D), 0xE8}, {QChar(0x0107), 0xE6}, {QChar(0x20AC), 0x80}, {QChar(0x010C), 0xC8},
        {QChar(0x0106), 0xC6}, {QChar(0x0110), 0xD0}, {QChar(0x0111), 0xF0}, {QChar(0x017D), 0x8E},
        {QChar(0x017E), 0x9E}, {QChar(0x0160), 0x8A}, {QChar(0x0161), 0x9A},
    };
    return map;
}

// Bytes that, on the printer's side, separate the fields of a command.
bool isSeparator(QChar c)
{
    return c == ',' || c == ';' || c == '#' || c == '*' || c == '\t';
}
} // namespace

Datecs::Datecs(QObject *parent)
    : FiscalPrinter(parent)
    , m_answerDeadline(SystemClock::now())
{
    for (const StatusEntry &entry : kStatusEntries)
        defineStatus(entry.id, QString::fromUtf8(entry.name), QVariant());
}

// Settings.

void Datecs::setCountry(QString country)
{
    if (m_country == country)
        return;
    m_country = country;
    emit countryChanged(country);
}

void Datecs::setPassword(QString password)
{
    bool digits = password.size() == passwordDigits();
    for (const QChar c : password)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (!digits) {
        qCritical().noquote() << objectName() << QString("Lozinka operatera mora imati %1 cifara, nije prihvacena")
                                                     .arg(passwordDigits());
        return;
    }
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged(password);
}

void Datecs::setMaxResends(int maxResends)
{
    if (m_maxResends == maxResends)
        return;
    m_maxResends = maxResends;
    emit maxResendsChanged(maxResends);
}

QString Datecs::field(const QString &text, bool last)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        out += (!last && isSeparator(c)) ? QChar(' ') : c;
    }
    return out;
}

QByteArray Datecs::checksum(const QByteArray &bytes)
{
    quint16 sum = 0;
    for (const char b : bytes)
        sum = quint16(sum + quint8(b));
    QByteArray out(4, '0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(0x30 + ((sum >> (12 - 4 * i)) & 0x0F));
    return out;
}

QString Datecs::describe(const FiscalPrinterCommand &command)
{
    FiscalPrinterCommand shown = command;
    if (command.code == '0' || command.code == 'f')
        shown.data.clear();
    QString text;
    QDebug(&text) << shown;
    return text;
}

// Port side.

qint64 Datecs::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

void Datecs::read(const QByteArray &data)
{
    for (const char b : data)
        readChar(quint8(b));
    emit received(data);
}

quint8 Datecs::nextSequence(quint8 sequence)
{
    return sequence >= 0x7E ? 0x20 : quint8(sequence + 1);
}

void Datecs::writeCommand(char code, const QByteArray &data, bool resend)
{
    const int end = data.indexOf('\0');
    QByteArray payload = translateToPrinter(QString::fromUtf8(end < 0 ? data : data.left(end)));
    if (payload.size() > kMaxData) {
        qWarning() << objectName() << "Podaci komande predugi, skraceni na" << kMaxData << "bajtova";
        payload.truncate(kMaxData);
    }
    QMutexLocker lock(&mutex);
    // The printer answers a frame of the sequence it answered last with that answer again,
    // without carrying the frame out. A command given up unanswered (by the roll call, a
    // receipt abandoned, an exchange timed out) may have reached it with its answer lost or
    // late, so the next new command takes the next sequence, never the last one answered:
    // otherwise it would not be carried out, and the late answer would be taken for its own.
    if (!resend && m_sentUnanswered) {
        m_sequence = nextSequence(m_sequence);
        if (m_sequence == m_lastAnswerSequence)
            m_sequence = nextSequence(m_sequence);
    }
    m_sentUnanswered = true;
    sentCommand.code = code;
    sentCommand.data = payload;
    QByteArray frame;
    frame += char(payload.size() + 0x24);
    frame += char(m_sequence);
    frame += code;
    frame += payload;
    frame += char(kPostamble);
    frame = char(kPreamble) + frame + checksum(frame) + char(kTerminator);
    qDebug().noquote() << "(" << commands.size() << ")" << describe(sentCommand);
    write(frame);
    m_answerDeadline = SystemClock::now().addMSecs(kAnswerMs);
    setWaitingResponse(true);
}

void Datecs::rollCall()
{
    QMutexLocker lock(&mutex);
    if (commands.isEmpty()) {
        m_sends = 0;
        return;
    }
    if (m_pendingCommand)
        return;
    bool resend = false;
    if (waitingResponse() && SystemClock::now() >= m_answerDeadline) {
        resend = true;
        noteLastError(QStringLiteral("Fiskalni stampac ne odgovara na komandu"));
        setWaitingResponse(false);
        commandUnanswered();
        if (m_sends >= m_maxResends) {
            // A printer that never answers must not hold the queue, and a receipt, for ever.
            qWarning().noquote() << objectName() << "Komanda poslata" << m_sends << "puta bez odgovora, odustajem";
            m_sends = 0;
            cancelAll();
            return;
        }
    }
    if (waitingResponse())
        return;
    const FiscalPrinterCommand first = commands.first();
    qDebug().noquote() << objectName() << "Saljem komandu" << describe(first);
    ++m_sends;
    commandSent(first);
    // Sent again only while it is still the command at the head of the queue.
    writeCommand(char(first.code), first.data, resend && first.code == sentCommand.code);
}

void Datecs::readChar(quint8 ch)
{
    if (ch == kNak) {
        qWarning() << "Stampac posalo NAK - nije razumio komandu";
        if (++m_nakCount > kMaxNaks) {
            setLastError(QStringLiteral("Stampac ne razumije komandu "));
            cancelAll();
        } else {
            m_answerDeadline = SystemClock::now();
        }
        return;
    }
    m_nakCount = 0;
    if (ch == kSyn) {
        if (m_responseTimer)
            m_responseTimer->start();
        qDebug() << "Stampac poslao SYN - zahtjeva vise vremena za odgovor";
        m_answerDeadline = SystemClock::now().addMSecs(kSynMs);
        return;
    }
    if (m_primam) {
        if (m_buffer.size() >= kBufferSize) {
            qWarning() << objectName() << "Paket bez kraja odbacen, cekam pocetak sledeceg";
            m_buffer.clear();
            m_primam = false;
        } else {
            m_buffer.append(char(ch));
            if (ch == kTerminator)
                checkFrame();
            return;
        }
    }
    if (ch == kPreamble) {
        m_buffer = QByteArray(1, char(kPreamble));
        m_primam = true;
    }
}

void Datecs::checkFrame()
{
    const QByteArray frame = m_buffer;
    m_buffer.clear();
    m_primam = false;
    const int b = frame.size();
    if (b < kAnswerOverhead || b > kMaxAnswer || quint8(frame.at(1)) - 0x2B + kAnswerOverhead != b) {
        qWarning() << objectName() << "Neispravna duzina paketa, odbacen" << frame.toHex();
        return;
    }
    if (checksum(frame.mid(1, b - 6)) != frame.mid(b - 5, 4)) {
        qWarning() << "CSUM greska paketa";
        return;
    }
    setStatus(frame.mid(b - 12, 6));
    const quint8 seq = quint8(frame.at(2));
    const quint8 code = quint8(frame.at(3));
    const QByteArray data = frame.mid(4, b - kAnswerOverhead);
    m_lastAnswerSequence = seq;
    if (seq != m_sequence) {
        qWarning().noquote() << "FP poslao odgovor br. " << seq << " na komandu br. " << m_sequence;
        return;
    }
    FiscalPrinterCommand sent;
    {
        QMutexLocker lock(&mutex);
        sent = sentCommand;
    }
    if (code != quint8(sent.code)) {
        // The printer answers a frame of the sequence it answered last with that answer again,
        // without carrying the frame out. The program's first command after a stop may take
        // the sequence of the last one the printer answered before it: the answer then names
        // that other command. Not this command's answer: it goes again under the next sequence
        // (under the same one, it would only be answered the same way).
        qWarning().noquote() << "Na pitanje " << describe(sent) << "stigao odgovor za drugo pitanje" << code << data;
        if (m_pendingCommand) {
            // Bounded by the exchange's own time-out.
            writeCommand(char(m_pendingCommand->code), m_pendingCommand->data, false);
        } else {
            setWaitingResponse(false);
            if (m_sends >= m_maxResends) {
                qWarning().noquote() << objectName() << "Komanda poslata" << m_sends << "puta bez odgovora, odustajem";
                m_sends = 0;
                cancelAll();
            } else {
                emit fastRollCall();
            }
        }
        return;
    }
    m_sequence = nextSequence(m_sequence);
    m_sentUnanswered = false;
    m_sends = 0;
    // A whole frame of the command's sequence: the printer has the command. A NAK, a SYN
    // (more time wanted) or a frame of another sequence is no answer.
    receiptAnswered();
    if (m_pendingCommand) {
        m_pendingCommand->response = data;
        m_pendingCommand = nullptr;
        emit responseReceived();
        setWaitingResponse(false);
    } else {
        readResponse(code, data);
    }
    if (m_wake) {
        m_wake = false;
        emit fastRollCall();
    }
}

void Datecs::getResponse(FiscalPrinterCommand *command)
{
    // The receive path runs in the printer's thread and takes no lock: a caller elsewhere
    // has the exchange run there and waits for it in a local event loop, which keeps its
    // own thread's events (the port's, when it lives there) flowing. The exchange ends by
    // its answer or its own time-out.
    if (QThread::currentThread() != thread()) {
        runInPrinterThread([this, command] { getResponse(command); });
        return;
    }
    if (waitingResponse()) {
        auto *job = new Job(command->name);
        job->setTotal(1);
        job->setErrorCount(1);
        job->setLastError(QString::fromUtf8("Komanda nije izvršena, čeka se odgovor od prethodne komande"));
        job->finish();
        job->release();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [this, &loop] {
        setWaitingResponse(false);
        setLastError(QString::fromUtf8("Isteklo vrijeme predviđeno za komandu "));
        loop.quit();
    });
    connect(this, &Datecs::responseReceived, &loop, &QEventLoop::quit);
    m_responseTimer = &timer;
    m_pendingCommand = command;
    writeCommand(char(command->code), command->data, false);
    if (command->timeout == 0)
        command->timeout = 1000;
    timer.start(command->timeout);
    if (m_pendingCommand)
        loop.exec();
    m_pendingCommand = nullptr;
    m_responseTimer = nullptr;
}

void Datecs::simulateResponse(int code, const QString &data, const QString &status)
{
    testStatus(status.toLatin1());
    readResponse(uchar(code), data.toUtf8());
    if (m_wake) {
        m_wake = false;
        emit fastRollCall();
    }
}

void Datecs::testStatus(const QByteArray &hex)
{
    setStatus(QByteArray::fromHex(hex));
}

void Datecs::runInPrinterThread(const std::function<void()> &work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    auto finished = std::make_shared<QAtomicInt>(0);
    QMetaObject::invokeMethod(this, [work, finished] {
        work();
        finished->storeRelease(1);
    }, Qt::QueuedConnection);
    QEventLoop wait;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &wait, [&] {
        if (finished->loadAcquire())
            wait.quit();
    });
    poll.start(1);
    wait.exec();
}

void Datecs::getSerialNumber()
{
    // Asked in the printer's thread, where whether a command is in flight is known: seen from
    // another thread the line looked free just as that thread sent a receipt's first command,
    // and the question then failed its job, an error in the cashier's window.
    if (QThread::currentThread() != thread()) {
        runInPrinterThread([this] { getSerialNumber(); });
        return;
    }
    // Asked between commands only: one in flight would fail the question with a job error.
    if (waitingResponse()) {
        qWarning() << objectName() << "Serijski broj stampaca nije procitan, stampac ceka odgovor";
        return;
    }
    FiscalPrinterCommand diagnostic;
    diagnostic.code = 'Z';
    diagnostic.name = QStringLiteral("Dijagnosticka informacija");
    getResponse(&diagnostic);
    // "firmware date time,checksum,switches,serial,fiscal memory"
    const QList<QByteArray> fields = diagnostic.response.split(',');
    const QString serial = QString::fromLatin1(fields.value(3).trimmed());
    if (!serial.isEmpty())
        setSerialNumber(serial);
    else
        qWarning() << objectName() << "Serijski broj stampaca nije procitan";
}

void Datecs::getPIB()
{
    command.code = 'c';
    command.data.clear();
    command.response.clear();
    getResponse(&command);
    qInfo() << "Dobijen pib" << command.response;
}

// Status.

void Datecs::setStatus(const QByteArray &status)
{
    {
        QMutexLocker lock(&mutex);
        for (int index = 0; index < qMin(6, status.size()); ++index) {
            for (int bit = 0; bit < 8; ++bit) {
                const auto entry = statusValues.find(8 * index + bit);
                if (entry != statusValues.end())
                    *entry = bool(quint8(status.at(index)) & (1 << bit));
            }
        }
    }
    emit statusChanged();
    qDebug() << "<< status" << status.toHex(' ');
}

bool Datecs::statusBit(int id) const
{
    QMutexLocker lock(&mutex);
    return statusValues.value(id).toBool();
}

// Text.

QByteArray Datecs::translateToPrinter(QString text)
{
    QByteArray out;
    out.reserve(text.size());
    const QHash<QChar, quint8> &map = toPrinter();
    // The rest goes in UTF-8 run by run: a character beyond the first plane is two halves
    // that only together make its bytes.
    int run = 0;
    for (int i = 0; i < text.size(); ++i) {
        const auto found = map.constFind(text.at(i));
        if (found == map.constEnd())
            continue;
        out += text.midRef(run, i - run).toUtf8();
        out += char(*found);
        run = i + 1;
    }
    out += text.midRef(run).toUtf8();
    return out;
}

QString Datecs::translateFromPrinter(QByteArray data)
{
    const int end = data.indexOf('\0');
    if (end >= 0)
        data.truncate(end);
    static const QHash<quint8, QChar> back = [] {
        QHash<quint8, QChar> map;
        for (auto it = toPrinter().constBegin(); it != toPrinter().constEnd(); ++it)
            map.insert(it.value(), it.key());
        return map;
    }();
    QString out;
    QByteArray run;
    for (const char b : data) {
        const auto found = back.constFind(quint8(b));
        if (found == back.constEnd()) {
            run += b;
            continue;
        }
        out += QString::fromUtf8(run);
        run.clear();
        out += *found;
    }
    return out + QString::fromUtf8(run);
}

void Datecs::getHeaderFooter()
{
    qWarning() << objectName() << "FUnkcija nije implementirana";
}

void Datecs::getHeader() { getHeaderFooter(); }
void Datecs::getFooter() { getHeaderFooter(); }
void Datecs::subtotal() {}
void Datecs::sendCustomer(FPCustomer) {}

