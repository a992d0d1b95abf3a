#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// A PN532 NFC controller in high-speed UART mode on a real pseudo terminal. It skips the
/// wake-up bytes, takes each command frame the host sends, acknowledges it and answers
/// GetFirmwareVersion, SAMConfiguration and InListPassiveTarget; with no card in the field
/// the last one gets its acknowledgement only, as the chip keeps looking. Frames and
/// checksums are built here on their own, so a test compares two implementations. Lives
/// in the test's thread.
class PN532Device : public PtyDevice
{
    Q_OBJECT

public:
    explicit PN532Device(QObject *parent = nullptr);

    /// The answer frame of `code` (the command code + 1) with `payload`.
    static QByteArray answerFrame(quint8 code, const QByteArray &payload);
    static const QByteArray ack;

    /// The UID of the card in the field; empty for none.
    QByteArray uid;
    /// IC, version, revision and support; empty: the firmware query goes unanswered.
    QByteArray firmware = QByteArray::fromHex("32010607");
    /// When set, sent instead of the answer to the next command (a broken chip).
    QByteArray nextAnswer;
    /// The command bytes (code first) of each frame taken, in order.
    QList<QByteArray> commands;
    int wakeups = 0;

private:
    void take(const QByteArray &bytes);
    void answer(const QByteArray &command);

    QByteArray m_buffer;
};
