#include "ticketprinterdevice.h"

#include <QTest>

namespace {
const QByteArray kTicketPrinterStatusRequest("\x10\x04\x01", 3);
const QByteArray kTicketPrinterPaperRequest("\x1d\x72\x01", 3);
const QByteArray kTicketPrinterCode39("\x1d\x6b\x04", 3);
} // namespace

TicketPrinterDevice::TicketPrinterDevice(QObject *parent)
    : PtyDevice(parent)
{
    connect(this, &PtyDevice::bytesReceived, this, &TicketPrinterDevice::collect);
}

void TicketPrinterDevice::collect(const QByteArray &bytes)
{
    m_pending += bytes;
    for (;;) {
        const int status = m_pending.indexOf(kTicketPrinterStatusRequest);
        const int paper = m_pending.indexOf(kTicketPrinterPaperRequest);
        if (status < 0 && paper < 0)
            return;
        if (paper < 0 || (status >= 0 && status < paper)) {
            m_pending.remove(0, status + kTicketPrinterStatusRequest.size());
            write(QByteArray(1, m_ready ? '\x16' : '\x1e'));
        } else {
            m_tickets << m_pending.left(paper);
            m_pending.remove(0, paper + kTicketPrinterPaperRequest.size());
            write(QByteArray(1, '\0'));
        }
    }
}

bool TicketPrinterDevice::waitForTickets(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_tickets.size() >= count; }, timeoutMs);
}

QByteArray TicketPrinterDevice::barcode(const QByteArray &ticket)
{
    const int start = ticket.indexOf(kTicketPrinterCode39);
    if (start < 0)
        return QByteArray();
    const int from = start + kTicketPrinterCode39.size();
    const int end = ticket.indexOf('\0', from);
    return end < 0 ? QByteArray() : ticket.mid(from, end - from);
}
