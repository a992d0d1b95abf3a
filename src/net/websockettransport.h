#pragma once

#include <QPointer>
#include <QWebChannelAbstractTransport>

class QWebSocket;

/// Carries a web channel's JSON messages over one WebSocket connection, one compact JSON
/// object per text message. The transport is a child of its socket and goes when the peer
/// disconnects, taking the socket with it. Lives in the socket's thread.
class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT

public:
    explicit WebSocketTransport(QWebSocket *socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject &message) override;

private slots:
    void textMessageReceived(const QString &message);

private:
    QPointer<QWebSocket> m_socket;
};
