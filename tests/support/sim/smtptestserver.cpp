/*
 * Accepts loopback connections and walks each one through an SMTP dialogue, driven by socket
 * signals. Received bytes gather in a buffer per connection and are cut at CRLF; each line is then
 * taken as message text, an awaited login answer or a command, depending on that connection's
 * state. The session being built is copied into the delivered list when the closing dot arrives.
 * Login, refusal and TLS settings are shared by all connections, so set them before a client
 * connects.
 */
#include "smtptestserver.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// Hands out TLS-capable sockets that start in the clear.
class SslCapableServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    // Every socket is a QSslSocket, even when TLS is not used; the static casts further down rely
    // on it. The server owns the sockets and they live until it is destroyed, so Client::socket
    // stays valid after the peer has left.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};
} // namespace

// Dialogue state of one connection, kept until the SmtpTestServer is destroyed.
struct SmtpTestServer::Client
{
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    Session session;
    bool loggedIn = false;
    bool inData = false;
    bool awaitingAuth = false;
};

SmtpTestServer::SmtpTestServer(QObject *parent)
    : QObject(parent)
    , m_server(new SslCapableServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SmtpTestServer::onConnection);
}

SmtpTestServer::~SmtpTestServer()
{
    // Frees the Client records only; the sockets belong to m_server, which is destroyed afterwards
    // as a child of this object.
    qDeleteAll(m_clients);
}

bool SmtpTestServer::listen()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 SmtpTestServer::port() const
{
    return m_server->serverPort();
}

void SmtpTestServer::requireLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

void SmtpTestServer::refuseRecipient(const QString &address)
{
    m_refused.insert(address);
}

// Only stores the settings: ImplicitTls is looked at when a connection is accepted, StartTls when
// EHLO or STARTTLS arrives.
void SmtpTestServer::useTls(Security security, const QSslCertificate &certificate, const QSslKey &key)
{
    m_security = security;
    m_certificate = certificate;
    m_key = key;
}

void SmtpTestServer::startTls(QTcpSocket *socket)
{
    auto *ssl = static_cast<QSslSocket *>(socket);
    ssl->setLocalCertificate(m_certificate);
    ssl->setPrivateKey(m_key);
    ssl->startServerEncryption();
}

void SmtpTestServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto *client = new Client;
        client->socket = socket;
        m_clients << client;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        if (m_security == ImplicitTls) {
            // With TLS from the first byte the greeting has to wait for the handshake, so the
            // signal is connected before encryption starts.
            connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, socket,
                    [socket] { socket->write("220 kelvora-test ESMTP\r\n"); });
            startTls(socket);
        } else {
            socket->write("220 kelvora-test ESMTP\r\n");
        }
    }
}

