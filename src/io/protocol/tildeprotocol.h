#pragma once

#include "io/receivelimit.h"
#include "protocollayer.h"

/// The multi-drop layer of RS-485 lines shared by card readers, PLC boards and LED
/// displays. A frame is "~", the device address, the delimiter byte, a percent-escaped
/// payload of at most `bufferSize` bytes, a one-byte XOR check character for addresses
/// registered with "#", and a carriage return. Writes of a master become frames for its
/// address; each frame read from the line becomes one call of the addressed master's
/// `read` slot (queued when the master lives in another thread) and one `received`.
/// Faults are warnings; the frame is dropped and reception resumes at the next "~". A
/// payload longer than `receiveLimit` bytes is dropped the same way, with one warning.
/// Frames may arrive in any number of pieces. Lives in the thread of its slave's owner.
class TildeProtocol : public ProtocolLayer
{
    Q_OBJECT
    Q_PROPERTY(int addressDelimiter READ addressDelimiter WRITE setAddressDelimiter NOTIFY addressDelimiterChanged)
    Q_PROPERTY(int bufferSize READ bufferSize WRITE setBufferSize NOTIFY bufferSizeChanged)
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit TildeProtocol(QObject *parent = nullptr);

    int addressDelimiter() const { return m_addressDelimiter; }
    int bufferSize() const { return m_bufferSize; }
    int receiveLimit() const { return m_receiveLimit.limit(); }

    /// The check character of the bytes between "~" and the check character.
    static char checkCharacter(const QByteArray &bytes);
    /// A payload with the bytes that would break the framing percent-escaped.
    static QByteArray escape(const QByteArray &payload);

    /// The longest address a received frame may have, and the default of `receiveLimit`, the
    /// longest payload; a longer one is dropped.
    static constexpr int kMaxAddress = 64;
    static constexpr int kMaxPayload = 8192;

signals:
    void addressDelimiterChanged(int addressDelimiter);
    void bufferSizeChanged(int bufferSize);
    void receiveLimitChanged(int receiveLimit);
    void checksumChanged(int checksum);

public slots:
    void read(const QByteArray &data) override;
    qint64 write(const QByteArray &data) override;
    void readV1(const QByteArray &data);
    void writeV1(const QByteArray &data);
    void receivedData();
    void setAddressDelimiter(int addressDelimiter);
    void setBufferSize(int bufferSize);
    /// 0 or less restores the default, `kMaxPayload`.
    void setReceiveLimit(int receiveLimit);

private:
    enum ReceiveState { Idle = 0, Address = 1, Payload = 2 };

    static int chunkLength(const QByteArray &escaped, int pos, int chunkSize);
    void readByte(char byte);
    void endOfAddress(char byte);
    void readByteV1(char byte);
    void deliver(const QByteArray &payload);
    void appendAddress(char byte);
    void appendPayload(char byte);
    void dropFrame();
    void clearFrame();
    QString callerName() const;

    int m_addressDelimiter = 32;
    int m_bufferSize = 250;
    int m_state = Idle;
    QByteArray m_address;
    QByteArray m_payload;
    QPointer<QObject> m_currentMaster;
    ReceiveLimit m_receiveLimit {kMaxPayload};
};
