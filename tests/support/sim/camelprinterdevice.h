#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QHash>
#include <QList>

/// A CAMEL fiscal printer on a real pseudo terminal. It takes framed commands (STX, bytes,
/// ETX, XOR of the bytes after STX) and the bare status queries ENQ and DC1, answers a
/// frame with ACK, or with the answer frame set for that command, or as the test tells it
/// (NAK a number of times, refuse with ENQ, keep silent, spoil a check byte). Its own
/// status frames carry the status and error bytes set by the test. The ACK that confirms
/// one of its frames is counted, not answered; an ACK after its refusal is answered with a
/// status frame. Its check is computed here, so a test compares two implementations.
/// Lives in the test's thread.
class CamelPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit CamelPrinterDevice(QObject *parent = nullptr);

    static QByteArray frame(const QByteArray &data);

    /// What came from the host, one entry per command: a frame's inner bytes, or the bare
    /// byte; confirming ACKs are not listed.
    QList<QByteArray> commands() const { return m_commands; }
    bool waitForCommands(int count, int timeoutMs = 5000) const;
    int acknowledgements() const { return m_acks; }

    void setStatus(quint8 status, quint8 error) { m_status = status; m_error = error; }
    /// STATUS2 answers; each query takes the first, the last one stays.
    void setStatus2(const QList<quint8> &answers) { m_status2 = answers; }
    void setAnswer(const QByteArray &command, const QByteArray &data) { m_answers[command] = data; }
    void nakNext(int count) { m_naks = count; }
    void refuse(const QByteArray &command) { m_refused = command; }
    void setSilent(bool silent) { m_silent = silent; }
    /// Every answer (frame or bare byte) leaves this long after the command came in.
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    /// Paper out: the error byte of the status frames becomes 41h (general error, paper).
    void setPaperOut(bool out) { m_error = out ? 0x41 : 0x40; }
    void spoilNextFrame() { m_spoil = true; }

private:
    void take(const QByteArray &bytes);
    void onByte(quint8 byte);
    void onFrame(const QByteArray &data, quint8 check);
    void answer(const QByteArray &bytes);
    void send(const QByteArray &bytes);

    QList<QByteArray> m_commands;
    QByteArray m_frame;
    bool m_inFrame = false;
    bool m_checkNext = false;
    bool m_ackAwaited = false;
    bool m_refusing = false;
    int m_acks = 0;
    quint8 m_status = 0x20;
    quint8 m_error = 0x40;
    QList<quint8> m_status2 {0x01};
    QHash<QByteArray, QByteArray> m_answers;
    QByteArray m_refused;
    int m_naks = 0;
    bool m_silent = false;
    bool m_spoil = false;
    int m_delayMs = 0;
};
