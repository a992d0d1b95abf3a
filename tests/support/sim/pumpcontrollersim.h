#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>

/// Plays the pump controllers of a multi-drop line on a real pseudo terminal: takes the
/// station's framed requests (0xD5 0x00, destination, source, counter, length,
/// sub-commands, CRC-8), keeps every whole request it got, and lets each configured
/// controller answer the requests addressed to it with its own counter and CRC. Frames are
/// checked and built here with a CRC of its own, not the program's. Lives in the test's
/// thread; never blocks it.
class PumpControllerSim : public QObject
{
    Q_OBJECT

public:
    explicit PumpControllerSim(QObject *parent = nullptr);

    /// A new pseudo terminal; the port under test opens `portPath()`.
    bool create() { return m_device.create(); }
    QString portPath() const { return m_device.portPath(); }

    /// A controller at `address` answers every request for it with `subCommands`, sent to
    /// destination `answerTo` (the station is 0).
    void addController(quint8 address, const QByteArray &subCommands = QByteArray(), quint8 answerTo = 0);
    /// A controller model at `address`: a ring of `slotCount` record slots with its write
    /// index (head) and read index. A record request for slot k sets the read index to k and
    /// is answered by a status (slots, head, read index, nozzle flags) followed by the
    /// record in slot k; a status request by the status alone.
    void addPump(quint8 address, int slotCount);
    /// A finished fuelling: the record goes into the head slot and the head moves on.
    /// `code` is 'm' (counts in thousandths) or 'b' (counts scaled by the nozzle's factor).
    void pump(quint8 address, quint8 nozzle, quint32 count, quint32 total, char code = 'm', quint8 b = 0);
    /// The status bytes 5 to 8 of the nozzle flags.
    void setNozzleFlags(quint8 address, const QByteArray &fourBytes);
    /// The ring shrinks or grows; its records stay where they fit.
    void setSlots(quint8 address, int slotCount);
    /// The controller's read index jumps `by` slots ahead of what the station asked.
    void skipReadIndex(quint8 address, int by);
    /// The next answer's record is sent once more in a frame of its own; the next answer
    /// is lost; the next answer has a byte changed (its CRC fails).
    void answerNextTwice(quint8 address) { m_controllers[address].twice = true; }
    void loseNextAnswer(quint8 address) { m_controllers[address].lose = true; }
    void corruptNextAnswer(quint8 address) { m_controllers[address].corrupt = true; }
    int head(quint8 address) const { return m_controllers.value(address).head; }
    int readIndex(quint8 address) const { return m_controllers.value(address).read; }
    /// Answers sent (not lost) so far.
    int answers() const { return m_answers; }
    bool waitForAnswers(int count, int timeoutMs = 5000);

    /// A silent controller takes requests but never answers.
    void setSilent(quint8 address, bool silent);

    /// Whole requests with a good CRC, oldest first.
    QList<QByteArray> requests() const { return m_requests; }
    bool waitForRequests(int count, int timeoutMs = 5000);
    /// Bytes that were no good request (bad CRC, noise).
    QByteArray garbage() const { return m_garbage; }

    /// Puts raw bytes on the line.
    void write(const QByteArray &bytes) { m_device.write(bytes); }

    static quint8 crc8(const QByteArray &bytes);
    /// A record sub-command: slot `r`, `nozzle`, quantity and totaliser counts, byte B.
    static QByteArray record(char code, quint8 r, quint8 nozzle, quint32 count, quint32 total, quint8 b = 0);
    /// A frame with its CRC.
    static QByteArray frame(quint8 destination, quint8 source, quint8 counter, const QByteArray &subCommands);

private:
    void onBytes(const QByteArray &bytes);

    struct Controller
    {
        QByteArray subCommands;
        quint8 answerTo = 0;
        quint8 counter = 0;
        bool silent = false;
        // The controller model; `slotCount` 0 answers `subCommands` as they are.
        int slotCount = 0;
        int head = 0;
        int read = 0;
        int skip = 0;
        QList<QByteArray> ring;
        QByteArray flags = QByteArray(4, 0);
        bool twice = false;
        bool lose = false;
        bool corrupt = false;
    };

    QByteArray modelAnswer(Controller &controller, const QByteArray &request) const;
    QByteArray status(const Controller &controller) const;

    PtyDevice m_device;
    QByteArray m_buffer;
    QByteArray m_garbage;
    QList<QByteArray> m_requests;
    QMap<quint8, Controller> m_controllers;
    int m_answers = 0;
};
