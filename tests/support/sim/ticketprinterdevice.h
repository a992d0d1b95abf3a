#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// An ESC/POS ticket printer with status on a real pseudo terminal, as car-park entry
/// terminals have: it answers the real-time status request (DLE EOT 1) with "online"
/// (0x16) or, while `setReady(false)`, with "offline" (0x1E); every paper sensor request
/// (GS r 1) ends a ticket, which it keeps, and is answered "paper present" (0x00). Lives
/// in the test's thread.
class TicketPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit TicketPrinterDevice(QObject *parent = nullptr);

    void setReady(bool ready) { m_ready = ready; }
    /// The tickets printed so far: the bytes before each paper sensor request.
    QList<QByteArray> tickets() const { return m_tickets; }
    bool waitForTickets(int count, int timeoutMs = 10000) const;
    /// The text of a CODE39 barcode (GS k 4 … NUL) in `ticket`; empty when it has none.
    static QByteArray barcode(const QByteArray &ticket);

private:
    void collect(const QByteArray &bytes);

    bool m_ready = true;
    QByteArray m_pending;
    QList<QByteArray> m_tickets;
};
