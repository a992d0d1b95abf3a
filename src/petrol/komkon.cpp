#include "petrol/komkon.h"

#include "io/crccalc.h"
#include "io/devices/valuelogger.h"
#include "petrol/t_loger.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimerEvent>

namespace {
constexpr unsigned char kSync0 = 0xD5;
constexpr unsigned char kSync1 = 0x00;
const QString kConfigFile = QStringLiteral("./data/petrol/config.json");

QJsonObject readStationFile()
{
    QFile file(kConfigFile);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A number key of the station file; a key of another JSON type is reported and reads as 0.
double number(const QJsonObject &object, const char *key, const QString &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isDouble())
        return value.toDouble();
    qWarning().noquote() << where + QStringLiteral(": kljuc \"%1\" nije broj").arg(QLatin1String(key));
    return 0;
}

int integer(const QJsonObject &object, const char *key, const QString &where)
{
    return int(number(object, key, where));
}

// An address group is the high nibble of a bus address; addresses from 128 up have no
// group bit.
quint8 groupBit(int group)
{
    return group >= 0 && group < 8 ? quint8(1u << group) : 0;
}

// The bridge firmware's own state, shared by every caller as in the firmware.
struct BridgeState
{
    int faza = 0;
    unsigned char rxb[100] = {};
    int rxi = 0;
    int m_broj = 0;
    int s_broj = 0;
    int slave_kanal = 0;
};
BridgeState bridge;

void UkljuciPredajnik(int n)
{
    qDebug().noquote() << QStringLiteral("%1 >> ").arg(n);
}

void UkljuciPrijemnik(int n)
{
    qDebug().noquote() << QStringLiteral("%1 << ").arg(n);
}

void put_char(unsigned char b)
{
    qDebug().noquote() << QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
}

[[maybe_unused]] void delay_ms(unsigned char)
{
}

enum class Collected { Incomplete, Good, Bad };

// The bridge collects with the link's sync rules; a frame is whole after more than 7 bytes
// and more than its length + 5. A length its buffer cannot hold starts the hunt again.
Collected collect(unsigned char byte)
{
    unsigned char *rxb = bridge.rxb;
    rxb[bridge.rxi] = byte;
    if (bridge.rxi == 0) {
        bridge.rxi = byte == kSync0 ? 1 : 0;
        return Collected::Incomplete;
    }
    if (bridge.rxi == 1) {
        bridge.rxi = byte == kSync1 ? 2 : byte == kSync0 ? 1 : 0;
        return Collected::Incomplete;
    }
    ++bridge.rxi;
    if (bridge.rxi == 6 && rxb[5] > int(sizeof bridge.rxb) - 6) {
        bridge.rxi = 0;
        return Collected::Incomplete;
    }
    if (bridge.rxi <= 7 || bridge.rxi <= rxb[5] + 5)
        return Collected::Incomplete;
    return CRCCalc::CRC8(rxb, bridge.rxi) == 0 ? Collected::Good : Collected::Bad;
}
} // namespace

KomKon::KomKon(QObject *parent)
    : Object(parent)
{
    loadConfig();
    setPollInterval(kDefaultPollIntervalMs);
}

QList<T_Loger *> KomKon::loggers() const
{
    QList<T_Loger *> out;
    for (const QPointer<T_Loger> &logger : m_loggers) {
        if (logger)
            out << logger.data();
    }
    return out;
}

void KomKon::setPollInterval(int pollInterval)
{
    if (pollInterval < 0)
        pollInterval = 0;
    if (m_pollInterval == pollInterval)
        return;
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = pollInterval > 0 ? startTimer(pollInterval, Qt::CoarseTimer) : 0;
    m_pollInterval = pollInterval;
    emit pollIntervalChanged(pollInterval);
}

void KomKon::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event)
    Prozivka();
}

// Reading the file again replaces this link's loggers, so a reload never polls a
// controller twice.
void KomKon::clearLoggers()
{
    const QList<T_Loger *> old = loggers();
    m_loggers.clear();
    qDeleteAll(old);
    m_tanks.clear();
}

