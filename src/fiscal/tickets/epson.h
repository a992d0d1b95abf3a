#pragma once

#include "fiscal/tickets/ticketprinter.h"

class QTimer;

/// The ticket printer of car-park entry terminals: a ticket goes out only after the printer
/// reports itself ready, and the paper-status answer to the request sent behind that
/// ticket's bytes is the proof that it was printed; an answer that arrives at any other
/// moment proves nothing and is ignored, and an answer reporting the paper roll's end fails
/// the ticket. Each printout ends in exactly one `ticketCompleted` or `ticketFailed`; a
/// printout that arrives while one is under way waits its turn. `busy` stays set while any
/// printout is held, so a gate opens only for a printed ticket. Answers arrive through
/// `read`; a 5 s timer, child of the printer, drops a ticket the printer does not answer.
/// Owned by its QObject parent; lives on the GUI thread.
class Epson : public TicketPrinter
{
    Q_OBJECT

public:
    Q_INVOKABLE Epson();

public slots:
    /// Queues the printout; the first one held asks the printer for its status.
    qint64 write(const QByteArray &data) override;
    /// Emits `received`, then classifies every byte in order.
    void read(const QByteArray &data) override;
    void readChar(char byte);
    /// A four-byte automatic status block is complete; nothing reads it yet.
    void newStatus();
    void timeout();

private:
    enum class Step { Idle, AwaitingReady, AwaitingPaper };
    /// Asks for the status before the first waiting printout, when none is under way.
    void startNext();
    /// Ends the printout under way with its one outcome and starts the next.
    void finish(bool printed, bool idleFirst = false);

    QList<QByteArray> m_waiting;
    Step m_step = Step::Idle;
    QByteArray m_status = QByteArray(4, '\0');
    int m_position = 0;
    QTimer *m_timer = nullptr;
};
