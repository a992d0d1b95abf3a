#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// A text-line card reader on a tilde multi-drop line, on a real pseudo terminal: it sends
/// its lines as frames for its bus address ("~", the address, a blank, the line, CR) and
/// collects the lines the host sends back to that address. `writeOld` sends a frame of the
/// older framing ("~", an address byte, the command, CR) as it is. Lives in the test's
/// thread.
class CardReaderHEXDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit CardReaderHEXDevice(const QByteArray &busAddress, QObject *parent = nullptr);

    /// One line from the reader, framed for its bus address.
    void sendLine(const QByteArray &line);
    /// A card held to the reader: "k" and the payload.
    void presentCard(const QByteArray &payload) { sendLine("k" + payload); }
    void pressButton() { sendLine("t"); }
    void writeOld(quint8 address, const QByteArray &command);

    /// The payloads of the frames the host sent to this address so far, in order.
    QList<QByteArray> answers() const;
    bool waitForAnswers(int count, int timeoutMs = 5000) const;

private:
    QByteArray m_busAddress;
};