void KomKon::loadConfig()
{
    clearLoggers();
    const QJsonObject config = readStationFile();
    qDebug() << objectName() << config;

    for (const QJsonValue &tank : config.value(QStringLiteral("tank")).toArray()) {
        const QJsonObject t = tank.toObject();
        const QString where = objectName() + QStringLiteral(" rezervoar");
        m_tanks.insert(integer(t, "id", where), integer(t, "item", where));
    }

    const QJsonArray loggerArray = config.value(QStringLiteral("logger")).toArray();
    for (int position = 0; position < loggerArray.size(); ++position) {
        const QJsonObject l = loggerArray.at(position).toObject();
        const QString where = objectName() + QStringLiteral(" loger %1").arg(position);
        auto *logger = new T_Loger(this);
        logger->setOwner(this);
        logger->setId(integer(l, "id", where));
        const int address = integer(l, "address", where);
        if (address < 0)
            qWarning().noquote() << where + QStringLiteral(": neispravna adresa %1").arg(address);
        for (const T_Loger *other : loggers()) {
            if (other->address() == quint8(address))
                qWarning().noquote() << where + QStringLiteral(": adresa %1 je vec zauzeta").arg(quint8(address));
        }
        logger->setAddress(address);
        logger->setName(l.value(QStringLiteral("name")).toString());
        logger->setTop(integer(l, "top", where));
        logger->setLeft(integer(l, "left", where));
        logger->setBufferSize(integer(l, "bufferSize", where));

        logger->totalLogger()->setName(logger->name() + QStringLiteral(" - total"));
        logger->rxIndex()->setName(logger->name() + QStringLiteral(" - rx index"));
        logger->totalLogger()->loadValue();
        logger->rxIndex()->loadValue();
        logger->totalLogger()->setLogChanges(false);
        logger->rxIndex()->setLogChanges(false);

        logger->setHead(quint8(logger->rxIndex()->value().toInt()));
        logger->setState(T_Loger::Ready);
        T_Loger::list << logger;
        m_loggers << logger;

        for (const QJsonValue &displayValue : l.value(QStringLiteral("display")).toArray()) {
            auto *display = new T_Aparat;
            display->name = logger->name();
            display->loggerIndex = position;
            logger->addDisplay(display);
            for (const QJsonValue &nozzleValue : displayValue.toObject().value(QStringLiteral("noozle")).toArray()) {
                const QJsonObject n = nozzleValue.toObject();
                const quint8 address = quint8(integer(n, "address", where));
                // The controller reports nozzles 0 to 11 only; a nozzle beyond them could
                // never be matched to a record.
                if (address >= T_Loger::kNozzleSlots) {
                    qWarning() << objectName() << "Neispravna adresa pistolja" << address << "na Logeru"
                               << logger->name();
                    continue;
                }
                auto *nozzle = new T_Pistolj;
                nozzle->id = integer(n, "id", where);
                nozzle->address = address;
                nozzle->factor = number(n, "factor", where);
                nozzle->tank = integer(n, "tank", where);
                nozzle->name = logger->name() + QStringLiteral(" P") + QString::number(address);
                nozzle->display = display;
                nozzle->itemId = m_tanks.value(nozzle->tank, 0);
                // Such a nozzle's 'b' records cannot be scaled and its fuellings sell
                // nothing: said now, not only when the first one is lost.
                if (!(nozzle->factor > 0))
                    qCritical().noquote()
                        << nozzle->name + QStringLiteral(" faktor nije pozitivan: %1").arg(nozzle->factor);
                if (!m_tanks.contains(nozzle->tank))
                    qWarning().noquote() << nozzle->name
                            + QStringLiteral(" rezervoar %1 nije definisan").arg(nozzle->tank);
                display->nozzles << nozzle;
                logger->setNozzle(address, nozzle);
            }
        }
    }
}

void KomKon::read(QByteArray data)
{
    for (char byte : qAsConst(data))
        PrimiZnak(static_cast<unsigned char>(byte));
}

void KomKon::PosaljiPaket(unsigned char *frame, int length)
{
    const quint8 bit = groupBit(frame[2] / 16);
    m_groupsUsed |= bit;
    m_lastGroup = bit;
    m_groupsAnswered &= quint8(~bit);
    emit sent(QByteArray(reinterpret_cast<const char *>(frame), length));
}

void KomKon::PrimiZnak(unsigned char byte)
{
    m_rxBuffer[m_rxCount] = byte;
    switch (m_rxCount) {
    case 0: m_rxCount = byte == kSync0 ? 1 : 0; return;
    case 1: m_rxCount = byte == kSync1 ? 2 : byte == kSync0 ? 1 : 0; return;
    case 2:
    case 3:
    case 4: ++m_rxCount; return;
    case 5:
        // A frame longer than the buffer would be written past its end: drop it and hunt
        // for the next sync.
        if (byte > kMaxLength) {
            qDebug() << objectName() << "Predugacak paket, duzina" << byte;
            m_rxCount = 0;
            return;
        }
        ++m_rxCount;
        return;
    default: break;
    }
    ++m_rxCount;
    if (m_rxCount <= m_rxBuffer[5] + 5)
        return;
    const int count = m_rxCount;
    m_rxCount = 0;
    if (CRCCalc::CRC8(m_rxBuffer, count) != 0) {
        qDebug().noquote() << "CRC:"
                           << QString::fromLatin1(
                                  QByteArray(reinterpret_cast<const char *>(m_rxBuffer), count).toHex(' '));
    } else if (m_rxBuffer[2] != 0 && m_rxBuffer[2] != 255) {
        qDebug() << "Nije meni poslato";
    } else {
        ObradiPaket();
    }
}

