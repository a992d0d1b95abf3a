#pragma once

#include "access/control/accesspoint.h"

#include <QByteArray>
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
/// only names the card. Messages larger than `maxMessageSize` are refused. GUI thread.
class CheckpointServer : public AccessPoint
{
    Q_OBJECT
    Q_PROPERTY(int option READ option WRITE setOption NOTIFY optionChanged)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(int keepAliveInterval READ keepAliveInterval WRITE setKeepAliveInterval NOTIFY keepAliveIntervalChanged)
    Q_PROPERTY(int maxMessageSize READ maxMessageSize WRITE setMaxMessageSize NOTIFY maxMessageSizeChanged)

public:
    Q_INVOKABLE explicit CheckpointServer(QObject *parent);
    Q_INVOKABLE CheckpointServer();

    int option() const { return m_option; }
    bool isConnected() const;
    int keepAliveInterval() const;
    int maxMessageSize() const { return m_maxMessageSize; }
    void setKeepAliveInterval(int ms);
    void setMaxMessageSize(int bytes);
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
    void send(const QJsonObject &message);
    void answerCode(const QString &received, bool converted);
    void queueCapture(QJsonObject capture);

    Port *m_port = nullptr;
    QTimer *m_keepAlive = nullptr;
    int m_option = 0;
    int m_maxMessageSize = DefaultMaxMessageSize;
};
