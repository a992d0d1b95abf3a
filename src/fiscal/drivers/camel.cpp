/*
 * Sends queued printer commands one at a time and assembles the answers byte by byte. Prozivka
 * sends the command at the read index once no answer is awaited and the port is ready; PrimiZnak
 * collects the reply, and ObradiPaket interprets it by the first byte of the last frame sent. The
 * read index moves forward only while an answer is decoded, so a command met by NAK or by a
 * corrupt frame goes out again at a later poll. PonistiRacun ends a batch, both when the queue has
 * run empty and when something failed.
 */
#include "fiscal/drivers/camel.h"

#include "core/systemclock.h"
#include "io/crccalc.h"

#include <QDebug>

namespace {
constexpr unsigned char STX = 0x02;
constexpr unsigned char ETX = 0x03;
constexpr unsigned char EOT = 0x04;
constexpr unsigned char ENQ = 0x05;
constexpr unsigned char ACK = 0x06;
constexpr unsigned char DC1 = 0x11;
constexpr unsigned char NAK = 0x15;
constexpr unsigned char ETB = 0x17;

constexpr int kMaxNaks = 5;
constexpr qint64 kAnswerTimeoutMs = 5000;
// A reception this long after the last answer cannot belong to a frame still open.
constexpr qint64 kStaleReceiverMs = 500 * 1000;
const QByteArray kPrinterId = QByteArrayLiteral("01");

// An unset time counts as earlier than any set one.
bool earlier(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid())
        return b.isValid();
    return b.isValid() && a < b;
}

int previous(int index)
{
    // Adding kQueueSize - 1 instead of subtracting 1 keeps the operand of % from going negative:
    // index 0 gives 127.
    return (index + Camel::kQueueSize - 1) % Camel::kQueueSize;
}

int next(int index)
{
    return (index + 1) % Camel::kQueueSize;
}
} // namespace

Camel::Camel(QObject *parent)
    : QObject(parent)
{
    // The query is queued and the batch opened at once, so the first poll with a ready port asks
    // whether the printer is open. A poll before setPort finds no port and drops the query with
    // the batch.
    askStatus2();
    PotvrdiRacun();
}

void Camel::setPort(CPort *port)
{
    if (m_port)
        disconnect(m_port, &CPort::StigaoPaket, this, &Camel::PrimiPaket);
    m_port = port;
    if (port)
        connect(port, &CPort::StigaoPaket, this, &Camel::PrimiPaket);
}

bool Camel::setPassword(const QString &password)
{
    // Comparing with '0' to '9' shuts out other Unicode digits, so toLatin1 loses nothing. A
    // refused password leaves the earlier one in place.
    bool digits = password.size() == 5;
    for (const QChar c : password)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) {
        qCritical() << "Lozinka stampaca mora imati 5 cifara";
        return false;
    }
    m_password = password.toLatin1();
    return true;
}

// ---- the queue -------------------------------------------------------------------------

bool Camel::DodajKomandu(const QByteArray &command)
{
    // One slot stays empty because equal indices mean an empty ring: with read at 0 and write at
    // 127, next gives 0 and the command is refused.
    if (next(m_writeIndex) == m_readIndex) {
        qCritical() << "Red komandi stampaca je pun, komanda odbacena" << command;
        return false;
    }
    m_queue[m_writeIndex] = command;
    m_writeIndex = next(m_writeIndex);
    return true;
}

void Camel::IdiNaSledecuKomandu()
{
    if (m_readIndex == m_writeIndex)
        return;
    m_readIndex = next(m_readIndex);
    m_nakCount = 0;
}

void Camel::PotvrdiRacun()
{
    emit StampacZauzet(true);
    m_busy = true;
    m_nakCount = 0;
}

void Camel::PonistiRacun()
{
    m_busy = false;
    // Drops whatever still waits by making the ring empty; a later DodajKomandu writes from this
    // slot on.
    m_writeIndex = m_readIndex;
    m_nakCount = 0;
    emit StampacZauzet(false);
    // An acknowledged payment has already set the number to 0 in answerToFrame, so at the normal
    // end of a paid receipt this carries 0 and does not contradict the earlier success signal.
    emit StampaRacuna(m_receiptNumber, false);
    m_receiptNumber = 0;
}

