#pragma once

#include "fiscal/tickets/ticketprinter.h"

class QTimer;

/// The ticket printer of car-park entry terminals: a ticket goes out only after the printer
/// reports itself ready, and the paper-status answer behind it is the proof that it was
/// printed. Each printout ends in exactly one `ticketCompleted` or `ticketFailed` (a later
/// printout that replaces a held one takes over its outcome), and `busy` stays set while a
/// ticket is under way, so a gate opens only for a printed ticket. Answers arrive through
/// `read`; a 5 s timer, child of the printer, drops a ticket the printer does not answer.
/// Owned by its QObject parent; lives on the GUI thread.
class Epson : public TicketPrinter
{
    Q_OBJECT

public:
    Q_INVOKABLE Epson();

public slots:
    /// Holds the printout and asks the printer for its status first.
    qint64 write(const QByteArray &data) override;
    /// Emits `received`, then classifies every byte in order.
    void read(const QByteArray &data) override;
    void readChar(char byte);
    /// A four-byte automatic status block is complete; nothing reads it yet.
    void newStatus();
    void timeout();

private:
    QByteArray m_ticket;
    QByteArray m_status = QByteArray(4, '\0');
    int m_position = 0;
    QTimer *m_timer = nullptr;
};
