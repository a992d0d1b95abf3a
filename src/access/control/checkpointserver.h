#pragma once

#include "access/control/accesspoint.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class Port;
class QTimer;

/// A checkpoint whose reader is a remote terminal at the other end of a port (typically an
/// NFC terminal on a path of the installation's WebSocket server). The terminal gets the
/// checkpoint's options when it connects and a keep-alive while it stays; it sends the
/// chosen option, card codes (turned into Wiegand 26 frames unless they carry "type") and
/// captured pictures. Every decision of the checkpoint, whatever caused it, goes to the
/// terminal; a code is answered by the decision and then the stored access record. The
/// pictures go to the access synchroniser's upload queue.
///
/// The holder of a code always comes from this installation's card model; the terminal
/// only names the card. Messages larger than `maxMessageSize` are refused.
///
/// A guesser is slowed down, never the thread: from the `denyDelayAfter`-th denial in a row
/// from one peer address each denial is answered only when a timer fires, 1 s doubling up
/// to `maxDenyDelay`, and what that address sends meanwhile waits its turn; a grant, or ten
/// minutes without a request, start the count again. With `token` set, a terminal's first
/// message on each connection must be {"token": "…"}; anything else closes the connection
/// as a policy violation (1008), and the options follow the token. On a `WebSocket` link a
/// newcomer must name the token before it takes the link over: one that does not is closed
/// (1008) and the terminal in place stays. GUI thread.
class CheckpointServer : public AccessPoint
{
    Q_OBJECT
    Q_PROPERTY(int option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(int keepAliveInterval READ keepAliveInterval WRITE setKeepAliveInterval NOTIFY keepAliveIntervalChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)
    Q_PROPERTY(int denyDelayAfter READ denyDelayAfter WRITE setDenyDelayAfter NOTIFY denyDelayAfterChanged)
    /// The longest an answer is held, in ms.
    Q_PROPERTY(int maxDenyDelay READ maxDenyDelay WRITE setMaxDenyDelay NOTIFY maxDenyDelayChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)

public:
    Q_INVOKABLE explicit CheckpointServer(QObject *parent);
    Q_INVOKABLE CheckpointServer();

    int option() const { return m_option; }
    bool isConnected() const;
    int keepAliveInterval() const;
    int maxMessageSize() const { return m_maxMessageSize; }
    int denyDelayAfter() const { return m_denyDelayAfter; }
    int maxDenyDelay() const { return m_maxDenyDelay; }
    QString token() const { return m_token; }
    void setKeepAliveInterval(int ms);
    void setMaxMessageSize(int bytes);
    void setDenyDelayAfter(int denials);
    void setMaxDenyDelay(int ms);
    void setToken(QString token);
    /// The port every message to the terminal goes through.
    Port *innerPort() const { return m_port; }

    /// A card UID as hexadecimal text, first byte first, as the 26-bit Wiegand frame of its
    /// first three bytes (even parity, 24 data bits, odd parity) in 8 upper-case digits.
    static QString wiegand26(const QString &code);

signals:
    void userInfoReceived(QString info);
    void codeDetected(QString code);
    void connectedChanged(bool connected);
    void optionChanged(int option);
    void keepAliveIntervalChanged(int ms);
    void maxMessageSizeChanged(int bytes);
    void denyDelayAfterChanged(int denials);
    void maxDenyDelayChanged(int ms);
    void tokenChanged(QString token);

public slots:
    void setPort(QString path);
    void read(QByteArray data);
    void setOption(int option);
    void onConnected();
    void onDisconnected();
    void pong();
    void onGranted();
    void onDenied();

private:
    /// What one peer address has cost: its denials in a row, its last request, and the
    /// answer it waits for with what it sent meanwhile.
    struct Peer
    {
        int denials = 0;
        qint64 lastRequestMs = 0;
        QTimer *timer = nullptr;
        QList<QByteArray> answer;
        QList<QByteArray> waiting;
    };

    void send(const QJsonObject &message);
    void sendOptions();
    void handle(const QByteArray &data, const QString &peer);
    void answerCode(const QString &received, bool converted, const QString &peer);
    void queueCapture(QJsonObject capture);
    /// The held answer goes out, then what the peer sent meanwhile, until one is held again.
    void release(const QString &peer);
    void checkToken(const QByteArray &data);
    bool namesToken(const QByteArray &data) const;
    void checkNewcomers();
    /// Drops what is known of addresses quiet for ten minutes.
    void forgetQuietPeers(qint64 now);
    QString peerAddress() const;

    Port *m_port = nullptr;
    QPointer<Port> m_link;
    QTimer *m_keepAlive = nullptr;
    int m_option = 0;
    int m_maxMessageSize = DefaultMaxMessageSize;
    int m_denyDelayAfter = 3;
    int m_maxDenyDelay = 30000;
    QString m_token;
    bool m_tokenTaken = false;
    QHash<QString, Peer> m_peers;
    // While a code is decided, the decision message is kept here to go out with its answer.
    bool m_collecting = false;
    QList<QByteArray> m_collected;
};
