#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>

/// A fiscal Epson TM-T81F on a real pseudo terminal. It takes frames (AA 55 00, SEQ, CMD,
/// LEN, data, CHK), checks them with its own checksum code and answers each with a frame
/// carrying the request's SEQ and CMD; a frame repeating the last executed SEQ gets the
/// cached answer and is not carried out twice. It keeps a printer's state: the receipt (open,
/// transactions, amount due, closed word, receipt counter), items, tax rates, PIB, operator,
/// day totals with the Z counter, clock and summer time, display. Plain-text lines "KLEN"
/// and "SKLEN" are answered with journal text outside frames.
///
/// On demand it reports itself busy (71h) a number of times, reports an error (6Fh), refuses
/// a command (00 00, with an error code the receipt status then shows), holds its answers
/// until released, spoils a checksum, splits an answer over chunks with pauses, sends an
/// answer twice, echoes the request, answers with a stale SEQ, keeps silent or closes.
class EpsonFiscalDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit EpsonFiscalDevice(QObject *parent = nullptr);

    static quint8 checksum(const QByteArray &body);
    static QByteArray frame(quint8 seq, quint8 cmd, const QByteArray &data);

    /// Every well-formed frame (repeats included): CMD followed by the data.
    QList<QByteArray> commands() const { return m_commands; }
    QList<quint8> sequences() const { return m_sequences; }
    /// The commands carried out.
    QList<QByteArray> executed() const { return m_executed; }
    QList<int> executedCodes() const;
    bool waitForCommands(int count, int timeoutMs = 5000) const;
    int badFrames() const { return m_badFrames; }
    /// Plain-text lines received outside frames.
    QList<QByteArray> textLines() const { return m_textLines; }

    // Printer state.
    struct Item
    {
        qint64 price = 0;
        int group = 1;
        QByteArray name;
    };
    void setItem(quint32 id, qint64 priceCents, int group, const QByteArray &name);
    bool hasItem(quint32 id) const { return m_items.contains(id); }
    Item item(quint32 id) const { return m_items.value(id); }
    int itemCount() const { return m_items.size(); }
    void setTaxRates(const QList<int> &hundredths) { m_rates = hundredths; }
    QList<int> taxRates() const { return m_rates; }
    void setPib(const QByteArray &pib) { m_pib = pib; }
    QByteArray operatorRecord() const { return m_operator; }
    void setOperatorRecord(const QByteArray &record) { m_operator = record; }
    void setReceiptCounter(quint32 counter) { m_receiptCounter = counter; }
    quint32 receiptCounter() const { return m_receiptCounter; }
    bool receiptOpen() const { return m_open; }
    qint64 dayCents() const;
    qint64 depositCents(int type) const { return m_deposits.value(type); }
    qint64 withdrawalCents(int type) const { return m_withdrawals.value(type); }
    qint64 paymentCents(int type) const { return m_payments.value(type); }
    void setZCounter(int z) { m_zCounter = z; }
    int zCounter() const { return m_zCounter; }
    void setClock(const QDateTime &clock) { m_clock = clock; }
    QDateTime clock() const { return m_clock; }
    bool summerTime() const { return m_summer; }
    QByteArray display() const { return m_display; }
    QList<QByteArray> printedTexts() const { return m_texts; }
    void setJournal(const QByteArray &text) { m_journal = text; }
    /// Status to send while no receipt status would show the real one: a short status.
    void shortenStatus(int size) { m_statusSize = size; }

    // Faults. Those of the next answer hit only frames of `targetCode` when it is set.
    void setTargetCode(int cmd) { m_target = cmd; }
    void busyNext(int count) { m_busy = count; }
    void errorNext(quint8 code)
    {
        m_error = code;
        m_errorArmed = true;
    }
    /// The next command `cmd`, once `skip` of them are carried out, is refused: its answer
    /// 00 00 (00 00 and `error` for 2Eh), and the receipt status shows `error`.
    void refuseNext(quint8 cmd, quint16 error = 0, int skip = 0)
    {
        m_refuseCmd = cmd;
        m_refuseError = error;
        m_refuseSkip = skip;
    }
    /// Answers wait until `release`.
    void holdAnswers(bool hold) { m_hold = hold; }
    void release();
    int heldAnswers() const { return m_held.size(); }
    void spoilNext(int count = 1) { m_spoil = count; }
    /// The next answer goes out in `pieces` chunks, `pauseMs` apart.
    void splitNext(int pieces, int pauseMs)
    {
        m_pieces = pieces;
        m_pauseMs = pauseMs;
    }
    void duplicateNext() { m_duplicate = true; }
    void staleSeqNext() { m_stale = true; }
    /// A line that echoes every frame before the answer.
    void setEcho(bool echo) { m_echo = echo; }
    void setSilent(bool silent) { m_silent = silent; }
    /// Answers a command with this data instead of its own.
    void setAnswer(quint8 cmd, const QByteArray &data) { m_fixed.insert(cmd, data); }

