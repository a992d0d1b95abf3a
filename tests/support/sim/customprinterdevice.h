#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// A CUSTOM receipt printer on a real pseudo terminal. It cuts frames "AA 55 11 00 01 02",
/// a length byte, the payload and a CRC-16/MCRF4XX (low byte first) out of the bytes it
/// hears, checks each with its own CRC code and keeps the payloads of the good ones; bad
/// frames are counted. The protocol has no answers, so the printer never says anything.
/// Lives in the test's thread.
class CustomPrinterDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit CustomPrinterDevice(QObject *parent = nullptr);

    static quint16 crc(const QByteArray &bytes);

    /// Payloads of the good frames, in order.
    QList<QByteArray> payloads() const { return m_payloads; }
    /// The payloads joined: the job as the printer prints it.
    QByteArray job() const;
    int badFrames() const { return m_bad; }
    bool waitForFrames(int count, int timeoutMs = 5000) const;

private:
    void take(const QByteArray &bytes);

    QByteArray m_pending;
    QList<QByteArray> m_payloads;
    int m_bad = 0;
};
