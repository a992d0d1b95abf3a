#pragma once

#include "trade/cards/cardreader.h"

#include <QByteArray>
#include <QDateTime>

/// A card reader that sends raw frames: its address, one byte, the start byte 0x81, four
/// code bytes, their XOR and a CRC-8 (CRC-8/TECH-3250) over every byte since the last
/// reset. The code bytes become an eight-digit upper-case hexadecimal code, last byte
/// first, for the card reader base. The host answers with two fixed frames, `accept` and
/// `refuse`; `onSuccess` and `onFailure` send nothing, so device feedback needs a
/// connection to those two.
///
/// A partial frame is dropped after a pause of more than 50 s; bytes before a frame stay
/// in the buffer and spoil that frame's CRC, and the reader is in step again from the next
/// frame. GUI thread, like the base.
class CardReaderEMI : public CardReader
{
    Q_OBJECT
    /// Stored and announced; nothing in the reader depends on it.
    Q_PROPERTY(bool unsafe READ unsafe WRITE setUnsafe NOTIFY unsafeChanged)

public:
    Q_INVOKABLE explicit CardReaderEMI(QObject *parent = nullptr);

    bool unsafe() const { return m_unsafe; }

    /// One byte from the device into the frame assembler.
    void readChar(char byte);
    /// CRC-8/TECH-3250 of `length` bytes in the low byte; 0xFF for no bytes.
    int CRC8(const char *data, int length) const;

    static constexpr quint8 kStartByte = 0x81;
    /// A longer pause inside a frame drops it.
    static constexpr qint64 kPauseMs = 50000;
    /// Bytes kept while no start byte comes; beyond it only the last two stay, the
    /// address and the byte after it.
    static constexpr int kWaitCapacity = 64;

signals:
    void received(const QByteArray &data);
    void sent(const QByteArray &data);
    void unsafeChanged(bool unsafe);

public slots:
    virtual void accept();
    virtual void refuse();
    virtual void read(const QByteArray &data);
    virtual void write(const QByteArray &data);
    void setUnsafe(bool unsafe);

private:
    void judgeFrame();
    void reset();
    void answer(const QByteArray &body);

    bool m_unsafe = false;
    QDateTime m_previousByte;
    QByteArray m_buffer;
    int m_frameEnd = 0;
    QByteArray m_sendBuffer;
};
