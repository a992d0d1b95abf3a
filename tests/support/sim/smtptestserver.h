#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

/// A mail server on 127.0.0.1 for tests of mail senders: speaks SMTP with AUTH PLAIN, in
/// the clear, over TLS from the first byte or after STARTTLS; records each session (login,
/// envelope, message, whether it was encrypted) and can refuse a login or a recipient.
/// Lives in the test's thread and answers from its event loop, so a sender blocking in its
/// own thread is served while the test waits with QTRY_*.
class SmtpTestServer : public QObject
{
    Q_OBJECT

public:
    struct Session
    {
        QString user;
        QString password;
        QString mailFrom;
        QString mailParameters; // what follows the address in MAIL FROM ("BODY=8BITMIME")
        QStringList recipients;
        QByteArray message; // as received, dot-stuffing undone, without the final "."
        bool quit = false;
        bool encrypted = false;
    };

    enum Security { Plain, ImplicitTls, StartTls };

    explicit SmtpTestServer(QObject *parent = nullptr);
    ~SmtpTestServer() override;

    bool listen();
    quint16 port() const;

    /// Only this user and password may log in; any login when unset.
    void requireLogin(const QString &user, const QString &password);
    /// EHLO offers no 8BITMIME, as a server that takes 7-bit bodies only.
    void withoutEightBitMime() { m_eightBitMime = false; }
    /// RCPT TO for this address is refused with 550.
    void refuseRecipient(const QString &address);
    /// Speaks TLS with this certificate and key, from the start or once asked by STARTTLS.
    void useTls(Security security, const QSslCertificate &certificate, const QSslKey &key);

    /// Connections accepted so far.
    int connections() const { return m_connections; }
    /// Sessions that ended with a delivered message, in order.
    QList<Session> delivered() const { return m_delivered; }

private:
    struct Client;
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void handleLine(Client &client, const QByteArray &line);
    void startTls(QTcpSocket *socket);

    QTcpServer *m_server;
    QString m_user;
    QString m_password;
    QSet<QString> m_refused;
    Security m_security = Plain;
    bool m_eightBitMime = true;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_connections = 0;
    QList<Session> m_delivered;
    QList<Client *> m_clients;
};
