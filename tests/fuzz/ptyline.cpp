/*
 * Feeds bytes through a real pseudo terminal and counts them as the port hands them up, so a
 * caller knows when its input has arrived. `queue` raises the expected total and `drain` pumps the
 * event loop until the arrived total reaches it. `send` does both, after discarding what was
 * written to the device earlier.
 */
#include "ptyline.h"

#include "fuzzdriver.h"

#include "core/object.h"

#include <cstdio>
#include <cstdlib>

PtyLine::PtyLine()
{
    if (!device.create()) {
        std::fprintf(stderr, "fuzz: no pseudo terminal\n");
        std::exit(2);
    }
    port.setObjectName(QStringLiteral("fuzz-line"));
    port.setAddress(device.portPath());
    port.open();
    if (!port.isOpen()) {
        std::fprintf(stderr, "fuzz: cannot open %s\n", qPrintable(device.portPath()));
        std::exit(2);
    }
    Object::registerObject(QStringLiteral("/fuzz/line"), &port);
    QObject::connect(&port, &SerialPort::received, [this](const QByteArray &bytes) { m_arrived += bytes.size(); });
}

bool PtyLine::send(const QByteArray &bytes)
{
    device.takeReceived();
    queue(bytes);
    return drain();
}

void PtyLine::queue(const QByteArray &bytes)
{
    // After a `drain` that timed out, late bytes can carry `m_arrived` past `m_expected`, so the
    // larger one is the base: 10 expected, 12 arrived and 3 new bytes give 15.
    m_expected = qMax(m_expected, m_arrived) + bytes.size();
    device.write(bytes);
}

bool PtyLine::drain()
{
    const bool arrived = Fuzz::pumpUntil([&] { return m_arrived >= m_expected; });
    m_expected = m_arrived;
    return arrived;
}

void PtyLine::settle(int extraMs)
{
    const qint64 until = Fuzz::steadyMs() + extraMs;
    do
        Fuzz::pump();
    while (Fuzz::steadyMs() < until);
}

QByteArray PtyLine::takeWritten()
{
    Fuzz::pump();
    return device.takeReceived();
}
