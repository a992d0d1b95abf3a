#pragma once

#include "io/net/tcpserver.h"

#include <QDateTime>
#include <QStringList>

/// Shows the most recent warning and critical log lines as an HTML page to whoever asks
/// over HTTP (configuration connects the message handler's signals to `addMessage`), and
/// serves a favicon. Each request gets one reply and the connection closes. Listens where
/// `TcpServer` does: loopback unless a `host` or an accept list is set, since the log may
/// tell more than a stranger should read. Lives in its owner's thread; the messages are kept
/// in memory only.
class HttpMessageServer : public TcpServer
{
    Q_OBJECT
    Q_PROPERTY(int bufferSize READ bufferSize WRITE setBufferSize NOTIFY bufferSizeChanged)
    Q_PROPERTY(QString favicon READ favicon WRITE setFavicon NOTIFY faviconChanged)
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY requestTimeoutChanged)

public:
    Q_INVOKABLE explicit HttpMessageServer(QObject *parent = nullptr);

    int bufferSize() const { return m_bufferSize; }
    QString favicon() const { return m_favicon; }
    /// Milliseconds a connection has to send its request before it is dropped; 0 waits for ever.
    int requestTimeout() const { return m_requestTimeout; }

signals:
    void bufferSizeChanged(int bufferSize);
    void faviconChanged(QString favicon);
    void requestTimeoutChanged(int requestTimeout);

public slots:
    void addMessage(QString message);
    /// Kept at 1 or more: the page always has room for the latest message.
    void setBufferSize(int bufferSize);
    void setFavicon(QString favicon);
    void setRequestTimeout(int requestTimeout);
    void socketReadyRead() override;
    void addSocket(QTcpSocket *socket) override;
    QByteArray replyMessages() const;
    QByteArray replyFavicon() const;

private:
    int m_bufferSize = 50;
    QString m_favicon;
    int m_requestTimeout;
    QStringList m_messages;
    QList<QDateTime> m_times;
    QByteArray m_faviconBytes;
    QString m_faviconType;
};
