#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QList>
#include <QMap>

/// A Datecs fiscal printer on a real pseudo terminal. It takes command frames (01h, LEN,
/// SEQ, CMD, data, 05h, four check bytes, 03h), checks LEN and the sum with its own code,
/// and answers each with data, six status bytes and the sum. It keeps a printer's state so
/// that its answers agree: the last SEQ with its answer (a frame that repeats it gets that
/// answer again and is not executed twice), an open receipt or ticket, operators, items,
/// tax rates, header lines, the journal, the receipt and Z counters and the cash. Each
/// fiscal receipt it closes goes into its journal as "FISKALNI RACUN", the sale lines,
/// "UKUPNO" with the total and "BF" with the receipt's number and the time.
///
/// On demand it NAKs frames, sends SYN while "printing", answers late, spoils a sum, cuts
/// or garbles an answer, answers with a stale SEQ or another command's code, reports paper
/// out or an open cover and refuses printing, keeps a receipt or ticket open from before,
/// stays silent, has its wire cut before or after a chosen command, loses the answer to a
/// command it carried out, or closes its side. Its cash sums in and out ('F') run from one Z
/// report to the next. Lives in the test's thread.
class DatecsPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    enum class Corruption { None, Cut, Garble };

    explicit DatecsPrinterDevice(QObject *parent = nullptr);

    /// A command frame as the host sends it, and an answer frame as the printer sends it.
    static QByteArray commandFrame(quint8 seq, quint8 code, const QByteArray &data);
    static QByteArray answerFrame(quint8 seq, quint8 code, const QByteArray &data, const QByteArray &status);

    /// Every well-formed command frame, repeats included: the code followed by the data.
    QList<QByteArray> commands() const { return m_commands; }
    /// The SEQ of each of `commands()`.
    QList<quint8> sequences() const { return m_sequences; }
    /// Commands carried out (a repeated SEQ is answered from the cache, not carried out).
    QList<QByteArray> executed() const { return m_executed; }
    bool waitForCommands(int count, int timeoutMs = 5000) const;
    /// Forgets the commands seen so far (a long run would otherwise keep every one).
    void forgetCommands()
    {
        m_commands.clear();
        m_sequences.clear();
        m_executed.clear();
    }
    /// The fiscal receipts closed so far, by the number the close answer carried: the
    /// printer's own journal of what it printed, whoever asked for it.
    QList<int> printedReceipts() const { return m_printed; }
    bool waitForExecuted(const QByteArray &command, int timeoutMs = 5000) const;
    int badFrames() const { return m_badFrames; }

    // Printer state.
    void setPassword(const QByteArray &password) { m_password = password; }
    /// The count of all receipts and of fiscal receipts printed so far.
    void setCounters(int all, int fiscal) { m_allCounter = all; m_fiscalCounter = fiscal; }
    void setClockSet(bool set) { m_clockSet = set; }
    void setPaperOut(bool out) { m_paperOut = out; }
    void setCoverOpen(bool open) { m_coverOpen = open; }
    /// A fiscal receipt left open from before, with its amount in cents.
    void leaveReceiptOpen(bool voidable, qint64 cents);
    void leaveTicketOpen() { m_ticketOpen = true; }
    /// Answers every close of a fiscal receipt with this data instead of the counters.
    void setCloseAnswer(const QByteArray &data) { m_closeAnswer = data; }
    /// The serial number the diagnostic information ('Z') names.
    void setSerial(const QByteArray &serial) { m_serial = serial; }
    void setAnswer(char code, const QByteArray &data) { m_fixedAnswers.insert(code, data); }
    /// Journal lines with no time of their own: every read range holds them.
    void setJournal(const QList<QByteArray> &lines);
    void setOperatorName(int id, const QByteArray &name) { m_operators.insert(id, name); }
    /// Makes the operator-name write have no effect.
    void setOperatorsLocked(bool locked) { m_operatorsLocked = locked; }

    bool fiscalOpen() const { return m_fiscalOpen; }
    bool ticketOpen() const { return m_ticketOpen; }
    int receiptCounter() const { return m_fiscalCounter; }
    int zCounter() const { return m_zCounter; }
    qint64 cashCents() const { return m_cashCents; }
    QList<QByteArray> taxRates() const { return m_taxRates; }
    QByteArray headerLine(int line) const { return m_header.value(line); }
    QByteArray operatorName(int id) const { return m_operators.value(id); }
    QByteArray itemName(int id) const { return m_items.value(id).name; }
    int logoRows() const { return m_logoRows; }
    QByteArray displayLine(int line) const { return m_display.value(line); }

    // Faults.
    void nakNext(int count) { m_naks = count; }
    /// The next answers are preceded by `count` SYN bytes, `intervalMs` apart.
    void synBeforeAnswer(int count, int intervalMs = 30) { m_syns = count; m_synInterval = intervalMs; }
    void setDelay(int ms) { m_delay = ms; }
    void spoilNextSum() { m_spoil = true; }
    void corruptNext(Corruption kind) { m_corruption = kind; }
    void staleSequenceNext() { m_stale = true; }
    void wrongCodeNext() { m_wrongCode = true; }
    void setSilent(bool silent) { m_silent = silent; }
    /// Where a wire cut falls, at the next frame of a command: `Before` it reaches the
    /// printer (nothing of it is carried out, and nothing answers from then on), or once the
    /// printer has carried it out, its answer lost: then nothing answers (`AfterSilent`), or
    /// the next frames are each refused with a NAK (`AfterNaks`, the count given to `cutAt`).
    enum class Cut { Before, AfterSilent, AfterNaks };
    void cutAt(char code, Cut where, int naks = 0)
    {
        m_cutCode = code;
        m_cut = where;
        m_cutNaks = naks;
    }
    /// The wire is whole again: the printer answers.
    void mend()
    {
        m_cutCode = -1;
        m_silent = false;
        m_naks = 0;
    }
    /// Carries out the next command and loses its whole answer on the wire (the answer is
    /// still kept for a frame that repeats its SEQ).
    void loseNextAnswer() { m_loseAnswer = true; }
    bool isSilent() const { return m_silent; }
    /// The printer goes away: its side closes.
    void disappear() { close(); }

