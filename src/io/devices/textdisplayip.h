#pragma once

#include "io/devices/pidisplay.h"

class QTimer;
class TcpSocket;

/// The number-and-word panel reached over TCP: keeps a client connection to `host` and
/// `port`, reconnecting every `start` time-out while it is down, and sends the composed line
/// with a line feed on every change and at least every 10 seconds while connected. The
/// socket is its child, declared as its alias "TcpSocket". GUI thread.
class TextDisplayIP : public PiDisplay
{
    Q_OBJECT
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    /// An address literal; host names are not looked up.
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)

public:
    Q_INVOKABLE explicit TextDisplayIP(QObject *parent = nullptr);

    int port() const { return m_port; }
    QString host() const { return m_host; }

    static constexpr int kResendMs = 10000;

signals:
    void portChanged(int port);
    void hostChanged(QString host);

public slots:
    void setPort(int port);
    void setHost(QString host);
    /// Connects now and retries every `timeout` ms while not connected; 0 stops retrying.
    void start(int timeout = 10000);
    void connectToHost();
    void onConnected();
    void onDisconnected();
    void sendText();

private:
    int m_port = 4001;
    QString m_host;
    TcpSocket *m_socket = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_resendTimer = nullptr;
};
