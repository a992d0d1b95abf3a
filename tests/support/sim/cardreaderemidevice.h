#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// An EM frame card reader on a real pseudo terminal: it sends a frame per presented card
/// (its address, a spare byte, the start byte 0x81, four code bytes, their XOR and a
/// CRC-8/TECH-3250 of the bytes before it) and collects the 11-byte answer frames of the
/// host. The CRC is its own, so a test compares two implementations. Lives in the test's
/// thread.
class CardReaderEMIDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit CardReaderEMIDevice(QObject *parent = nullptr);

    /// The frame of `code` (four bytes) from a reader at `address`.
    static QByteArray frame(const QByteArray &code, quint8 address = 1);
    static quint8 crc8(const QByteArray &bytes);

    void present(const QByteArray &code, quint8 address = 1) { write(frame(code, address)); }

    /// The whole 11-byte frames received so far, in order.
    QList<QByteArray> answers() const;
    bool waitForAnswers(int count, int timeoutMs = 5000) const;

    static constexpr int kAnswerLength = 11;
};