void KomKon::ObradiPaket()
{
    m_groupsAnswered |= m_lastGroup;
    const int source = m_rxBuffer[3];
    for (T_Loger *logger : qAsConst(T_Loger::list)) {
        if (logger->address() == source) {
            logger->ObradiPaket(m_rxBuffer + 5);
            return;
        }
    }
    qDebug().noquote() << QStringLiteral("Nije definisan loger sa adresom %1").arg(source);
}

void KomKon::Prozivka()
{
    QList<T_Loger *> &list = T_Loger::list;
    int &position = T_Loger::pollPosition;
    if (position < 0 || position >= list.size()) {
        position = 0;
        return;
    }
    T_Loger *logger = list.at(position);
    if (logger->state() != T_Loger::Done) {
        logger->Prozivka();
        return;
    }
    logger->setState(T_Loger::Ready);
    ++position;
}

void KomKon::NextNaPort(unsigned char *data, int length, char channel, unsigned char a, unsigned char b)
{
    unsigned char header[14] = { kSync0,
                                 kSync1,
                                 m_bridgeAddress,
                                 0x00,
                                 0xFF,
                                 0x08,
                                 0x07,
                                 'n',
                                 static_cast<unsigned char>(channel),
                                 static_cast<unsigned char>(length),
                                 b,
                                 a,
                                 b,
                                 0 };
    header[13] = CRCCalc::CRC8(header, 13);
    QByteArray frame(reinterpret_cast<const char *>(header), sizeof header);
    if (data && length > 0)
        frame.append(reinterpret_cast<const char *>(data), length);

    const quint8 bit = groupBit(channel);
    m_groupsUsed |= bit;
    m_lastGroup = bit;
    if (a != 0 || b != 0)
        m_groupsAnswered &= quint8(~bit);
    else
        m_groupsAnswered |= bit;
    emit sent(frame);
}

void KomKon::Test(char c)
{
    unsigned char character = static_cast<unsigned char>(c + '0');
    NextNaPort(&character, 1, c, 0, 10);
}

void KomKon::Loop()
{
    static char letter = 'A';
    unsigned char data[10];
    std::fill(std::begin(data), std::end(data), static_cast<unsigned char>(letter));
    NextNaPort(data, int(sizeof data), 0, 10, 100);
    letter = letter == 'Z' ? 'A' : char(letter + 1);
}

void KomKon::TestMain(unsigned char byte)
{
    switch (bridge.faza) {
    case 0: {
        const Collected result = collect(byte);
        if (result == Collected::Incomplete)
            return;
        const int count = bridge.rxi;
        bridge.rxi = 0;
        if (result == Collected::Bad) {
            m_bridgeError = 3;
            return;
        }
        const unsigned char destination = bridge.rxb[2];
        if (destination == m_bridgeAddress)
            return; // the bridge's own commands change nothing here
        const int channel = destination < 128 ? destination / 16 : 0;
        bridge.slave_kanal = channel;
        bridge.s_broj = 128;
        bridge.faza = 2;
        UkljuciPredajnik(channel);
        for (int i = 0; i < count; ++i)
            put_char(bridge.rxb[i]);
        UkljuciPrijemnik(channel);
        UkljuciPredajnik(0);
        return;
    }
    case 1:
        if (bridge.m_broj > 0) {
            put_char(byte);
            --bridge.m_broj;
        }
        if (bridge.m_broj <= 0) {
            UkljuciPrijemnik(bridge.slave_kanal);
            UkljuciPredajnik(0);
            bridge.faza = 2;
        }
        return;
    case 2:
        if (bridge.s_broj > 0) {
            put_char(byte);
            const Collected result = collect(byte);
            if (result == Collected::Good) {
                bridge.rxi = 0;
                UkljuciPrijemnik(0);
                bridge.faza = 0;
                return;
            }
            if (result == Collected::Bad) {
                m_bridgeError = 3;
                bridge.rxi = 0;
            }
            --bridge.s_broj;
        }
        if (bridge.s_broj <= 0) {
            UkljuciPrijemnik(0);
            bridge.faza = 0;
        }
        return;
    default:
        UkljuciPrijemnik(0);
        UkljuciPredajnik(0);
        bridge.faza = 0;
        return;
    }
}
