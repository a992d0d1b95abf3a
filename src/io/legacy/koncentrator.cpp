/*
 * Carries eight slave channels over one master port and splits the master's stream back. Outbound,
 * a slave's `PoslatPaket` reaches the slot of its channel, which frames the bytes and sends them
 * on the master. Inbound, the master's `StigaoPaket` runs through a small state machine
 * (`m_escape`, `m_kanal`) that fills the slaves' receive buffers, and then `ObradiPaket` is called
 * on the slaves holding data. `DefinisiKoncentratore` builds the objects from PortoviMux and finds
 * their ports in `CPort::mapa`, so the ports must be loaded first.
 */
#include "io/legacy/koncentrator.h"

#include "db/baza.h"
#include "db/sqlquery.h"
#include "io/legacy/cport.h"
#include "io/legacy/tablelog.h"

#include <QDebug>
#include <QSqlError>

QMap<int, Koncentrator *> Koncentrator::mapa;

namespace {
constexpr char kTilda = '~';

using ChannelSlot = void (Koncentrator::*)(QByteArray);
// `PoslatPaket` does not say which channel it belongs to, so every channel has its own slot; the
// index here is the channel number.
const ChannelSlot kChannelSlots[Koncentrator::kKanala] = {
    &Koncentrator::PosaljiPaket0, &Koncentrator::PosaljiPaket1, &Koncentrator::PosaljiPaket2,
    &Koncentrator::PosaljiPaket3, &Koncentrator::PosaljiPaket4, &Koncentrator::PosaljiPaket5,
    &Koncentrator::PosaljiPaket6, &Koncentrator::PosaljiPaket7,
};

// The byte as the older log lines show it: hexadecimal of the signed value.
int signedByte(char znak)
{
    // The cast gives the same result where plain char is unsigned: byte 0xFF becomes -1, not 255.
    return static_cast<signed char>(znak);
}
} // namespace

Koncentrator::Koncentrator()
    : QObject(nullptr)
{
}

CPort *Koncentrator::slave(int kanal) const
{
    return kanal >= 0 && kanal < kKanala ? m_slaves[kanal].data() : nullptr;
}

void Koncentrator::setMasterPort(CPort *port)
{
    if (!port) {
        qWarning() << m_opis << "dodijeljen nepostojeci port";
        return;
    }
    // The old link goes first: without this, setting the same port twice would connect it twice
    // and every received byte would be handled twice.
    if (m_master)
        disconnect(m_master, &CPort::StigaoPaket, this, &Koncentrator::PrimiPaket);
    m_master = port;
    connect(port, &CPort::StigaoPaket, this, &Koncentrator::PrimiPaket);
}

void Koncentrator::setSlavePort(CPort *port, int kanal)
{
    if (!port) {
        qWarning() << m_opis << " dodijeljen nepostojeci port";
        return;
    }
    if (kanal < 0 || kanal >= kKanala) {
        qWarning() << m_opis << " nepostojeci kanal za port " << port->opis();
        return;
    }
    // Names the exact slot, so a port that also serves another channel keeps that other
    // connection.
    if (m_slaves[kanal])
        disconnect(m_slaves[kanal], &CPort::PoslatPaket, this, kChannelSlots[kanal]);
    m_slaves[kanal] = port;
    connect(port, &CPort::PoslatPaket, this, kChannelSlots[kanal]);
}

void Koncentrator::detachPorts()
{
    // Cuts every connection from the port to this object at once; connections to other receivers
    // stay. A port already destroyed reads as null through its QPointer and is skipped.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = nullptr;
    for (QPointer<CPort> &slave : m_slaves) {
        if (slave)
            disconnect(slave, nullptr, this, nullptr);
        slave = nullptr;
    }
}

void Koncentrator::PosaljiPaket(const QByteArray &bytes, unsigned char kanal)
{
    // The parameter is unsigned, so the upper bound is enough: a passed -1 arrives as 255 and is
    // refused.
    if (kanal >= kKanala) {
        qWarning() << m_opis << " nepostojeci kanal " << int(kanal);
        return;
    }
    if (!m_master) {
        qWarning() << m_opis << "nema master port, odbacujem paket kanala" << int(kanal);
        return;
    }
    QByteArray frame = bytes;
    // Doubling must come before the prefix, or the prefix's own tilde would be doubled and read as
    // data. For channel 2, "A~B" becomes "A~~B" and then "~2A~~B".
    frame.replace(kTilda, QByteArray(2, kTilda));
    frame.prepend(char('0' + kanal));
    frame.prepend(kTilda);
    m_master->PosaljiPaket(frame);
}

void Koncentrator::PosaljiPaket0(QByteArray paket) { PosaljiPaket(paket, 0); }
void Koncentrator::PosaljiPaket1(QByteArray paket) { PosaljiPaket(paket, 1); }
void Koncentrator::PosaljiPaket2(QByteArray paket) { PosaljiPaket(paket, 2); }
void Koncentrator::PosaljiPaket3(QByteArray paket) { PosaljiPaket(paket, 3); }
void Koncentrator::PosaljiPaket4(QByteArray paket) { PosaljiPaket(paket, 4); }
void Koncentrator::PosaljiPaket5(QByteArray paket) { PosaljiPaket(paket, 5); }
void Koncentrator::PosaljiPaket6(QByteArray paket) { PosaljiPaket(paket, 6); }
void Koncentrator::PosaljiPaket7(QByteArray paket) { PosaljiPaket(paket, 7); }

