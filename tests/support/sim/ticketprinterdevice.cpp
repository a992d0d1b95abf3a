#include "ticketprinterdevice.h"

#include <QTest>

namespace {
const QByteArray kStatusRequest("\x10\x04\x01", 3);
const QByteArray kPaperRequest("\x1d\x72\x01", 3);
const QByteArray kCode39("\x1d\x6b\x04", 3);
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
        const int status = m_pending.indexOf(kStatusRequest);
        const int paper = m_pending.indexOf(kPaperRequest);
        if (status < 0 && paper < 0)
            return;
        if (paper < 0 || (status >= 0 && status < paper)) {
            m_pending.remove(0, status + kStatusRequest.size());
            write(QByteArray(1, m_ready ? '\x16' : '\x1e'));
        } else {
            m_tickets << m_pending.left(paper);
            m_pending.remove(0, paper + kPaperRequest.size());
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
    const int start = ticket.indexOf(kCode39);
    if (start < 0)
        return QByteArray();
    const int from = start + kCode39.size();
    const int end = ticket.indexOf('\0', from);
    return end < 0 ? QByteArray() : ticket.mid(from, end - from);
}
