#include "petrol/t_loger.h"

#include "core/systemclock.h"
#include "io/crccalc.h"
#include "io/devices/valuelogger.h"
#include "petrol/komkon.h"

#include <QDebug>

QList<T_Loger *> T_Loger::list;
int T_Loger::pollPosition = 0;

T_Loger::T_Loger(QObject *parent)
    : Object(parent)
    , m_rxIndex(new ValueLogger)
    , m_totalLogger(new ValueLogger)
{
    m_rxIndex->setParent(this);
    m_totalLogger->setParent(this);
}

// A logger that goes leaves the poll cycle, so no link polls a deleted logger, and the
// cycle goes on with the logger that was next.
T_Loger::~T_Loger()
{
    const int at = list.indexOf(this);
    if (at >= 0) {
        list.removeAt(at);
        if (at < pollPosition)
            --pollPosition;
    }
    qDeleteAll(m_displays);
}

T_Pistolj *T_Loger::nozzle(int address) const
{
    return address >= 0 && address < kNozzleSlots ? m_nozzles[address] : nullptr;
}

bool T_Loger::setNozzle(int address, T_Pistolj *nozzle)
{
    if (address < 0 || address >= kNozzleSlots)
        return false;
    m_nozzles[address] = nozzle;
    return true;
}

void T_Loger::Prozivka()
{
    switch (m_state) {
    case NotInitialised:
        qDebug() << objectName() << "Nije inicijalizovan, preskočena prozivka ";
        return;
    case Ready:
        m_state = Waiting;
        PocniPaket();
        switch (m_mode) {
        case RecordRequest:
            TraziBrojac();
            break;
        case StatusRequest:
            TraziStanje();
            break;
        case LiveRequest:
            TraziBrojacUzivo();
            break;
        default:
            m_state = Done;
            return;
        }
        PosaljiPaket();
        return;
    default:
        if (m_lastRequest.msecsTo(SystemClock::now()) >= kAnswerTimeoutMs) {
            m_answered = false;
            m_state = Done;
        }
        return;
    }
}

void T_Loger::PocniPaket()
{
    m_txFrame[0] = 0xD5;
    m_txFrame[1] = 0x00;
    m_txFrame[2] = m_address;
    m_txFrame[3] = 0x00;
    m_txFrame[4] = m_packetCounter++;
    m_txFrame[5] = 1;
    m_txLength = 6;
}

void T_Loger::append(std::initializer_list<quint8> subCommand)
{
    // A request holds one sub-command; the frame has room for a few more and its CRC.
    if (m_txLength + int(subCommand.size()) >= int(sizeof m_txFrame))
        return;
    for (quint8 byte : subCommand)
        m_txFrame[m_txLength++] = byte;
    m_txFrame[5] = quint8(m_txFrame[5] + subCommand.size());
}

void T_Loger::TraziBrojac()
{
    append({3, 'b', quint8(m_rxIndex->value().toInt())});
}

void T_Loger::TraziStanje()
{
    append({2, 's'});
}

void T_Loger::TraziBrojacUzivo()
{
    append({3, 'u', m_liveIndex});
}

void T_Loger::PosaljiPaket()
{
    m_txFrame[m_txLength] = CRCCalc::CRC8(m_txFrame, m_txLength);
    if (m_owner)
        m_owner->PosaljiPaket(m_txFrame, m_txLength + 1);
    m_answered = false;
    m_state = Waiting;
    m_lastRequest = SystemClock::now();
}

// The sub-commands are walked by their own length bytes; one that counts less than its
// length and code, or more than the answer holds, would loop for ever or run past the
// frame, so it ends the walk.
void T_Loger::ObradiPaket(unsigned char *p)
{
    m_answered = true;
    m_state = Answering;
    m_lastAnswer = SystemClock::now();
    int remaining = p[0];
    unsigned char *sub = p + 1;
    while (remaining > 1) {
        const int n = sub[0];
        if (n < 2 || n > remaining - 1) {
            qDebug() << objectName() << "Neispravna duzina komande" << n << "na Logeru" << m_address;
            break;
        }
        ObradiKomandu(sub);
        sub += n;
        remaining -= n;
    }
    m_state = Done;
}

// Records, status and live values are decoded by the pump logger's fuelling handling; the
// link itself only needs the answer to end the poll.
void T_Loger::ObradiKomandu(unsigned char *sub)
{
    Q_UNUSED(sub)
}
