#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>

/// A QUORION cash register with a fiscal module on a real pseudo terminal. It takes DLE
/// frames (DLE STX, payload with DLE doubled, DLE ETX, CRC-16/MODBUS high byte first),
/// checked with its own CRC code, and answers in the same framing with runs of 00h and FFh
/// coded as the register codes them. A command gets an ACK payload with an error code and a
/// status block (state R/O/N, receipt number, serial, "dd.MM.yyyy HH:mm", "|" counters), or
/// data payloads each waiting for the host's ACK and closed by EOT (tax rates, item
/// records, system report, journal). It keeps items, eight tax rates, the receipt state and
/// number, the Z counter, day totals and its clock.
///
/// On demand it answers with NAK, sends SYN while busy, answers late, spoils a CRC, sends
/// DLE NAK, answers a chosen command with an error code, keeps a receipt or a non-fiscal
/// block open from before, cuts its status blocks, stays silent or closes its side.
class QuorionRegisterDevice : public PtyDevice
{
    Q_OBJECT

public:
    struct Item
    {
        QByteArray name;
        int tax = 0;
        QByteArray price;
    };

    explicit QuorionRegisterDevice(QObject *parent = nullptr);

    static quint16 crc(const QByteArray &bytes);
    /// A frame as the register sends it, with runs of 00h and FFh coded.
    static QByteArray frame(const QByteArray &payload);
    static QByteArray compress(const QByteArray &payload);
    /// An ACK payload: code, state, receipt number (bytes 11 to 14), serial (18 to 34),
    /// register time (35 to 50, "dd.MM.yyyy HH:mm") and the "|" counters from byte 52 on.
    static QByteArray statusPayload(int code, char state, quint32 number, const QByteArray &serial,
                                    const QByteArray &when, const QList<qint64> &counters);

    /// Every good command payload from the host, repeats included (ACKs not counted).
    QList<QByteArray> commands() const { return m_commands; }
    /// Commands carried out.
    QList<QByteArray> executed() const { return m_executed; }
    bool waitForCommands(int count, int timeoutMs = 10000) const;
    int acks() const { return m_acks; }
    int badFrames() const { return m_badFrames; }

    // Register state.
    char state() const { return m_state; }
    void leaveReceiptOpen() { m_state = 'O'; }
    void leaveBlockOpen() { m_state = 'N'; }
    void setTaxRate(int index, quint32 hundredths) { m_taxRates[index] = hundredths; }
    void setItem(int id, const Item &item) { m_items.insert(id, item); }
    QMap<int, Item> items() const { return m_items; }
    void setReceiptNumber(quint32 number) { m_receiptNumber = number; }
    quint32 receiptNumber() const { return m_receiptNumber; }
    int zCounter() const { return m_zCounter; }
    void setZCounter(int z) { m_zCounter = z; }
    qint64 dayCents() const { return m_dayCents; }
    void setDayCents(qint64 cents) { m_dayCents = cents; }
    /// The register's clock runs this many seconds ahead of the system clock.
    void setClockOffset(qint64 seconds) { m_clockOffsetS = seconds; }
    qint64 clockOffset() const { return m_clockOffsetS; }
    void setClockUnreadable(bool unreadable) { m_clockUnreadable = unreadable; }
    void setJournal(const QList<QByteArray> &lines) { m_journal = lines; }
    /// Status blocks are cut to this many bytes (negative: whole).
    void setStatusLength(int length) { m_statusLength = length; }
    QByteArray displayLine(int line) const { return m_display.value(line); }
    QByteArray operatorName() const { return m_operator; }
    /// What the receipts printed: sales as "item x quantity @ cents", discounts, payments,
    /// barcodes and ticket lines, in order.
    QList<QByteArray> printed() const { return m_printed; }
    qint64 drawerCents() const { return m_drawerCents; }

    // Faults.
    void nakNext(int count) { m_naks = count; }
    void synBeforeAnswer(int count) { m_syns = count; }
    void setDelay(int ms) { m_delay = ms; }
    void spoilNextCrc() { m_spoil = true; }
    void dleNakNext() { m_dleNak = true; }
    /// The next command starting with `prefix` is refused with `code`.
    void failNext(const QByteArray &prefix, int code) { m_failures.insert(prefix, code); }
    void setSilent(bool silent) { m_silent = silent; }
    void disappear() { close(); }

private:
    void take(const QByteArray &bytes);
    void onPayload(const QByteArray &payload);
    void answer(const QList<QByteArray> &payloads);
    void sendNext();
    QList<QByteArray> execute(const QByteArray &command, int &code);
    QByteArray status(int code) const;
    void keyRun(const QByteArray &command, int &code);
    QDateTime clock() const;

    // Receiver.
    QByteArray m_rx;
    bool m_inFrame = false;
    bool m_escape = false;
    int m_crcToCome = 0;

    QList<QByteArray> m_commands;
    QList<QByteArray> m_executed;
    QList<QByteArray> m_outbox;
    int m_acks = 0;
    int m_badFrames = 0;

    char m_state = 'R';
    QMap<int, quint32> m_taxRates;
    QMap<int, Item> m_items;
    quint32 m_receiptNumber = 100;
    int m_zCounter = 0;
    int m_cnfCounter = 0;
    qint64 m_dayCents = 0;
    qint64 m_receiptCents = 0;
    qint64 m_paidCents = 0;
    qint64 m_lastSaleCents = 0;
    qint64 m_drawerCents = 0;
    qint64 m_clockOffsetS = 0;
    bool m_clockUnreadable = false;
    int m_statusLength = -1;
    QList<QByteArray> m_journal;
    QMap<int, QByteArray> m_display;
    QByteArray m_operator;
    QList<QByteArray> m_printed;
    QByteArray m_serial = "QF12345678";
    QByteArray m_closedStatus;

    int m_naks = 0;
    int m_syns = 0;
    int m_delay = 0;
    bool m_spoil = false;
    bool m_dleNak = false;
    QMap<QByteArray, int> m_failures;
    bool m_silent = false;
};
