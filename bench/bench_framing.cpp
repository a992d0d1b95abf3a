// Throughput of the two framing layers: 1 MB of payload encoded into frames and the frames
// decoded again, through the tilde multi-drop layer (with check characters) and the DLE
// layer, against the time the same bytes take on a serial line at 115,200 baud (8N1, ten
// bit times a byte). Framing must never be what holds a device link up.
// Prints the figures; not a test.
#include "benchsetup.h"
#include "core/object.h"
#include "io/port.h"
#include "io/protocol/bisync.h"
#include "io/protocol/tildeprotocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>

namespace {

const int kPayloadBytes = BenchSetup::sized(1 << 20, 1 << 14);
constexpr int kWriteSize = 200;  // a typical command or answer
constexpr int kReadSize = 4096;  // what one serial read delivers at most
const int kRepeats = BenchSetup::sized(5, 1);
constexpr double kLineBitsPerSecond = 115200.0;

double wireSeconds(qint64 bytes)
{
    return double(bytes) * 10.0 / kLineBitsPerSecond;
}

/// The best of a few runs, in seconds.
double best(const std::function<void()> &run)
{
    double fastest = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        fastest = qMin(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
}

void report(const char *layer, const char *direction, qint64 payload, qint64 wire, double seconds)
{
    std::printf("%-6s %-7s %8.1f MB/s  %6.3f s for %lld payload bytes (%lld on the wire, %.1f s at 115200 baud): %.0fx faster than the line\n",
                layer, direction, payload / seconds / 1e6, seconds, static_cast<long long>(payload),
                static_cast<long long>(wire), wireSeconds(wire), wireSeconds(wire) / seconds);
}

void benchTilde(const QByteArray &payload)
{
    Port master;
    Object::registerObject(QStringLiteral("/bench/master"), &master);
    TildeProtocol writer, reader;
    writer.setMaster(QStringLiteral("/bench/master~A1#"));
    reader.setMaster(QStringLiteral("/bench/master~A1#"));
    QObject::disconnect(&master, nullptr, &reader, nullptr);

    QByteArray line;
    QObject::connect(&writer, &TildeProtocol::sent, [&line](const QByteArray &frame) { line += frame; });
    const double encode = best([&] {
        line.clear();
        for (int pos = 0; pos < payload.size(); pos += kWriteSize)
            master.write(payload.mid(pos, kWriteSize));
    });

    qint64 delivered = 0;
    QObject::connect(&master, &Port::received, [&delivered](const QByteArray &bytes) { delivered += bytes.size(); });
    const double decode = best([&] {
        delivered = 0;
        for (int pos = 0; pos < line.size(); pos += kReadSize)
            reader.read(line.mid(pos, kReadSize));
    });
    if (delivered != payload.size())
        BenchSetup::fail("tilde: %lld of %d bytes came back", static_cast<long long>(delivered), payload.size());
    report("tilde", "encode", payload.size(), line.size(), encode);
    report("tilde", "decode", payload.size(), line.size(), decode);
    Object::objectMap.remove(QStringLiteral("/bench/master"));
}

void benchDle(const QByteArray &payload)
{
    Bisync writer, reader;
    QByteArray line;
    QObject::connect(&writer, &Bisync::sent, [&line](const QByteArray &frame) { line += frame; });
    const double encode = best([&] {
        line.clear();
        for (int pos = 0; pos < payload.size(); pos += kWriteSize)
            writer.write(payload.mid(pos, kWriteSize));
    });

    // Answers are run-length compressed; the zeros and ones of random bytes stand for runs
    // of one, so the decoder expands every such byte pair.
    qint64 delivered = 0;
    QObject::connect(&reader, &Bisync::received, [&delivered](const QByteArray &bytes) { delivered += bytes.size(); });
    QByteArray answers;
    for (int pos = 0; pos < payload.size(); pos += kWriteSize) {
        QByteArray chunk = payload.mid(pos, kWriteSize);
        QByteArray compressed;
        for (const char byte : chunk) {
            compressed.append(byte);
            if (byte == '\0' || byte == '\xff')
                compressed.append('\x01');
        }
        QByteArray frame = Bisync::frame(chunk);
        // The CRC stays that of the expanded payload; only the body changes.
        QByteArray body = compressed;
        body.replace("\x10", QByteArray("\x10\x10"));
        answers += frame.left(2) + body + frame.right(4);
    }
    const double decode = best([&] {
        delivered = 0;
        for (int pos = 0; pos < answers.size(); pos += kReadSize)
            reader.read(answers.mid(pos, kReadSize));
    });
    if (delivered != payload.size())
        BenchSetup::fail("DLE: %lld of %d bytes came back", static_cast<long long>(delivered), payload.size());
    report("DLE", "encode", payload.size(), line.size(), encode);
    report("DLE", "decode", payload.size(), answers.size(), decode);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QByteArray payload(kPayloadBytes, Qt::Uninitialized);
    QRandomGenerator random(1);
    for (char &byte : payload)
        byte = char(random.bounded(256));
    benchTilde(payload);
    benchDle(payload);
    return BenchSetup::exitStatus();
}