void Camel::askStatus1() { DodajKomandu(QByteArray(1, char(ENQ))); }
void Camel::askStatus2() { DodajKomandu(QByteArray(1, char(DC1))); }
void Camel::askInfo1() { DodajKomandu(QByteArrayLiteral("S1")); }
void Camel::askInfo2() { DodajKomandu(QByteArrayLiteral("S2")); }
void Camel::askInfo3() { DodajKomandu(QByteArrayLiteral("S3")); }
// A hex escape takes in every hex digit that follows it; X, Z and P are not hex digits, so E0h
// stays one byte in these three commands.
void Camel::askX() { DodajKomandu(QByteArrayLiteral("I\xE0X")); }
void Camel::askZ() { DodajKomandu(QByteArrayLiteral("I\xE0Z")); }
void Camel::askArtikli() { DodajKomandu(QByteArrayLiteral("I\xE0P")); }
void Camel::ZatvoriStampac() { DodajKomandu(QByteArrayLiteral("zz")); }
void Camel::OdjaviKasira() { DodajKomandu(QByteArrayLiteral("6")); }
void Camel::PonistiGreske() { DodajKomandu(QByteArrayLiteral("e")); }
// answerToFrame recognises a payment by this leading "1", so no other queued command may begin
// with it.
void Camel::PotvrdiPlacanje(char c) { DodajKomandu(QByteArrayLiteral("1") + c); }

// The printer always gets ID 01 and the configured password, whatever the caller passes;
// the password never goes to the log.
void Camel::OtvoriStampac(int id, const QString &pass)
{
    Q_UNUSED(pass)
    qCritical().nospace() << "Ne korisnti se parametar ids, pass " << id;
    DodajKomandu("o" + kPrinterId + m_password);
}

void Camel::PrijaviKasira(const QString &pass)
{
    Q_UNUSED(pass)
    qCritical() << "Ne korisnti se parametar pass";
    DodajKomandu("5" + m_password);
}

void Camel::DodajArtikal(unsigned long id, float kolicina)
{
    qCritical().nospace() << "Ne korisnti se parametar id, kolicina " << id << " " << kolicina;
    DodajKomandu(QByteArrayLiteral("*0000100000001"));
}

// ---- sending ---------------------------------------------------------------------------

void Camel::PosaljiKomandu(const QByteArray &command)
{
    m_lastSent = SystemClock::now();
    m_sentSinceAnswer = true;
    // Control bytes, and every byte with the top bit set (a signed char below 20h), go out
    // bare.
    const signed char first = command.isEmpty() ? 0 : static_cast<signed char>(command.at(0));
    if (first < 0x20) {
        m_lastFrame = command;
    } else {
        // The check covers the command and ETX but not STX: "S1" goes out as 02 53 31 03 and then
        // a check byte computed over 53 31 03.
        m_lastFrame = QByteArray(1, char(STX)) + command + char(ETX);
        m_lastFrame.append(char(CRCCalc::CXOR8(m_lastFrame.mid(1))));
    }
    if (m_port)
        m_port->PosaljiPaket(&m_lastFrame);
    emit PoslatPaket(m_lastFrame);
}

// ---- receiving -------------------------------------------------------------------------

void Camel::markAnswer()
{
    m_lastAnswer = SystemClock::now();
    m_sentSinceAnswer = false;
}

// A send in the same millisecond as the answer before it (the ACK after a refused command
// goes out while that answer is decoded) still awaits its own answer.
bool Camel::answerAwaited() const
{
    // Before the first send both times are unset and the flag is false, so nothing is awaited and
    // polling can start.
    return earlier(m_lastAnswer, m_lastSent) || (m_sentSinceAnswer && m_lastAnswer == m_lastSent);
}

void Camel::resetReceiver()
{
    // Clears only the count and the flags. ObradiPaket relies on the buffer keeping its bytes,
    // since it copies the answer text after this call.
    m_rxCount = 0;
    m_inPacket = false;
    m_etxSeen = false;
}

void Camel::PrimiPaket(const QByteArray &bytes)
{
    for (const char byte : bytes)
        PrimiZnak(static_cast<unsigned char>(byte));
}

