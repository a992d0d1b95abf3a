#pragma once

#include "io/protocol/protocollayer.h"

#include <QByteArray>
#include <QDateTime>

class Command;
class QTimer;

/// The line of addressed UHF transponder readers. Frames each command as 0x0A, address,
/// length, command code, data and a byte that brings the frame's byte sum to zero; sends
/// one command at a time from its queue, repeats it after its time-out up to its `retries`
/// and gives up then; assembles answer frames (0x0B, address, length, status, payload,
/// checksum) from the port's chunks and hands each to the command in flight. Readers queue
/// their own commands through `CommandDevice::setProcessor`; several readers with other
/// addresses share one protocol. Manual commands (`writeCommandRaw`, `identify`) belong to
/// the protocol and are deleted once they end. The period timer drives sends and repeats;
/// time is read through `SystemClock`. Lives and works on the GUI thread.
class UHFProtocol : public ProtocolLayer
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)

public:
    enum State { Reset = 0x21, GetVersion = 0x22, GetRF = 0x26 };
    Q_ENUM(State)

    Q_INVOKABLE explicit UHFProtocol(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    /// The request frame of `command` for the reader at `address`.
    static QByteArray requestFrame(quint8 command, quint8 address, const QByteArray &data);

    static constexpr quint8 kRequestHead = 0x0A;
    static constexpr quint8 kAnswerHead = 0x0B;
    static constexpr quint8 kIdentify = 0x80;
    /// A longer pause inside an answer frame drops what came of it.
    static constexpr qint64 kPauseMs = 1000;

signals:
    void intervalChanged(int interval);
    /// Runs one cycle at once.
    void fastRollCall();

public slots:
    /// 0 or less stops the period timer.
    void setInterval(int interval);
    void onTimer();
    void read(const QByteArray &data) override;
    void writeCommand(Command *command);
    /// One whole answer frame for the command in flight.
    void decodeResponse(const QByteArray &frame);
    void writeCommandRaw(uchar command, const QByteArray &data, uchar address = 255);
    void identify(int address = 255);
    void readCards();

private:
    void take(char byte);
    /// The command in flight ends; the protocol's own commands go with it.
    void finishCurrent();

    QByteArray m_buffer;
    QDateTime m_previousChunk;
    int m_interval = 0;
    QTimer *m_periodTimer = nullptr;
    int m_repeats = 0;
};