private:
    void take(const QByteArray &bytes);
    void onFrame(const QByteArray &frame);
    void onText(const QByteArray &line);
    QByteArray execute(quint8 cmd, const QByteArray &data, bool &executed);
    QByteArray transaction(const QByteArray &data);
    QByteArray status() const;
    QByteArray xRecord() const;
    QByteArray itemRecord(quint32 id) const;
    void send(const QByteArray &bytes, bool targeted = false);
    void sendNow(const QByteArray &bytes, bool targeted = false);
    void closeReceipt();
    void refuse(quint16 error) { m_statusError = error; }

    QByteArray m_rx;
    QList<QByteArray> m_commands;
    QList<quint8> m_sequences;
    QList<QByteArray> m_executed;
    QList<QByteArray> m_textLines;
    int m_badFrames = 0;
    int m_lastSeq = -1;
    QByteArray m_lastAnswer;

    QMap<quint32, Item> m_items;
    QList<int> m_rates { 2100, 700, 0, 0, 0, 0 };
    QByteArray m_pib = "02000123";
    QByteArray m_operator;
    QDateTime m_clock;
    bool m_summer = false;
    QByteArray m_display;
    QList<QByteArray> m_texts;
    QByteArray m_journal = "KLEN 0001\r\n";
    int m_statusSize = 41;

    // The receipt.
    bool m_open = false;
    bool m_closed = false;
    bool m_paying = false;
    quint16 m_lastCmd = 0;
    quint16 m_statusError = 0;
    int m_transactions = 0;
    qint64 m_lastTransaction = 0;
    qint64 m_lastSale = 0;
    int m_lastGroup = 0;
    qint64 m_due = 0;
    qint64 m_paid = 0;
    qint64 m_amount = 0;
    QMap<int, qint64> m_receiptGroups;
    QMap<int, qint64> m_receiptPayments;
    quint32 m_receiptCounter = 100;
    int m_fiscalSlips = 0;

    // The day.
    QMap<int, qint64> m_groups;
    QMap<int, qint64> m_payments;
    QMap<int, qint64> m_deposits;
    QMap<int, qint64> m_withdrawals;
    int m_customers = 0;
    int m_depositCount = 0;
    int m_withdrawalCount = 0;
    int m_zCounter = 0;

    // Faults.
    int m_target = -1;
    int m_busy = 0;
    quint8 m_error = 0;
    bool m_errorArmed = false;
    int m_refuseCmd = -1;
    quint16 m_refuseError = 0;
    int m_refuseSkip = 0;
    bool m_hold = false;
    QList<QByteArray> m_held;
    int m_spoil = 0;
    int m_pieces = 0;
    int m_pauseMs = 0;
    bool m_duplicate = false;
    bool m_stale = false;
    bool m_echo = false;
    bool m_silent = false;
    QMap<quint8, QByteArray> m_fixed;
};
