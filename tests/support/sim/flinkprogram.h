#pragma once

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

/// The outside FLink program on an exchange folder: it takes each ".inp" command file (it
/// removes it), and writes the ".in$" answer beside it, as the program does: "SOk", "TOk",
/// "JOk;LastReceiptNumber;n" after the payment that settles the bill, "WOk;..." for the X
/// and Z reports, "UOk;..." for an item programmed, "JOk;ReadArticle;..." for an item read,
/// "NOk" for the cancel of the open receipt.
/// A test can make it answer with an error head, wait before taking a file, never take one,
/// take one and never answer (the next, or the one that settles a bill), answer late,
/// write an answer that cannot be opened for a while (a folder stands in its place: file
/// modes do not stop root), put an empty line or garbage into an answer. Lives in the
/// test's thread and polls the folder every 5 ms.
class FLinkProgram : public QObject
{
    Q_OBJECT

public:
    explicit FLinkProgram(const QString &folder, QObject *parent = nullptr);

    /// The contents of the command files taken, in order.
    QList<QByteArray> commands() const { return m_commands; }
    QList<QByteArray> answers() const { return m_answers; }
    int receiptNumber() const { return m_receiptNumber; }
    /// Item memory, as ReadArticle answers it: name, price and tax group (the eighth field).
    void setItem(int id, const QByteArray &name, double price, int tax);
    void setReport(qint64 totalCents, qint64 refundCents, int closure);

    /// The next answer to a command with this code gets `head` instead of the Ok head.
    void failNext(char code, const QByteArray &head) { m_failures[code] = head; }
    void setDelay(int ms) { m_delayMs = ms; }
    void setTaking(bool taking) { m_taking = taking; }
    /// Takes and answers the next command with this code, then no file more.
    void stopTakingAfter(char code) { m_stopAfter = code; }
    /// Whether a receipt is open: a sale taken and its bill not settled. A cancel ("N")
    /// drops it; with none open the cancel is refused ("NErr").
    bool receiptOpen() const { return m_due > 0.005; }
    /// Takes the next file and never answers it; with `lateMs` >= 0 answers it after that long.
    void swallowNext(int lateMs = -1)
    {
        m_swallow = true;
        m_lateMs = lateMs;
    }
    /// Takes the command that settles the next bill, prints the receipt, and never answers.
    void swallowSettling() { m_swallowSettling = true; }
    /// The next answer lies behind a folder of its name for `ms`.
    void lockNextAnswer(int ms) { m_lockMs = ms; }
    void addEmptyLineNext() { m_emptyLine = true; }
    void addGarbageNext(const QList<QByteArray> &lines) { m_garbage = lines; }

private:
    void poll();
    QByteArray answer(const QByteArray &content);
    void writeAnswer(const QString &base, const QByteArray &text);

    QDir m_dir;
    QTimer m_timer;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_answers;
    QHash<QString, qint64> m_seen;
    QHash<char, QByteArray> m_failures;
    QHash<int, QByteArray> m_items;
    int m_delayMs = 0;
    bool m_taking = true;
    char m_stopAfter = '\0';
    bool m_swallow = false;
    bool m_swallowSettling = false;
    int m_lateMs = -1;
    int m_lockMs = 0;
    bool m_emptyLine = false;
    QList<QByteArray> m_garbage;
    double m_due = 0;
    double m_paid = 0;
    int m_receiptNumber = 100;
    qint64 m_totalCents = 12345;
    qint64 m_refundCents = 345;
    int m_closure = 7;
};
