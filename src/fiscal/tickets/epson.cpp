#include "epson.h"

#include <QDebug>
#include <QTimer>

namespace {
// The entry ticket of the car park: the same pieces as the plain printer's built-in
// ticket, each followed by a run of spaces that fills the printer's line instead of a line
// feed. Command bytes are percent escapes, as in every stored template.
QByteArray parkingTicket()
{
    const QByteArray wide(24, ' ');
    const QByteArray narrow(12, ' ');
    return QByteArray("%1B%21%28")
        + "%1B%61%31"
        + "PARKING" + wide
        + "%1B%21%02"
        + "Adresa" + wide
        + "Ulaznica [id]" + narrow
        + "[issue_date]" + narrow
        + "CUVATI DO IZLAZA" + narrow
        + "NEPOSJEDOVANJE POVLACI KAZNU" + narrow
        + "%1D%7C%04%1D%77%03%1D%68%C0%1D%48%00" + narrow
        + "%1D%6B%04[id]%00"
        + "%1B%21%01" + narrow
        + "Ne odgovaramo za stete na vozilima" + wide
        + "%1D%56%42%02";
}

const QByteArray statusRequest = QByteArrayLiteral("\x10\x04\x01"); // DLE EOT 1
const QByteArray paperRequest = QByteArrayLiteral("\x1d\x72\x01");  // GS r 1
constexpr int answerTimeoutMs = 5000;
constexpr char ready = 0x16;
} // namespace

Epson::Epson()
    : TicketPrinter(nullptr)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(answerTimeoutMs);
    connect(m_timer, &QTimer::timeout, this, &Epson::timeout);
    setTicketData(parkingTicket());
}

qint64 Epson::write(const QByteArray &data)
{
    setBusy(true);
    m_waiting.append(data);
    startNext();
    return data.size();
}

void Epson::startNext()
{
    if (m_step != Step::Idle || m_waiting.isEmpty())
        return;
    m_step = Step::AwaitingReady;
    TicketPrinter::write(statusRequest);
    m_timer->start();
}

void Epson::finish(bool printed, bool idleFirst)
{
    m_timer->stop();
    m_step = Step::Idle;
    if (!m_waiting.isEmpty())
        m_waiting.removeFirst();
    const bool last = m_waiting.isEmpty();
    if (idleFirst && last)
        setBusy(false);
    if (printed)
        emit ticketCompleted();
    else
        emit ticketFailed();
    if (!idleFirst && last)
        setBusy(false);
    startNext();
}

void Epson::read(const QByteArray &data)
{
    TicketPrinter::read(data);
    for (const char byte : data)
        readChar(byte);
}

// Status bytes are told apart by their fixed bits: a real-time printer status has bit 1
// and bit 4 set, the first byte of an automatic status block bit 4 alone, and the bytes
// after it (like the paper-sensor answer) neither bit 4 nor bit 7.
void Epson::readChar(char byte)
{
    const auto b = static_cast<quint8>(byte);
    if ((b & 0x93) == 0x12) {
        if (byte != ready) {
            qCritical().noquote() << objectName() + QStringLiteral(" nije spreman za rad");
            if (m_step == Step::AwaitingReady)
                finish(false);
            return;
        }
        qDebug().noquote() << objectName() << "Stampac online";
        // Only the status asked for before a held ticket lets it go out.
        if (m_step != Step::AwaitingReady)
            return;
        qDebug().noquote() << "nastavljam stampu ulaznice";
        m_step = Step::AwaitingPaper;
        TicketPrinter::write(m_waiting.first() + paperRequest);
        m_timer->start();
    } else if ((b & 0x93) == 0x10) {
        m_status[0] = byte;
        m_position = 1;
    } else if ((b & 0x90) == 0) {
        if (m_position != 0) {
            m_status[m_position] = byte;
            if (++m_position == m_status.size()) {
                m_position = 0;
                newStatus();
            }
            return;
        }
        // Only the answer to the request sent behind the ticket's bytes proves it printed.
        if (m_step != Step::AwaitingPaper) {
            qDebug().noquote() << objectName() << "odgovor o papiru bez poslate ulaznice";
            return;
        }
        if (b & 0x0c) {
            qCritical().noquote() << objectName() + QStringLiteral(" nema papira");
            finish(false);
            return;
        }
        finish(true);
    }
}

void Epson::newStatus()
{
}

void Epson::timeout()
{
    qCritical().noquote() << objectName() + QStringLiteral(" timeout");
    if (m_step == Step::Idle)
        return;
    qCritical().noquote() << objectName() + QStringLiteral(" ponistena ulaznica");
    finish(false, true);
}
