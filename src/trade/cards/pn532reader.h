#pragma once

#include "io/receivelimit.h"
#include "trade/cards/cardreader.h"
#include "trade/cards/pn532.h"

#include <QByteArray>
#include <QString>

class Timer;

/// A PN532 NFC controller on a serial line in its high-speed UART mode, reading ISO/IEC
/// 14443 type A cards. Every `interval` ms after `start` it wakes the chip, learns its
/// firmware once, and lists one card; a card's UID in upper-case hexadecimal goes to the
/// card reader base. The reader is also the driver's transport: it frames commands, emits
/// them on `sent` and waits in a local event loop for the acknowledgement (10 ms) and the
/// answer, while the port keeps handing bytes to `read`. A cycle is never started while
/// one is running. Bytes that arrive while nothing waits are kept until the next wake-up or
/// command, at most `receiveLimit` of them: more is dropped with one warning. GUI thread,
/// like the base.
class PN532Reader : public CardReader, public PN532Interface
{
    Q_OBJECT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(QString chip READ chip WRITE setChip NOTIFY chipChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY versionChanged)
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit PN532Reader(QObject *parent = nullptr);
    ~PN532Reader() override;

    int interval() const { return m_interval; }
    QString chip() const { return m_chip; }
    QString version() const { return m_version; }
    int receiveLimit() const { return m_receiveLimit.limit(); }
    /// The default of `receiveLimit`: an acknowledgement and the longest answer frame fit
    /// several times.
    static constexpr int kReceiveLimit = 1024;

    void begin() override;
    void wakeup() override;
    qint8 writeCommand(const quint8 *header, quint8 hlen, const quint8 *body = nullptr, quint8 blen = 0) override;
    qint16 readResponse(quint8 buf[], quint8 len, quint16 timeout = 1000) override;

    /// The command frame of a header and a body, as it goes on the line.
    static QByteArray commandFrame(const QByteArray &command);

    /// How long the chip may take to acknowledge a command: 10 ms on the line; tests on a
    /// loaded machine widen it.
    static int ackTimeoutMs;
    static constexpr quint16 kCardTimeoutMs = 1000;

signals:
    void intervalChanged(int interval);
    void chipChanged(const QString &chip);
    void versionChanged(const QString &version);
    void receiveLimitChanged(int receiveLimit);
    void sent(const QByteArray &data);
    void waitComplete();

public slots:
    void setInterval(int interval);
    void setChip(const QString &chip);
    /// A non-empty version stops the firmware query of the read cycle.
    void setVersion(const QString &version);
    /// 0 or less restores the default.
    void setReceiveLimit(int receiveLimit);
    void start();
    void readTag();
    void write(const QByteArray &data);
    void read(const QByteArray &data);

private:
    /// Takes `count` bytes into `destination`, waiting up to `timeoutMs` for them: `count`,
    /// or -2 on a time-out.
    int receive(quint8 *destination, int count, int timeoutMs);
    void askFirmware();

    int m_interval = 300;
    QString m_chip;
    QString m_version;
    QByteArray m_buffer;
    ReceiveLimit m_receiveLimit {kReceiveLimit};
    int m_awaited = 0;
    quint8 m_lastCommand = 0;
    PN532 m_driver;
    Timer *m_periodTimer = nullptr;
    Timer *m_waitTimer = nullptr;
    bool m_cycling = false;
};
