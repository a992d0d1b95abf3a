#pragma once

#include "ptydevice.h"

#include <QMap>
#include <QStringList>

/// The device end of `FakeFiscalPrinter`'s line protocol on a real pseudo terminal: a fiscal
/// printer with an item memory, tax rates, header, footer, journal, receipt and Z numbers and
/// the day's turnover and cash. A test can make it answer late, keep silent for a number of
/// lines, refuse a command code, spoil its next answer, answer with a stale sequence number,
/// or disappear. A command repeated under the number it was answered with gets the same
/// answer again without being done twice, so a lost answer never prints twice. Lives in the
/// test's thread.
class FakeFiscalPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    struct Item
    {
        QString name;
        int tax = 0;
        double price = 0;
    };
    /// One command as it arrived: its code and fields.
    struct Line
    {
        char code = 0;
        QStringList fields;
    };

    explicit FakeFiscalPrinterDevice(QObject *parent = nullptr);

    QMap<int, Item> items;
    QList<double> taxRates { 21, 7, 0 };
    QString vatNumber = QStringLiteral("02345678");
    QString header;
    QString footer;
    QStringList journal;
    int receiptNumber = 0;
    int zNumber = 0;
    double dayTotal = 0;
    double cash = 0;
    bool receiptOpen = false;

    QList<Line> lines() const { return m_lines; }
    /// The codes of the commands that arrived, in order.
    QByteArray codes() const;
    bool waitForCode(char code, int timeoutMs = 5000) const;
    qint64 bytesIn() const { return m_bytesIn; }
    qint64 bytesOut() const { return m_bytesOut; }

    void setDelay(int ms) { m_delayMs = ms; }
    void beSilentFor(int lines) { m_silentLines = lines; }
    void refuse(char code) { m_refused = code; }
    void spoilNextAnswer() { m_spoil = true; }
    void answerStaleNext() { m_stale = true; }
    /// The next receipt is closed without a readable receipt number in the answer.
    void closeWithoutNumberNext() { m_numberless = true; }
    /// Commands with `code` are done when they arrive, but their answer is kept back until
    /// `releaseHeld`; a repeat of a held command is neither done again nor answered.
    void holdAnswersTo(char code) { m_heldCode = code; }
    /// Sends the answers kept back, in order, and stops holding.
    void releaseHeld();
    /// The device goes away mid-line: nothing is answered any more.
    void disappear() { close(); }

private:
    void take(const QByteArray &bytes);
    void onLine(const QByteArray &line);
    QString perform(char code, const QStringList &fields, bool &ok);
    void send(const QByteArray &line);

    QByteArray m_input;
    QList<Line> m_lines;
    double m_receiptTotal = 0;
    QStringList m_receiptText;
    int m_delayMs = 0;
    int m_silentLines = 0;
    char m_refused = 0;
    bool m_spoil = false;
    bool m_stale = false;
    bool m_numberless = false;
    char m_heldCode = 0;
    QList<QByteArray> m_held;
    int m_lastSequence = -1;
    QByteArray m_lastReply;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
};
