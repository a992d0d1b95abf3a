#include "pumpcontrollersim.h"

#include <QTest>

PumpControllerSim::PumpControllerSim(QObject *parent)
    : QObject(parent)
{
    connect(&m_device, &PtyDevice::bytesReceived, this, &PumpControllerSim::onBytes);
}

void PumpControllerSim::addController(quint8 address, const QByteArray &subCommands, quint8 answerTo)
{
    Controller &controller = m_controllers[address];
    controller.subCommands = subCommands;
    controller.answerTo = answerTo;
}

void PumpControllerSim::setSilent(quint8 address, bool silent)
{
    m_controllers[address].silent = silent;
}

bool PumpControllerSim::waitForRequests(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

// CRC-8/TECH-3250: reflected polynomial 0x1D (0xB8 shifted right), initial value 0xFF.
quint8 PumpControllerSim::crc8(const QByteArray &bytes)
{
    quint8 crc = 0xFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint8((crc >> 1) ^ 0xB8) : quint8(crc >> 1);
    }
    return crc;
}

QByteArray PumpControllerSim::frame(quint8 destination, quint8 source, quint8 counter, const QByteArray &subCommands)
{
    QByteArray out;
    out.append(char(0xD5)).append(char(0x00)).append(char(destination)).append(char(source)).append(char(counter));
    out.append(char(1 + subCommands.size())).append(subCommands);
    out.append(char(crc8(out)));
    return out;
}

void PumpControllerSim::onBytes(const QByteArray &bytes)
{
    m_buffer += bytes;
    m_device.takeReceived();
    while (true) {
        const int sync = m_buffer.indexOf(QByteArray("\xD5\x00", 2));
        if (sync < 0) {
            // Keep a trailing 0xD5: its 0x00 may still come.
            const int keep = m_buffer.endsWith(char(0xD5)) ? 1 : 0;
            m_garbage += m_buffer.left(m_buffer.size() - keep);
            m_buffer = m_buffer.right(keep);
            return;
        }
        m_garbage += m_buffer.left(sync);
        m_buffer.remove(0, sync);
        if (m_buffer.size() < 6)
            return;
        const int total = quint8(m_buffer.at(5)) + 6;
        if (m_buffer.size() < total)
            return;
        const QByteArray request = m_buffer.left(total);
        m_buffer.remove(0, total);
        if (crc8(request) != 0) {
            m_garbage += request;
            continue;
        }
        m_requests << request;
        const quint8 destination = quint8(request.at(2));
        auto it = m_controllers.find(destination);
        if (it == m_controllers.end() || it->silent)
            continue;
        m_device.write(frame(it->answerTo, destination, it->counter++, it->subCommands));
    }
}
