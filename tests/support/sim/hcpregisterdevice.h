#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>

/// A fiscal cash register speaking HCP on a real pseudo terminal. It takes request frames
/// (02h, or 03h with a 00h after the length; length; code and data; a 16-bit sum high byte
/// first), checked with its own sum, acknowledges each with 06h and answers with a frame in
/// the 02h form (one length byte) or the 01h form (two): a status (7Fh and a code) or data.
/// It then waits for the host's 06h; a 15h makes it repeat the frame. It keeps items with
/// their prices, five tax rates, the open receipt, day totals, the Z counter, its clock and
/// the texts it printed. A cancel (a sale of item FFh) with no receipt open is refused (38).
///
/// On demand it sends WAIT (08h) while busy, answers late, spoils an answer's sum, sends
/// stray bytes before an answer, repeats an answer in the other form, answers with a 01h
/// frame, refuses a chosen command with a code (218: no paper), NAKs a request, stays
/// silent or closes its side.
class HcpRegisterDevice : public PtyDevice
{
    Q_OBJECT

public:
    struct Item
    {
        QByteArray name;
        int tax = 0;
        qint64 cents = 0;
    };

    explicit HcpRegisterDevice(QObject *parent = nullptr);

    static quint16 sum(const QByteArray &bytes);
    /// An answer frame: the 02h form, or the 01h form when `wide`.
    static QByteArray answerFrame(const QByteArray &payload, bool wide = false);

    /// Every well-formed request: the code followed by the data.
    QList<QByteArray> commands() const { return m_commands; }
    QList<int> codes() const;
    /// Requests carried out (a repeat after a lost answer is carried out again).
    QList<QByteArray> executed() const { return m_executed; }
    bool waitForCommands(int count, int timeoutMs = 10000) const;
    int badFrames() const { return m_badFrames; }
    int naksHeard() const { return m_naksHeard; }

    // Register state.
    void setItem(int id, const Item &item) { m_items.insert(id, item); }
    QMap<int, Item> items() const { return m_items; }
    void setTaxRates(const QList<quint16> &hundredths) { m_taxRates = hundredths; }
    bool receiptOpen() const { return m_receiptOpen; }
    qint64 dayCents() const { return m_dayCents; }
    int zCounter() const { return m_zCounter; }
    int receipts() const { return m_receipts; }
    qint64 clockMs() const { return m_clockMs; }
    QList<QByteArray> printed() const { return m_printed; }

    // Faults.
    void waitBeforeAnswer(int count, int intervalMs = 20) { m_waits = count; m_waitInterval = intervalMs; }
    void setDelay(int ms) { m_delay = ms; }
    void spoilNextSum() { m_spoil = true; }
    void strayBeforeNext(const QByteArray &bytes) { m_stray = bytes; }
    void repeatInOtherForm() { m_otherForm = true; }
    void wideNext() { m_wide = true; }
    /// The next request with `code` is answered with status `status`.
    void failNext(quint8 code, int status) { m_failures.insert(code, status); }
    void nakNext() { m_nak = true; }
    /// Answers a request with this payload instead of its own.
    void setAnswer(quint8 code, const QByteArray &payload) { m_fixed.insert(code, payload); }
    void setSilent(bool silent) { m_silent = silent; }
    void disappear() { close(); }

private:
    void take(const QByteArray &bytes);
    void onRequest(const QByteArray &request);
    QByteArray execute(quint8 code, const QByteArray &data, bool &wide);
    void sendAnswer();

    QByteArray m_rx;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_executed;
    int m_badFrames = 0;
    int m_naksHeard = 0;
    QByteArray m_lastPayload;
    bool m_lastWide = false;
    bool m_awaitingAck = false;

    QMap<int, Item> m_items;
    QList<quint16> m_taxRates{2000, 1000, 0, 0, 0};
    bool m_receiptOpen = false;
    qint64 m_receiptCents = 0;
    qint64 m_paidCents = 0;
    qint64 m_dayCents = 0;
    int m_zCounter = 0;
    int m_receipts = 0;
    qint64 m_clockMs = 0;
    QList<QByteArray> m_printed;

    int m_waits = 0;
    int m_waitInterval = 20;
    int m_delay = 0;
    bool m_spoil = false;
    QByteArray m_stray;
    bool m_otherForm = false;
    bool m_wide = false;
    QMap<quint8, int> m_failures;
    bool m_nak = false;
    QMap<quint8, QByteArray> m_fixed;
    bool m_silent = false;
};