void SmtpTestServer::onReadyRead(QTcpSocket *socket)
{
    for (Client *client : qAsConst(m_clients)) {
        if (client->socket != socket)
            continue;
        client->buffer += socket->readAll();
        int end;
        // One read may bring several lines or a part of one: "NOOP\r\nQU" handles NOOP and keeps
        // "QU" until the rest arrives.
        while ((end = client->buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = client->buffer.left(end);
            client->buffer.remove(0, end + 2);
            handleLine(*client, line);
        }
        return;
    }
}

void SmtpTestServer::handleLine(Client &client, const QByteArray &line)
{
    QTcpSocket *socket = client.socket;
    if (client.inData) {
        if (line == ".") {
            client.inData = false;
            client.session.encrypted = static_cast<QSslSocket *>(socket)->isEncrypted();
            m_delivered << client.session;
            socket->write("250 2.0.0 Ok: queued\r\n");
        } else {
            // Undoes dot-stuffing, so "..x" is stored as ".x", and puts back the CRLF that the
            // line splitting removed.
            client.session.message += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
        }
        return;
    }
    auto login = [&](const QByteArray &base64) {
        // AUTH PLAIN: authorisation id, user and password, separated by NUL bytes.
        const QList<QByteArray> parts = QByteArray::fromBase64(base64).split('\0');
        // NUL "user" NUL "pw" splits into "", "user" and "pw", hence the indexes 1 and 2. value()
        // gives an empty string for a part that is absent.
        client.session.user = QString::fromUtf8(parts.value(1));
        client.session.password = QString::fromUtf8(parts.value(2));
        client.loggedIn = m_user.isEmpty() || (client.session.user == m_user && client.session.password == m_password);
        socket->write(client.loggedIn ? "235 2.7.0 Authentication successful\r\n"
                                      : "535 5.7.8 Authentication credentials invalid\r\n");
    };
    // After the bare "334 " the next line is the base64 answer, whatever it looks like, so this
    // comes before command matching.
    if (client.awaitingAuth) {
        client.awaitingAuth = false;
        login(line);
        return;
    }
    const QByteArray command = line.left(4).toUpper();
    const bool encrypted = static_cast<QSslSocket *>(socket)->isEncrypted();
    if (command == "EHLO" || command == "HELO") {
        QByteArray extensions = "250-kelvora-test\r\n";
        if (m_security == StartTls && !encrypted)
            extensions += "250-STARTTLS\r\n";
        // The last line of a multi-line reply has a space after 250 instead of a hyphen, so AUTH
        // PLAIN closes the list when 8BITMIME is not offered.
        extensions += m_eightBitMime ? "250-AUTH PLAIN\r\n250 8BITMIME\r\n" : "250 AUTH PLAIN\r\n";
        socket->write(extensions);
    } else if (line.toUpper() == "STARTTLS" && m_security == StartTls && !encrypted) {
        socket->write("220 2.0.0 Ready to start TLS\r\n");
        // Drops whatever was sent in the clear behind STARTTLS, so it is not run as commands
        // inside the encrypted session. The 220 above is written first because it must go out
        // unencrypted.
        client.buffer.clear();
        startTls(socket);
    } else if (line.toUpper().startsWith("AUTH PLAIN")) {
        const QByteArray argument = line.mid(10).trimmed();
        if (argument.isEmpty()) {
            client.awaitingAuth = true;
            socket->write("334 \r\n");
        } else {
            login(argument);
        }
    } else if (line.toUpper().startsWith("MAIL FROM:")) {
        // "<a@b> BODY=8BITMIME" gives the sender "a@b" and the parameters "BODY=8BITMIME".
        client.session.mailFrom = QString::fromUtf8(line.mid(10).trimmed()).section(QLatin1Char(' '), 0, 0);
        client.session.mailParameters = QString::fromUtf8(line.mid(10).trimmed()).section(QLatin1Char(' '), 1);
        client.session.mailFrom.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        // A second mail on the same connection starts with an empty envelope and text, while the
        // login is kept.
        client.session.recipients.clear();
        client.session.message.clear();
        socket->write(client.loggedIn || m_user.isEmpty() ? "250 2.1.0 Ok\r\n" : "530 5.7.0 Authentication required\r\n");
    } else if (line.toUpper().startsWith("RCPT TO:")) {
        QString address = QString::fromUtf8(line.mid(8).trimmed());
        address.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        if (address.isEmpty() || m_refused.contains(address)) {
            socket->write("550 5.1.1 Recipient address rejected\r\n");
        } else {
            client.session.recipients << address;
            socket->write("250 2.1.5 Ok\r\n");
        }
    } else if (command == "DATA") {
        client.inData = true;
        socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
    } else if (command == "QUIT") {
        client.session.quit = true;
        // The delivered record is a copy made at the closing dot, so the flag has to be set on it
        // as well.
        if (!m_delivered.isEmpty())
            m_delivered.last().quit = true;
        socket->write("221 2.0.0 Bye\r\n");
        socket->disconnectFromHost();
    } else if (command == "RSET" || command == "NOOP") {
        socket->write("250 2.0.0 Ok\r\n");
    } else {
        socket->write("502 5.5.2 Command not recognized\r\n");
    }
}
