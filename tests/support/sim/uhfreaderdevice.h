#pragma once

#include "ptydevice.h"

#include <QByteArray>
#include <QList>

/// UHF transponder readers on one addressed line, on a real pseudo terminal. It takes the
/// host's request frames (0x0A, address, length, command, data, checksum) and answers as
/// the reader at `address`: clear buffer refills the tag buffer from the tags in the field,
/// identify tells how many tags are in the field (four bytes, big-endian), get tag hands
/// out up to `recordsPerAnswer` 14-byte records after three leading bytes. Requests to
/// other addresses, or all of them while `silent`, go unanswered. Frames and checksums are
/// built here on their own, so a test compares two implementations. Lives in the test's
/// thread.
class UHFReaderDevice : public PtyDevice
{
    Q_OBJECT

public:
    explicit UHFReaderDevice(QObject *parent = nullptr);

    static QByteArray answerFrame(quint8 address, quint8 status, const QByteArray &payload);

    quint8 address = 1;
    bool silent = false;
    int recordsPerAnswer = 2;
    /// The 14-byte records of the tags in the field.
    QList<QByteArray> tags;
    /// Every request frame taken, whole, in order.
    QList<QByteArray> requests;

    /// The command codes of the requests taken, as two hexadecimal digits each.
    QStringList commandCodes() const;

private:
    void take(const QByteArray &bytes);
    void answer(const QByteArray &request);

    QByteArray m_buffer;
    QList<QByteArray> m_unread;
};
