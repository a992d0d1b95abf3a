#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

/// A Tremol fiscal printer on a real pseudo terminal. It takes command frames (02h, LEN,
/// NBL, CMD, data, two checksum characters, 0Ah), checks them with its own checksum code and
/// answers a query with a data frame carrying the request's NBL and code, any other command
/// with an acknowledgement carrying two error characters, a bad frame with NAK. A frame that
/// repeats the last NBL gets the cached answer and is not carried out twice. It keeps a
/// printer's state: status, clock, serial, VAT and FM numbers, tax rates, payment names,
/// version, operators, items, the open receipt, receipt and Z counters, day totals, journal.
///
/// On demand it NAKs frames, sends RETRY while busy, answers late, spoils a checksum, answers
/// with a wrong NBL, cuts an answer, answers a chosen command with an error, runs out of
/// paper, keeps a receipt open from before, stays silent or closes its side.
class TremolPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit TremolPrinterDevice(QObject *parent = nullptr);

    static QByteArray checksum(const QByteArray &bytes);
    static QByteArray dataFrame(quint8 nbl, quint8 code, const QByteArray &data);
    static QByteArray ackFrame(quint8 nbl, char fpr, char cmd);

    /// Every well-formed frame, repeats included: the code followed by the data.
    QList<QByteArray> commands() const { return m_commands; }
    QList<quint8> sequences() const { return m_sequences; }
    /// Commands carried out.
    QList<QByteArray> executed() const { return m_executed; }
    QList<int> executedCodes() const;
    bool waitForCommands(int count, int timeoutMs = 5000) const;
    int badFrames() const { return m_badFrames; }

    // Printer state.
    void setPassword(const QByteArray &password) { m_password = password; }
    void setOperator(int number, const QByteArray &name, const QByteArray &password)
    {
        m_operators.insert(number, qMakePair(name, password));
    }
    QPair<QByteArray, QByteArray> operatorAt(int number) const { return m_operators.value(number); }
    /// The printer's clock runs this many seconds ahead of the system clock; unset when false.
    void setClock(qint64 offsetS, bool set = true) { m_clockOffsetS = offsetS; m_clockSet = set; }
    qint64 clockOffset() const { return m_clockOffsetS; }
    bool clockSet() const { return m_clockSet; }
    void setVersion(const QByteArray &version) { m_version = version; }
    void setVatAnswer(const QByteArray &data) { m_vat = data; }
    void setTaxRates(const QList<QByteArray> &rates) { m_taxRates = rates; }
    QList<QByteArray> taxRates() const { return m_taxRates; }
    void setReceiptNumber(int number) { m_receiptNumber = number; }
    int receiptNumber() const { return m_receiptNumber; }
    int zCounter() const { return m_zCounter; }
    void setZCounter(int z) { m_zCounter = z; }
    qint64 dayCents() const { return m_dayCents; }
    void setDayCents(qint64 cents) { m_dayCents = cents; }
    void setJournal(const QByteArray &text) { m_journal = text; }
    void setPaperOut(bool out) { m_paperOut = out; }
    void leaveReceiptOpen() { m_fiscalOpen = true; }
    bool fiscalOpen() const { return m_fiscalOpen; }
    QByteArray itemRecord(int id) const { return m_items.value(id); }
    void setItemRecord(int id, const QByteArray &record) { m_items.insert(id, record); }
    QByteArray displayLine(int line) const { return m_display.value(line); }
    /// The lines of the receipts printed (sales, payments, texts), in order.
    QList<QByteArray> printed() const { return m_printed; }

    // Faults.
    void nakNext(int count) { m_naks = count; }
    void retryBeforeAnswer(int count, int intervalMs = 30) { m_retries = count; m_retryInterval = intervalMs; }
    void setDelay(int ms) { m_delay = ms; }
    void spoilNextSum() { m_spoil = true; }
    void wrongNblNext() { m_wrongNbl = true; }
    void cutNext() { m_cut = true; }
    /// The next command with `code` is answered with these two error characters.
    void failNext(quint8 code, char fpr, char cmd) { m_failures.insert(code, qMakePair(fpr, cmd)); }
    /// Answers a command with this data frame instead of its own.
    void setAnswer(quint8 code, const QByteArray &data) { m_fixed.insert(code, data); }
    void setSilent(bool silent) { m_silent = silent; }
    void disappear() { close(); }

private:
    void take(const QByteArray &bytes);
    void onFrame(const QByteArray &frame);
    QByteArray execute(quint8 nbl, quint8 code, const QByteArray &data, bool &done);
    QByteArray status() const;
    void send(const QByteArray &answer, int retries);
    qint64 saleCents(const QByteArray &data);

    QByteArray m_rx;
    QList<QByteArray> m_commands;
    QList<quint8> m_sequences;
    QList<QByteArray> m_executed;
    int m_badFrames = 0;
    int m_lastNbl = -1;
    QByteArray m_lastAnswer;

    QByteArray m_password = "ABC123";
    QMap<int, QPair<QByteArray, QByteArray>> m_operators;
    qint64 m_clockOffsetS = 0;
    bool m_clockSet = true;
    QByteArray m_version = "FP15 Tremol 1.0";
    QByteArray m_serial = "ZT123456";
    QByteArray m_vat = "4400000012345FM12345678";
    QList<QByteArray> m_taxRates;
    QMap<int, QByteArray> m_items;
    QMap<int, QByteArray> m_display;
    bool m_fiscalOpen = false;
    bool m_ticketOpen = false;
    qint64 m_receiptCents = 0;
    QMap<int, qint64> m_groupCents;
    qint64 m_dayCents = 0;
    int m_receiptNumber = 0;
    int m_zCounter = 0;
    QByteArray m_journal;
    QList<QByteArray> m_printed;
    bool m_paperOut = false;

    int m_naks = 0;
    int m_retries = 0;
    int m_retryInterval = 30;
    int m_delay = 0;
    bool m_spoil = false;
    bool m_wrongNbl = false;
    bool m_cut = false;
    QMap<quint8, QPair<char, char>> m_failures;
    QMap<quint8, QByteArray> m_fixed;
    bool m_silent = false;
};