void Camel::PrimiZnak(unsigned char c)
{
    if (m_port) {
        const QDateTime received = m_port->lastReceived();
        // The first byte ever received also takes this branch, which gives later bytes an answer
        // time to be measured against.
        if (!m_lastAnswer.isValid()
            || (received.isValid() && m_lastAnswer.msecsTo(received) > kStaleReceiverMs)) {
            resetReceiver();
            markAnswer();
        }
    }
    // Outside a frame the count is 0, so each byte overwrites slot 0 and a lone control byte is
    // found there. Inside a frame the count stops at 255, the last valid index.
    m_rxBuffer[m_rxCount] = c;
    bool overflow = false;
    if (m_inPacket) {
        if (m_rxCount + 1 > kRxSize - 1) {
            // The byte is taken on its own: a control byte here is an answer by itself, not
            // the dropped frame.
            resetReceiver();
            m_rxBuffer[0] = c;
            overflow = true;
        } else {
            ++m_rxCount;
        }
    }
    if (m_etxSeen && !overflow) {
        markAnswer();
        // The byte just stored is the check byte. For 02 41 03 and a check byte the count is 4, so
        // the check runs over the 2 bytes 41 03, and the same length 2 goes to ObradiPaket: the
        // text together with its closing ETX or ETB.
        const unsigned char check = CRCCalc::CXOR8(m_rxBuffer + 1, m_rxCount - 2);
        if (m_rxBuffer[m_rxCount - 1] == check) {
            ObradiPaket(m_rxBuffer, m_rxCount - 2);
        } else {
            // The frame still counted as an answer above, but the queue has not advanced, so the
            // next poll can send the same command again.
            qCritical() << "LRC greska FP paketa";
            resetReceiver();
        }
        return;
    }
    switch (c) {
    case STX:
        // An STX inside an open frame starts the frame over: slot 0 already holds the earlier STX
        // and the count returns to 1.
        m_inPacket = true;
        m_rxCount = 1;
        break;
    case ETX:
    case ETB:
        // Outside a frame there is nothing for a check byte to close; taking one there
        // would check bytes before the start of the buffer.
        m_etxSeen = m_inPacket;
        break;
    case EOT:
    case ENQ:
    case ACK:
    case NAK:
        ObradiPaket(m_rxBuffer, 0);
        break;
    default:
        break;
    }
}

// ---- decoding --------------------------------------------------------------------------

void Camel::ObradiPaket(const unsigned char *data, int length)
{
    markAnswer();
    m_answerText.clear();
    // Goes straight to the port, not through PosaljiKomandu, so m_lastFrame still names the
    // command being answered and no new answer is awaited.
    if (data[0] == STX && m_port)
        m_port->PosaljiZnak(char(ACK));

    // -1 stands for nothing sent yet; it matches no case, so an unasked answer ends in the default
    // branch and cancels the batch.
    const int sent = m_lastFrame.isEmpty() ? -1 : static_cast<unsigned char>(m_lastFrame.at(0));
    switch (sent) {
    case STX:
        answerToFrame(data[0]);
        break;
    case ENQ:
    case ACK:
        m_answerText = "SS";
        decodeStatus(data[1], data[2]);
        // An ACK is sent as a command only after the printer refused one, so this status explains
        // the refusal and the batch ends. The advance below then finds an empty queue and does
        // nothing.
        if (sent == ACK)
            PonistiRacun();
        if (!m_errOpstaGreska)
            IdiNaSledecuKomandu();
        break;
    case DC1:
        m_answerText = "S0";
        decodeStatus2(data[1]);
        // A closed printer leaves the query in the queue, where reopenPrinter puts the opening
        // commands in front of it.
        if (m_fpOtvoren)
            IdiNaSledecuKomandu();
        else
            reopenPrinter();
        break;
    default:
        qCritical().nospace().noquote() << "Nije obradjena komanda na stampacu" << m_lastFrame;
        PonistiRacun();
        break;
    }
    resetReceiver();
    m_answerText.append(reinterpret_cast<const char *>(data + 1), length);
    emit StigaoPaket(m_answerText);
}

void Camel::answerToFrame(unsigned char first)
{
    switch (first) {
    case ACK:
        // Index 0 is STX, so index 1 is the first byte of the command. The receipt counts as
        // printed once its payment is acknowledged, and clearing the number prevents a second
        // report.
        if (m_lastFrame.size() > 1 && m_lastFrame.at(1) == '1') {
            if (m_receiptNumber != 0)
                emit StampaRacuna(m_receiptNumber, true);
            qCritical().nospace() << "Racun " << m_receiptNumber;
            m_receiptNumber = 0;
        }
        m_answerText = "ACK";
        IdiNaSledecuKomandu();
        break;
    case NAK:
        // Five NAKs for one command lead to repeats, the sixth cancels the batch. The count
        // restarts whenever the queue advances.
        if (++m_nakCount > kMaxNaks) {
            qCritical().noquote() << "Stampac ne prima ispravne pakete \r\n\t\t(provjeriti vezu do stampaca)";
            PonistiRacun();
        }
        m_answerText = "NAK";
        break;
    case STX:
        IdiNaSledecuKomandu();
        break;
    case ENQ: {
        const QByteArray command = currentCommand();
        qCritical().nospace().noquote() << "Greska u komandi: " << command;
        m_answerText = "?Pogresna  komanda: " + command;
        // Replaces m_lastFrame with a bare ACK, so the next answer is decoded as a status and
        // cancels the batch. The refused command was copied above for the message.
        PosaljiKomandu(QByteArray(1, char(ACK)));
        break;
    }
    default:
        break;
    }
}