signals:
    /// A command was carried out (or refused) and its answer has left: the code and the data.
    void commandAnswered(const QByteArray &command);

private:
    struct Item
    {
        QByteArray label;
        QByteArray price;
        QByteArray name;
    };

    void take(const QByteArray &bytes);
    void onFrame(const QByteArray &frame);
    QByteArray execute(quint8 code, const QByteArray &data, bool &refused);
    QByteArray item(const QByteArray &data);
    void sale(const QByteArray &data);
    QByteArray status(bool refused) const;
    void send(QByteArray answer, int syns);

    QByteArray m_rx;
    bool m_inFrame = false;
    QList<QByteArray> m_commands;
    QList<quint8> m_sequences;
    QList<QByteArray> m_executed;
    int m_badFrames = 0;
    int m_lastSeq = -1;
    QByteArray m_lastAnswer;

    QByteArray m_password;
    bool m_clockSet = true;
    bool m_paperOut = false;
    bool m_coverOpen = false;
    bool m_fiscalOpen = false;
    bool m_voidable = true;
    bool m_ticketOpen = false;
    qint64 m_receiptCents = 0;
    qint64 m_paidCents = 0;
    qint64 m_dayCents = 0;
    qint64 m_cashCents = 0;
    qint64 m_inCents = 0;
    qint64 m_outCents = 0;
    int m_allCounter = 0;
    int m_fiscalCounter = 0;
    int m_zCounter = 0;
    int m_journalAt = 0;
    int m_logoRows = 0;
    QByteArray m_closeAnswer;
    QByteArray m_serial = "DT000001";
    QMap<char, QByteArray> m_fixedAnswers;
    /// The electronic journal: each line with the moment it was printed (none for lines
    /// given by `setJournal`). A read ("R,A,from,to") takes the lines of its range.
    QList<QPair<QDateTime, QByteArray>> m_journal;
    QList<QByteArray> m_journalRead;
    QList<int> m_printed;
    QList<QByteArray> m_receiptLines;
    QMap<int, QByteArray> m_operators;
    bool m_operatorsLocked = false;
    QMap<int, Item> m_items;
    QMap<int, QByteArray> m_prices;
    QList<QByteArray> m_taxRates;
    QMap<int, QByteArray> m_header;
    QMap<int, QByteArray> m_display;

    int m_naks = 0;
    int m_syns = 0;
    int m_synInterval = 30;
    int m_delay = 0;
    bool m_spoil = false;
    Corruption m_corruption = Corruption::None;
    bool m_stale = false;
    bool m_wrongCode = false;
    bool m_silent = false;
    int m_cutCode = -1;
    Cut m_cut = Cut::Before;
    int m_cutNaks = 0;
    bool m_loseAnswer = false;
};
