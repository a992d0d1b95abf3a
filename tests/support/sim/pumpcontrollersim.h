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
    };

    PtyDevice m_device;
    QByteArray m_buffer;
    QByteArray m_garbage;
    QList<QByteArray> m_requests;
    QMap<quint8, Controller> m_controllers;
};