void Koncentrator::PrimiPaket(QByteArray paket)
{
    for (char znak : qAsConst(paket))
        PrimiZnak(znak);
    // Delivery waits until the whole packet is split, so a channel's bytes go out together even
    // when interleaved: "~0A~1B~0C" leaves "AC" for channel 0 and "B" for channel 1.
    for (const QPointer<CPort> &slave : m_slaves) {
        if (slave && !slave->receiveBuffer().isEmpty())
            slave->ObradiPaket();
    }
}

// The channel selection and a trailing tilde carry over to the next master packet: a
// serial master delivers its stream one byte per packet.
void Koncentrator::PrimiZnak(char znak)
{
    if (!m_escape) {
        if (znak == kTilda)
            m_escape = kTilda;
        else
            deliver(znak);
        return;
    }
    // Whatever follows the tilde ends the escape. So "~3A~~B" selects channel 3 and delivers "A",
    // "~" and "B" to it.
    m_escape = 0;
    if (znak >= '0' && znak <= '7') {
        // Stored as the character '0' to '7', not as a number, which leaves 0 free to mean that no
        // channel is selected.
        m_kanal = znak;
    } else if (znak == kTilda) {
        deliver(kTilda);
    } else {
        // Drops the selection, so the bytes after an unknown code are discarded by `deliver` until
        // a valid one comes, instead of reaching the previous device.
        m_kanal = 0;
        qWarning() << m_opis << " nepoznat kanal " << Qt::hex << signedByte(znak);
    }
}

void Koncentrator::deliver(char znak)
{
    if (!m_kanal) {
        qWarning() << m_opis << " nije odabran kanal za znak " << Qt::hex << signedByte(znak);
        return;
    }
    // The index stays within 0 to 7 because `PrimiZnak` stores nothing but those digits or 0, and
    // 0 has returned above.
    CPort *port = m_slaves[m_kanal - '0'];
    if (!port) {
        qWarning() << m_opis << " neije definisan slave port " << int(m_kanal);
        return;
    }
    port->appendToReceiveBuffer(znak);
}

void Koncentrator::NapraviTabele()
{
    SqlQuery query(Baza::instance()->threadConnection());
    // There is no IF NOT EXISTS, so with the table already present the statement fails, its rows
    // stay untouched and the error is logged.
    if (!query.exec(QStringLiteral(
            "CREATE TABLE PortoviMux (ID INTEGER PRIMARY KEY, VrstaID INTEGER DEFAULT 1, "
            "Opis VARCHAR(30), MasterID INTEGER, Slave0ID INTEGER, Slave1ID INTEGER, "
            "Slave2ID INTEGER, Slave3ID INTEGER, Slave4ID INTEGER, Slave5ID INTEGER, "
            "Slave6ID INTEGER, Slave7ID INTEGER)")))
        qWarning() << query.lastError().text();
}

namespace {
// An empty column names no port: a concentrator with fewer than eight devices must not be
// tied to whatever port happens to have ID 0.
CPort *portOfColumn(const QVariant &value)
{
    if (value.isNull())
        return nullptr;
    const int id = value.toInt();
    // An ID missing from the map gives null, the same result as an empty column; a caller that
    // must tell them apart checks the value itself.
    CPort *port = CPort::mapa.value(id);
    if (!port)
        qCritical() << " Ne postoji port ID = " << id;
    return port;
}
} // namespace

void Koncentrator::DefinisiKoncentratore()
{
    qWarning() << " - - Koncentratori - - ";
    SqlQuery query(QStringLiteral("Select ID, VrstaID, Opis, MasterID,  Slave0ID, Slave1ID, "
                                  "Slave2ID, Slave3ID, Slave4ID, Slave5ID, Slave6ID, Slave7ID "
                                  "FROM PortoviMux"),
                   Baza::instance()->threadConnection());
    qWarning() << TableLog::header(query);

    while (query.next()) {
        auto *koncentrator = new Koncentrator;
        koncentrator->setId(query.value(0).toInt());
        koncentrator->setOpis(query.value(2).toString());
        if (CPort *master = portOfColumn(query.value(3)))
            koncentrator->setMasterPort(master);
        else if (query.value(3).isNull())
            qCritical() << koncentrator->opis() << "nema master port";
        for (int kanal = 0; kanal < kKanala; ++kanal) {
            // Relies on the column order of the SELECT: Slave0ID is column 4 and Slave7ID column
            // 11.
            if (CPort *slave = portOfColumn(query.value(4 + kanal)))
                koncentrator->setSlavePort(slave, kanal);
        }
        // A concentrator loaded again replaces the earlier one, which must stop taking the
        // master's bytes or every channel would receive them twice.
        if (Koncentrator *earlier = mapa.value(koncentrator->id())) {
            // `deleteLater` acts only once control is back in the event loop, so the links are cut
            // now rather than by the destructor.
            earlier->detachPorts();
            earlier->deleteLater();
        }
        mapa.insert(koncentrator->id(), koncentrator);

        qWarning() << TableLog::row(query);
    }
}