void Camel::decodeStatus(unsigned char status, unsigned char error)
{
    m_otvorenFiskalni = status & 0x01;
    m_otvorenNefiskalni = status & 0x02;
    m_bufferPun = status & 0x04;
    m_memorijaPuna = status & 0x08;
    m_memorijaPriKraju = status & 0x10;
    m_fiskalniMod = status & 0x20;

    // Values up to 40h mean no error and clear the error flags together; ObradiPaket then lets the
    // queue advance.
    if (error <= 0x40) {
        m_errOpstaGreska = m_errPapir = m_errDisplej = false;
        m_errFiskalnaGreska = m_errGreskaMemorije = m_errMemorijaPuna = false;
        m_errIznos = m_errPorez = m_errKorisnik = m_errKomanda = false;
        return;
    }
    m_errOpstaGreska = true;
    m_errPapir = error & 0x01;
    m_errDisplej = error & 0x02;
    // Bits 2 and 3 form a number whose meaning depends on the group bit: 54h has kind 1 with bit
    // 10h and sets m_errPorez, while 6Ch has kind 3 with bit 20h and sets m_errMemorijaPuna.
    const int kind = (error >> 2) & 0x03;
    if (error & 0x20) {
        m_errFiskalnaGreska = kind == 0;
        m_errGreskaMemorije = kind == 1 || kind == 2;
        m_errMemorijaPuna = kind == 3;
    }
    if (error & 0x10) {
        m_errIznos = kind == 0;
        m_errPorez = kind == 1;
        m_errKorisnik = kind == 2;
        m_errKomanda = kind == 3;
    }
}

void Camel::decodeStatus2(unsigned char status2)
{
    m_fpOtvoren = status2 & 0x01;
    m_senzorFioke = status2 & 0x08;
    m_nemaFirme = status2 & 0x20;
}

// Opening and the cashier login go ahead of the STATUS2 query that found the printer
// closed, so the query runs again once the printer is open.
void Camel::reopenPrinter()
{
    // Two more commands must fit within the 127 usable slots, so at most 125 may be waiting.
    if (queuedCount() > kQueueSize - 3) {
        qCritical() << "Red komandi stampaca je pun, stampac se ne moze otvoriti";
        PonistiRacun();
        return;
    }
    // The write index is borrowed to fill the two slots before the read index, then put back. With
    // read 0 and write 3, the commands land in slots 126 and 127, read becomes 126 and write
    // returns to 3, which makes five waiting.
    const int waitingEnd = m_writeIndex;
    m_readIndex = previous(previous(m_readIndex));
    m_writeIndex = m_readIndex;
    OtvoriStampac(1, QString::fromLatin1(m_password));
    PrijaviKasira(QString::fromLatin1(m_password));
    PotvrdiRacun();
    m_writeIndex = waitingEnd;
}

// ---- polling ---------------------------------------------------------------------------

void Camel::Prozivka()
{
    const QDateTime now = SystemClock::now();
    if (m_lastPoll.isValid() && now == m_lastPoll)
        return;
    m_lastPoll = now;
    // Commands queued without an open batch stay where they are until PotvrdiRacun is called.
    if (!m_busy)
        return;
    // An empty queue during a batch means its last command was answered; this is the normal end.
    if (m_readIndex == m_writeIndex) {
        PonistiRacun();
        return;
    }
    if (answerAwaited()) {
        if (m_lastSent.msecsTo(now) > kAnswerTimeoutMs) {
            qCritical() << "Stampac ne odgovara 5 sek";
            // Sending the query renews m_lastSent, so a silent printer is asked again only after
            // another five seconds.
            PosaljiKomandu(QByteArray(1, char(ENQ)));
        }
        return;
    }
    // Holds the next command back until the clock has passed the time of the last answer.
    if (earlier(m_lastAnswer, now)) {
        TestPort();
        // A lost DSR cancels the batch, whereas a missing CTS only postpones the command to a
        // later poll.
        if (!m_dsrReady)
            PonistiRacun();
        else if (m_ctsReady)
            PosaljiKomandu(currentCommand());
    }
}

bool Camel::TestPort()
{
    QByteArray problem;
    if (!m_port) {
        m_dsrReady = m_ctsReady = false;
        problem = "Stampac nema port!";
    } else if (!m_port->GetDSR()) {
        m_dsrReady = m_ctsReady = false;
        problem = "Stampac nije povezan!";
    } else {
        m_dsrReady = true;
        m_ctsReady = m_port->GetCTS();
        if (!m_ctsReady)
            problem = "Stampac nije spreman!";
    }
    if (problem.isEmpty())
        return true;
    qCritical() << problem.constData();
    emit StigaoPaket("?" + problem);
    return false;
}
