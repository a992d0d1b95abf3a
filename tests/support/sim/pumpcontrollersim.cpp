/*
 * Cuts the incoming stream into requests, checks them and answers for the addressed controller.
 * onBytes() drives everything: it logs a good request, looks up the controller by destination and
 * frames either its fixed sub-commands or, if it has record slots, what modelAnswer() builds from
 * the ring. pump() fills that ring, and the one-shot switches in Controller alter the next answer.
 * Bytes that form no good request end up in m_garbage.
 */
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

void PumpControllerSim::addPump(quint8 address, int count)
{
    Controller &controller = m_controllers[address];
    controller.slotCount = 0;
    setSlots(address, count);
}

void PumpControllerSim::setSlots(quint8 address, int count)
{
    Controller &controller = m_controllers[address];
    // The count travels in one status byte and is a divisor for the indexes, so it stays within 1
    // to 255.
    controller.slotCount = qBound(1, count, 255);
    while (controller.ring.size() < controller.slotCount)
        controller.ring << QByteArray();
    controller.ring = controller.ring.mid(0, controller.slotCount);
    // Indexes outside a smaller ring wrap: head 7 becomes 2 with 5 slots.
    controller.head %= controller.slotCount;
    controller.read %= controller.slotCount;
}

void PumpControllerSim::pump(quint8 address, quint8 nozzle, quint32 count, quint32 total, char code, quint8 b)
{
    Controller &controller = m_controllers[address];
    if (controller.slotCount == 0)
        return;
    const QByteArray record = PumpControllerSim::record(code, quint8(controller.head), nozzle, count, total, b);
    // Once the ring has gone round, this overwrites the oldest record.
    controller.ring[controller.head] = record;
    controller.head = (controller.head + 1) % controller.slotCount;
}

QByteArray PumpControllerSim::record(char code, quint8 r, quint8 nozzle, quint32 count, quint32 total, quint8 b)
{
    QByteArray out;
    // The leading 14 is the length of the whole record, itself included. Counts go high byte
    // first: 1500 is 00 00 05 DC.
    out.append(char(14)).append(code).append(char(r)).append(char(nozzle)).append(char(0));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(count >> shift));
    out.append(char(b));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(total >> shift));
    return out;
}

void PumpControllerSim::setNozzleFlags(quint8 address, const QByteArray &fourBytes)
{
    // Padded with zeros or cut to four bytes, as status() announces a fixed length of 9.
    m_controllers[address].flags = fourBytes.leftJustified(4, 0, true);
}

void PumpControllerSim::skipReadIndex(quint8 address, int by)
{
    m_controllers[address].skip = by;
}

bool PumpControllerSim::waitForAnswers(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_answers >= count; }, timeoutMs);
}

QByteArray PumpControllerSim::status(const Controller &controller) const
{
    QByteArray out;
    out.append(char(9)).append('s').append(char(controller.slotCount)).append(char(controller.head));
    out.append(char(controller.read)).append(controller.flags);
    return out;
}

QByteArray PumpControllerSim::modelAnswer(Controller &controller, const QByteArray &request) const
{
    QByteArray out;
    // Sub-commands start after the six header bytes, and the final byte is the CRC, which the loop
    // bound leaves out.
    int at = 6;
    while (at + 1 < request.size() - 1) {
        const int n = quint8(request.at(at));
        // A length counts itself and the code; a zero would keep the loop on the same spot.
        if (n < 2)
            break;
        const char code = request.at(at + 1);
        if (code == 'b' && n >= 3) {
            // Asking for slot k says the station has read up to k; the controller reads
            // on from there, or from further on when it skips.
            controller.read = (quint8(request.at(at + 2)) + controller.skip) % controller.slotCount;
            // The skip works once: with 8 slots and a skip of 2, asking for slot 7 reads slot 1,
            // and the next request is taken literally.
            controller.skip = 0;
            out += status(controller);
            const QByteArray record = controller.ring.value(controller.read);
            // The head slot is the next to be written, so a station that has caught up gets the
            // status alone, even if an old record is still there.
            if (!record.isEmpty() && controller.read != controller.head)
                out += record;
        } else if (code == 's') {
            out += status(controller);
        }
        at += n;
    }
    return out;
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
    // The length covers the sub-commands and the CRC: a two-byte sub-command gives 3 and a frame
    // of 3 + 6 = 9 bytes.
    out.append(char(1 + subCommands.size())).append(subCommands);
    out.append(char(crc8(out)));
    return out;
}

void PumpControllerSim::onBytes(const QByteArray &bytes)
{
    m_buffer += bytes;
    m_device.takeReceived();
    while (true) {
        // The explicit size is needed because the pattern contains a zero byte, at which a plain C
        // string would end.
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
        // Running this CRC over a frame with its own CRC appended leaves 0 when the frame is
        // intact.
        if (crc8(request) != 0) {
            m_garbage += request;
            continue;
        }
        m_requests << request;
        const quint8 destination = quint8(request.at(2));
        auto it = m_controllers.find(destination);
        if (it == m_controllers.end() || it->silent)
            continue;
        // The counter and the read index advance even if the answer is then lost, so the station
        // sees a gap in the counter. The counter wraps from 255 to 0.
        QByteArray answer = frame(it->answerTo, destination, it->counter++,
                                  it->slotCount ? modelAnswer(*it, request) : it->subCommands);
        // Tested before corrupt, so with both set the first answer is lost and the following one
        // is damaged.
        if (it->lose) {
            it->lose = false;
            continue;
        }
        if (it->corrupt) {
            it->corrupt = false;
            answer[answer.size() - 1] = char(answer.at(answer.size() - 1) ^ 0x5A);
        }
        m_device.write(answer);
        if (it->twice && it->slotCount) {
            // The record once more, alone in a frame of its own.
            it->twice = false;
            const QByteArray record = it->ring.value(it->read);
            if (!record.isEmpty() && it->read != it->head)
                m_device.write(frame(it->answerTo, destination, it->counter++, record));
        }
        // A repeated record does not count separately, and a damaged answer counts as sent.
        ++m_answers;
    }
}
