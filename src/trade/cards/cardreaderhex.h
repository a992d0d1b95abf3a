#pragma once

#include "io/receivelimit.h"
#include "trade/cards/cardreader.h"

#include <QByteArray>

/// A card reader that talks in short text lines: a lower-case command letter and letters
/// or hexadecimal digits ("k" and a card payload, "t" for its button). Installations put it
/// on a line layer (the tilde multi-drop line) as the client of its bus address, which
/// hands it one line per `read` and sends what it emits on `sent`. Card payloads carry a
/// check byte (`checksum`) or a raw 26-bit Wiegand value (`wiegand`); the codes go to the
/// card reader base.
///
/// An older framing ("~", the address byte, the command, CR) is read by `readOld` and
/// answered by `acceptOld` and `refuseOld`; with a non-zero `readerAddress` every chunk
/// `read` takes goes that way. GUI thread, like the base.
class CardReaderHEX : public CardReader
{
    Q_OBJECT
    Q_PROPERTY(bool checksum READ checksum WRITE setChecksum NOTIFY checksumChanged)
    Q_PROPERTY(bool wiegand READ wiegand WRITE setWiegand NOTIFY wiegandChanged)
    Q_PROPERTY(QString successMessage READ successMessage WRITE setSuccessMessage NOTIFY successMessageChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage WRITE setFailureMessage NOTIFY failureMessageChanged)
    /// The address byte of the older framing; 0 reads plain lines.
    Q_PROPERTY(int readerAddress READ readerAddress WRITE setReaderAddress NOTIFY readerAddressChanged)
    Q_PROPERTY(int receiveLimit READ receiveLimit WRITE setReceiveLimit NOTIFY receiveLimitChanged)

public:
    Q_INVOKABLE explicit CardReaderHEX(QObject *parent = nullptr);

    bool checksum() const { return m_checksum; }
    bool wiegand() const { return m_wiegand; }
    QString successMessage() const { return m_successMessage; }
    QString failureMessage() const { return m_failureMessage; }

    /// The longest command the older framing collects (`kMaxOldCommand` unless set); a
    /// longer one is dropped, with one warning, up to the next "~".
    static constexpr int kMaxOldCommand = 1024;
    int receiveLimit() const { return m_receiveLimit.limit(); }

signals:
    void buttonPressed();
    void received(const QByteArray &data);
    void sent(const QByteArray &data);
    void checksumChanged(bool checksum);
    void wiegandChanged(bool wiegand);
    void successMessageChanged(const QString &successMessage);
    void failureMessageChanged(const QString &failureMessage);
    void readerAddressChanged(int readerAddress);
    void receiveLimitChanged(int receiveLimit);

public slots:
    void blink();
    void identify();
    void bell();
    void acceptOld();
    void refuseOld();
    /// Handles one complete line.
    void execute(const QByteArray &line);
    /// The older framing, byte by byte; a frame may span several chunks.
    void readOld(const QByteArray &data);
    /// One line from the line layer; a line that does not start with a lower-case letter
    /// is a card payload without its "k".
    virtual void read(const QByteArray &data);
    virtual void write(const QByteArray &data);
    void setChecksum(bool checksum);
    void setWiegand(bool wiegand);
    void unlock();
    void setSuccessMessage(const QString &successMessage);
    void setFailureMessage(const QString &failureMessage);
    void setReaderAddress(int readerAddress);
    /// 0 or less restores the default.
    void setReceiveLimit(int receiveLimit);
    void onSuccess() override;
    void onFailure() override;

private:
    void cardLine(const QByteArray &payload);
    void wiegandLine(const QByteArray &payload);
    void checkedLine(const QByteArray &payload);
    QByteArray oldAnswer(char command) const;

    int m_oldState = 0;
    QByteArray m_oldBuffer;
    ReceiveLimit m_receiveLimit {kMaxOldCommand};
    bool m_checksum = true;
    bool m_wiegand = false;
    QString m_successMessage = QStringLiteral("si");
    QString m_failureMessage = QStringLiteral("zr");
};
