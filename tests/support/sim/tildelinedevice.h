#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// The devices of one RS-485 multi-drop line with tilde framing (card readers, relay
/// boards), played on one real pseudo terminal. A device sends a frame for its bus
/// address ("~", the address, a blank, the payload, for a checked address the check
/// character, CR); the frames the host sends are sorted by address. Lives in the test's
/// thread.
class TildeLineDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit TildeLineDevice(QObject *parent = nullptr);

    /// A frame from the device at `address`; `checked` adds the check character.
    void sendFrame(const QByteArray &address, const QByteArray &payload, bool checked = false);
    /// A card held to the reader at `address`: "k" and the code.
    void presentCard(const QByteArray &address, const QByteArray &code, bool checked = false)
    {
        sendFrame(address, "k" + code, checked);
    }

    /// The payloads the host sent to `address` so far, in order (a check character, when
    /// `checked`, removed).
    QList<QByteArray> framesTo(const QByteArray &address, bool checked = false) const;
    bool waitForFrames(const QByteArray &address, int count, int timeoutMs = 10000, bool checked = false) const;

    /// The check character of the bytes between "~" and it: their XOR, moved out of the
    /// framing bytes (below blank up by 32, 126 and 127 to "a" and "b").
    static char checkCharacter(const QByteArray &covered);
};
