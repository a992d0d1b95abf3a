#pragma once

#include "io/command.h"
#include "trade/cards/cardreader.h"

#include <QDateTime>

class QTimer;

/// A UHF transponder reader at one `address` on a `UHFProtocol` line, found by path with
/// `setProcessor`. Every `interval` ms it sends, when its command is idle and a poll is
/// due, the next command of its cycle: clear the tag buffer, identify (how many tags are
/// in the field) until there are tags, then get tag records until none are left; each
/// 14-byte record becomes a card code of 28 lower-case hexadecimal digits for the card
/// reader base. An answer makes the next poll due at once; otherwise polls are a second
/// apart. Time is read through `SystemClock`. Lives and works on the GUI thread.
class UHFReader : public CardReader
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(uchar address READ address WRITE setAddress NOTIFY addressChanged)

public:
    enum State { Reboot = 0, InitBaud = 1, ClearBuffer = 2, Identify = 3, GetTag = 4 };
    Q_ENUM(State)

    Q_INVOKABLE explicit UHFReader(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    uchar address() const { return m_address; }
    State state() const { return m_state; }
    quint32 tagCount() const { return m_tagCount; }

    static constexpr quint8 kClearBuffer = 0x44;
    static constexpr quint8 kIdentify = 0x80;
    static constexpr quint8 kGetTag = 0x40;
    static constexpr int kRecordLength = 14;
    /// Payload bytes before the first tag record.
    static constexpr int kRecordsOffset = 3;
    /// Polls without an answer are this far apart.
    static constexpr qint64 kPollPauseMs = 1000;

signals:
    void intervalChanged(int interval);
    void addressChanged(uchar address);

public slots:
    /// 0 stops polling.
    void setInterval(int interval);
    void setAddress(uchar address);
    void onTimer();
    void commandStateChanged(Command::State state);
    void decodeResponse();

private:
    void fillCommand(quint8 code, const QString &name, const QByteArray &data, int timeout);
    void decodeCount(const QByteArray &payload);
    void decodeTags(const QByteArray &payload);

    uchar m_address = 1;
    int m_interval = 0;
    QTimer *m_pollTimer = nullptr;
    State m_state = ClearBuffer;
    quint32 m_tagCount = 0;
    QDateTime m_nextPoll;
};
