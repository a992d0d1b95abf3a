#include "petrol/t_loger.h"

#include "core/systemclock.h"
#include "io/crccalc.h"
#include "io/devices/valuelogger.h"
#include "petrol/fueldocument.h"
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
    case NotInitialised: qDebug() << objectName() << "Nije inicijalizovan, preskočena prozivka "; return;
    case Ready:
        if (!m_storeChecked) {
            // Said once when polling starts, not at the first fuelling of the day.
            m_storeChecked = true;
            FuelDocument::storeId(m_name);
        }
        if (m_retryAt.isValid() && SystemClock::now() < m_retryAt) {
            m_state = Done;
            return;
        }
        m_state = Waiting;
        PocniPaket();
        switch (m_mode) {
        case RecordRequest: TraziBrojac(); break;
        case StatusRequest: TraziStanje(); break;
        case LiveRequest: TraziBrojacUzivo(); break;
        default: m_state = Done; return;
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
    append({ 3, 'b', quint8(m_rxIndex->value().toInt()) });
}

void T_Loger::TraziStanje()
{
    append({ 2, 's' });
}

void T_Loger::TraziBrojacUzivo()
{
    append({ 3, 'u', m_liveIndex });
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

namespace {
// Complete lengths of the sub-commands this logger decodes.
constexpr int kRecordLength = 14;
constexpr int kStatusLength = 9;
constexpr int kLiveLength = 12;
constexpr int kResetLength = 3;

quint32 bigEndian32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

int layoutLength(unsigned char code)
{
    switch (code) {
    case 'b':
    case 'm': return kRecordLength;
    case 's': return kStatusLength;
    case 'u': return kLiveLength;
    case 'r': return kResetLength;
    default: return 2;
    }
}
} // namespace

int T_Loger::rxValue() const
{
    return m_rxIndex->value().toInt();
}

void T_Loger::storeRxIndex(int index)
{
    m_rxIndex->setValue(index);
}

int T_Loger::BrojTocenja() const
{
    const int rx = rxValue();
    return m_head >= rx ? m_head - rx : m_head + m_bufferSize - rx;
}

void T_Loger::ObradiKomandu(unsigned char *sub)
{
    const int n = sub[0];
    const unsigned char code = sub[1];
    // A sub-command cut short would be read past its own bytes; its length still keeps
    // the walk on the next one.
    if (n < layoutLength(code)) {
        qDebug() << objectName() << "Prekratka komanda" << int(code) << "duzine" << n << "na Logeru" << m_address;
        return;
    }
    switch (code) {
    case 'b':
    case 'm': takeRecord(sub); return;
    case 's': takeStatus(sub); return;
    case 'r': qDebug().noquote() << objectName() + QStringLiteral(" RESET ") + QString::number(sub[2]); return;
    case 't': qDebug().noquote() << "Komanda TOTAL jos nije obradjena"; return;
    case 'u':
        qDebug().noquote() << objectName()
                + QStringLiteral("R %1,\t I %2,\tB %3,\t T %4")
                      .arg(sub[2])
                      .arg(bigEndian32(sub + 3))
                      .arg(sub[7])
                      .arg(bigEndian32(sub + 8));
        return;
    default: qDebug().noquote() << QStringLiteral("Nepoznata komanda %1 na Logeru %2").arg(code).arg(m_address); return;
    }
}

// A record is taken when it is the one the rx index asks for and the controller has one
// there. A taken record always moves the index on, also when it cannot become a document
// (no nozzle, no item, no usable factor): the index would otherwise stay and every later
// fuelling of this logger would wait behind it. Such a record is logged critically with
// its raw values so the sale can be recovered by hand. Only a document that could not be
// saved sets the index back, so the record is asked for again: after a wait that grows
// with every failure (a database that is down stays down for a while), one line per wait.
// The controller keeps the later fuellings meanwhile; they follow once this one is saved.
void T_Loger::takeRecord(const unsigned char *sub)
{
    const bool metric = sub[1] == 'm';
    const quint8 r = sub[2];
    const quint8 address = sub[3];
    const quint32 i = bigEndian32(sub + 5);
    const quint8 b = sub[9];
    const quint32 t = bigEndian32(sub + 10);
    const int rx = rxValue();
    const bool takes = r == rx && rx != m_head;

    auto lost = [&](const QString &why, const QString &quantity) {
        qCritical().noquote() << m_name
                + QStringLiteral(" Izgubljeno tocenje (%1): logger %2 pistolj %3 R %4 I %5 B %6 T %7")
                      .arg(why)
                      .arg(m_address)
                      .arg(address)
                      .arg(r)
                      .arg(i)
                      .arg(b)
                      .arg(t)
                + (quantity.isEmpty() ? QString() : QStringLiteral(" kolicina ") + quantity);
    };
    auto advance = [&] {
        const int next = rx + 1 >= m_bufferSize ? 0 : rx + 1;
        storeRxIndex(next);
        return next;
    };

    T_Pistolj *pistolj = nozzle(address);
    if (!pistolj) {
        qDebug().noquote() << QStringLiteral("Nema pistolja %1 na Logeru %2").arg(address).arg(m_address);
        if (takes) {
            lost(QStringLiteral("nema pistolja"), QString());
            advance();
        }
        return;
    }

    T_Tocenje &current = pistolj->current;
    current.recordX = sub[4];
    current.documentId = 0;
    current.previousTotal = current.total;
    current.recordB = b;
    current.recordNumber = r;
    const bool scalable = metric || pistolj->factor > 0;
    if (scalable) {
        const double factor = metric ? 1000.0 : pistolj->factor;
        current.quantity = i / factor;
        current.total = t / factor;
    }
    if (!takes)
        return;

    qDebug().noquote() << objectName() + QStringLiteral(" R%1 I=%2 B=%3 T=%4").arg(r).arg(i).arg(b).arg(t);
    m_state = RecordTaken;
    current.rxAfter = quint8(advance());
    if (!scalable) {
        lost(QStringLiteral("faktor pistolja nije pozitivan"), QString());
        return;
    }
    switch (pistolj->UpisiTocenje()) {
    case T_Pistolj::Written:
        m_retryDelayMs = 0;
        m_retryAt = QDateTime();
        break;
    case T_Pistolj::NoItem: lost(QStringLiteral("nema artikla"), QString::number(current.quantity, 'g', 6)); return;
    case T_Pistolj::NotSaved:
        m_retryDelayMs = m_retryDelayMs > 0 ? qMin(2 * m_retryDelayMs, kRetryMaxMs) : kRetryFirstMs;
        m_retryAt = SystemClock::now().addMSecs(m_retryDelayMs);
        qCritical().noquote() << m_name
                + QStringLiteral(" Tocenje R%1 nije sacuvano, trazi se ponovo za %2 s").arg(r).arg(m_retryDelayMs / 1000);
        storeRxIndex(rx);
        return;
    }
    if (current.quantity > 1000.0)
        qDebug().noquote() << "Prevelik racun za automatsku stampu";
}

void T_Loger::takeStatus(const unsigned char *sub)
{
    m_bufferSize = sub[2];
    const int rx = rxValue();
    const int controllerRead = sub[4];
    if (controllerRead != rx)
        qCritical().noquote() << m_name + QStringLiteral(" PRESKOCENO L%1 - %2").arg(rx).arg(controllerRead);
    storeRxIndex(controllerRead);
    m_head = sub[3];
    if (m_head != controllerRead)
        qDebug().noquote() << m_name + QStringLiteral(" WR = %1 SD = %2").arg(controllerRead).arg(m_head);
    for (int k = 0; k < 8; ++k) {
        T_Pistolj *pistolj = m_nozzles[k];
        if (!pistolj)
            continue;
        const int bit = 2 * (k % 4);
        const unsigned char a = sub[k < 4 ? 5 : 6];
        const unsigned char bc = sub[k < 4 ? 7 : 8];
        pistolj->flagA = (a >> bit) & 1;
        pistolj->flagB = (bc >> bit) & 1;
        pistolj->flagC = (bc >> (bit + 1)) & 1;
    }
}
