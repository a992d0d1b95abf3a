#include "portmux.h"

#include <QDebug>

#include <utility>

namespace {
constexpr char kSelect = '~';
}

PortMUX::PortMUX(QObject *parent)
    : QObject(parent)
{
}

PortMUX::PortMUX()
    : PortMUX(nullptr)
{
}

// The box's serial lines are slower than the network: past the pacing threshold every byte
// is preceded by a run of selections of the same channel, which carry no data and give the
// box time to pass the byte on. Runs alternate between five and six selections.
QByteArray PortMUX::frame(const QByteArray &payload, char channel)
{
    const QByteArray selection = QByteArray(1, kSelect) + channel;
    QByteArray out = selection;
    for (int j = 0; j < payload.size(); ++j) {
        if (j > kPacingThreshold)
            out += selection.repeated(j % 2 == 0 ? 5 : 6);
        out += payload.at(j);
        if (payload.at(j) == kSelect)
            out += kSelect;
    }
    return out;
}

qint64 PortMUX::write(const QByteArray &data)
{
    emit sent(data);
    return data.size();
}

qint64 PortMUX::write(const QByteArray &data, char channel)
{
    emit sent(data, channel);
    return write(frame(data, channel));
}

void PortMUX::read(const QByteArray &data, char channel)
{
    emit received(data, channel);
}

void PortMUX::decode(char byte)
{
    if (m_escape) {
        m_escape = false;
        if (byte != kSelect) {
            m_channel = byte;
            return;
        }
        if (!m_channel)
            qWarning() << objectName() << "nije podesen prijemni kanal za znak" << QByteArray(1, kSelect);
        else
            m_buffers[m_channel] += kSelect;
        return;
    }
    if (byte == kSelect) {
        m_escape = true;
        return;
    }
    if (!m_channel) {
        qWarning() << objectName() << "nije odabran kanal za znak" << Qt::hex << int(qint8(byte));
        return;
    }
    m_buffers[m_channel] += byte;
}

void PortMUX::read(const QByteArray &data)
{
    for (const char byte : data)
        decode(byte);
    emit received(data);
    // Taken out first: a receiver may feed the multiplexer again while it is delivering.
    const QMap<char, QByteArray> buffers = std::exchange(m_buffers, {});
    for (auto it = buffers.cbegin(); it != buffers.cend(); ++it) {
        emit received(it.value(), it.key());
        emitNumbered(it.key(), it.value());
    }
}

void PortMUX::emitNumbered(char channel, const QByteArray &data)
{
    switch (channel) {
    case '0': emit received0(data); break;
    case '1': emit received1(data); break;
    case '2': emit received2(data); break;
    case '3': emit received3(data); break;
    case '4': emit received4(data); break;
    case '5': emit received5(data); break;
    case '6': emit received6(data); break;
    case '7': emit received7(data); break;
    case '8': emit received8(data); break;
    case '9': emit received9(data); break;
    default: break;
    }
}
