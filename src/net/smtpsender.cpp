#include "smtpsender.h"

#include "core/systemclock.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QUuid>

namespace {
// What one mail needs, read at once so that settings changed meanwhile do not mix in.
struct Mail
{
    QString host;
    int port;
    QString username;
    QString password;
    SmtpSender::ConnectionKind kind;
    QString caCertificates;
    QString from;
    QStringList recipients;
    QByteArray message;
    // The same message with its body in quoted-printable, for a server that takes no
    // 8-bit body.
    QByteArray sevenBitMessage;
};

// Header values must stay on their line: a line break in an address or a subject would
// start a header of the caller's choosing.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool isPlain(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return !text.contains(QLatin1String("=?"));
}

// The text as RFC 2047 encoded words of 64 characters at most (39 bytes of UTF-8 each, a
// character never split), so a header line with one stays within 76 characters.
QList<QByteArray> encodedWords(const QString &text)
{
    constexpr int kBytesPerWord = 39;
    QList<QByteArray> words;
    QByteArray chunk;
    for (int i = 0; i < text.size();) {
        const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        if (chunk.size() + character.size() > kBytesPerWord) {
            words << "=?utf-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += character;
        i += length;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words << "=?utf-8?B?" + chunk.toBase64() + "?=";
    return words;
}

// A header's value: as it stands when it is plain and short enough, else encoded words,
// one per folded line.
QByteArray headerText(const QString &text, int nameLength)
{
    const QString line = oneLine(text);
    if (isPlain(line) && nameLength + line.size() <= 76)
        return line.toLatin1();
    return encodedWords(line).join("\r\n ");
}

// "Šef Prodaje <sef@kelvora.me>": the display name and the address; a bare address has
// no name and stays as it was given.
struct Mailbox
{
    QString name;
    QString address;
};

Mailbox mailbox(const QString &entry)
{
    static const QRegularExpression named(QStringLiteral("^\\s*(.*?)\\s*<([^<>]*)>\\s*$"));
    const QRegularExpressionMatch match = named.match(oneLine(entry));
    if (!match.hasMatch())
        return {QString(), oneLine(entry)};
    QString name = match.captured(1);
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return {name, match.captured(2)};
}

QByteArray headerMailbox(const QString &entry)
{
    const Mailbox box = mailbox(entry);
    if (box.name.isEmpty())
        return box.address.toUtf8();
    static const QRegularExpression atom(QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~ -]*$"));
    const QByteArray name = isPlain(box.name) && atom.match(box.name).hasMatch() ? box.name.toLatin1()
                                                                                  : encodedWords(box.name).join(" ");
    return name + " <" + box.address.toUtf8() + ">";
}

QByteArray crlfText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    return bytes;
}

// A server takes lines of 998 octets at most, the line break not counted.
bool hasLongLine(const QByteArray &body)
{
    int start = 0;
    while (start < body.size()) {
        int end = body.indexOf("\r\n", start);
        if (end < 0)
            end = body.size();
        if (end - start > 998)
            return true;
        start = end + 2;
    }
    return false;
}

bool isEightBit(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return true;
    }
    return false;
}

// Quoted-printable (RFC 2045 6.7): lines of 76 characters at most, a soft break "=" where
// a line goes on; the text's own line breaks stay line breaks.
QByteArray quotedPrintable(const QByteArray &body)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = body.split('\n');
    for (int l = 0; l < lines.size(); ++l) {
        QByteArray line = lines.at(l);
        if (line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (int i = 0; i < line.size(); ++i) {
            const uchar c = uchar(line.at(i));
            const bool last = i == line.size() - 1;
            QByteArray piece;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
                piece = QByteArray(1, char(c));
            else
                piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            if (column + piece.size() > 75) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += piece.size();
        }
        if (l < lines.size() - 1)
            out += "\r\n";
    }
    return out;
}

// The date as mail headers write it: "Thu, 17 Dec 2026 11:05:00 +0100".
QByteArray mailDate(const QDateTime &now)
{
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60);
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

enum class Outcome { Sent, NoConnection, NoLogin, NotSent };

/// One SMTP dialogue on the sender's thread, blocking: connect (TLS from the start or
/// after STARTTLS), EHLO, AUTH PLAIN, the envelope and the message, QUIT. Each answer has
/// 5 s, the whole mail 70 s.
class SmtpDialogue
{
public:
    explicit SmtpDialogue(const Mail &mail)
        : m_mail(mail)
    {
        m_total.start();
    }

    Outcome run()
    {
        if (!connectToServer())
            return Outcome::NoConnection;
        if (expect() != 2 || !hello())
            return m_code ? Outcome::NotSent : Outcome::NoConnection;
        if (m_mail.kind == SmtpSender::StartTls) {
            if (!m_extensions.contains("STARTTLS")) {
                m_reason = QStringLiteral("server offers no STARTTLS");
                return Outcome::NoConnection;
            }
            if (command("STARTTLS") != 2 || !encrypt() || !hello())
                return Outcome::NoConnection;
        }
        if (!m_mail.username.isEmpty() && m_extensions.contains("AUTH") && !login())
            return Outcome::NoLogin;
        const bool eightBitOffered = m_extensions.contains("8BITMIME");
        const QByteArray &message = eightBitOffered ? m_mail.message : m_mail.sevenBitMessage;
        QByteArray from = "MAIL FROM:<" + mailbox(m_mail.from).address.toUtf8() + ">";
        if (eightBitOffered && isEightBit(message))
            from += " BODY=8BITMIME";
        if (command(from) != 2)
            return Outcome::NotSent;
        for (const QString &recipient : m_mail.recipients) {
            if (command("RCPT TO:<" + mailbox(recipient).address.toUtf8() + ">") != 2)
                return Outcome::NotSent;
        }
        if (command("DATA") != 3 || !send(dotStuffed(message) + ".\r\n") || expect() != 2)
            return Outcome::NotSent;
        command("QUIT");
        return Outcome::Sent;
    }

    /// The server's last answer, or what went wrong on the connection.
    QString reason() const { return m_reason; }

private:
    bool connectToServer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_mail.caCertificates.isEmpty())
            tls.setCaCertificates(QSslCertificate::fromPath(m_mail.caCertificates));
        m_socket.setSslConfiguration(tls);
        if (m_mail.kind == SmtpSender::Ssl) {
            m_socket.connectToHostEncrypted(m_mail.host, quint16(m_mail.port));
            return waitForEncrypted();
        }
        m_socket.connectToHost(m_mail.host, quint16(m_mail.port));
        if (m_socket.waitForConnected(kAnswerMs))
            return true;
        m_reason = m_socket.errorString();
        return false;
    }

    bool encrypt()
    {
        m_socket.startClientEncryption();
        return waitForEncrypted();
    }

    bool waitForEncrypted()
    {
        if (m_socket.waitForEncrypted(kAnswerMs))
            return true;
        m_reason = m_socket.errorString();
        return false;
    }

    bool hello()
    {
        const QHostAddress local = m_socket.localAddress();
        const QByteArray literal = local.protocol() == QAbstractSocket::IPv6Protocol
                                       ? "[IPv6:" + local.toString().toLatin1() + "]"
                                       : "[" + local.toString().toLatin1() + "]";
        m_extensions.clear();
        if (command("EHLO " + literal) == 2) {
            for (int i = 1; i < m_lines.size(); ++i)
                m_extensions.insert(m_lines.at(i).split(' ').value(0).toUpper());
            return true;
        }
        return m_code >= 500 && command("HELO " + literal) == 2;
    }

    bool login()
    {
        QByteArray plain;
        plain += '\0';
        plain += m_mail.username.toUtf8();
        plain += '\0';
        plain += m_mail.password.toUtf8();
        const int answer = command("AUTH PLAIN " + plain.toBase64());
        if (answer == 3)
            return command(plain.toBase64()) == 2;
        return answer == 2;
    }

    static QByteArray dotStuffed(const QByteArray &message)
    {
        QByteArray out = message.startsWith('.') ? "." + message : message;
        out.replace("\r\n.", "\r\n..");
        if (!out.endsWith("\r\n"))
            out += "\r\n";
        return out;
    }

    bool send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(kAnswerMs) || m_total.hasExpired(kMailMs)) {
                m_reason = m_socket.errorString();
                return false;
            }
        }
        return true;
    }

    // The first digit of the answer to `line` (0 when none came), the answer's text kept.
    int command(const QByteArray &line)
    {
        if (!send(line + "\r\n"))
            return 0;
        return expect();
    }

    int expect()
    {
        m_lines.clear();
        m_code = 0;
        forever {
            while (!m_socket.canReadLine()) {
                if (m_total.hasExpired(kMailMs) || !m_socket.waitForReadyRead(kAnswerMs)) {
                    m_reason = m_socket.errorString();
                    return 0;
                }
            }
            const QByteArray line = m_socket.readLine().trimmed();
            m_lines << line.mid(4);
            if (line.size() < 4 || line.at(3) != '-') {
                m_code = line.left(3).toInt();
                m_reason = QString::fromUtf8(line);
                return m_code / 100;
            }
        }
    }

    static constexpr int kAnswerMs = 5000;
    static constexpr int kMailMs = 70000;
    const Mail &m_mail;
    QSslSocket m_socket;
    QElapsedTimer m_total;
    QSet<QByteArray> m_extensions;
    QList<QByteArray> m_lines;
    int m_code = 0;
    QString m_reason;
};
} // namespace

SmtpSender::SmtpSender(QObject *parent)
    : Object(parent)
{
    // The thread goes when its sender goes; in a running program that is at the end.
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("SMTP"));
    // Direct: the sender dies in its own thread, and quit() may be called from any.
    connect(this, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // An object with a parent cannot change threads: the sender stays for the program's
    // life, as configured objects do, and is not deleted with the parent.
    if (parent)
        setParent(nullptr);
    moveToThread(thread);
    thread->start();
}

SmtpSender::~SmtpSender() = default;

template <class T>
bool SmtpSender::store(T &member, const T &value)
{
    QMutexLocker locker(&m_lock);
    if (member == value)
        return false;
    member = value;
    return true;
}

QString SmtpSender::host() const { QMutexLocker l(&m_lock); return m_host; }
int SmtpSender::port() const { QMutexLocker l(&m_lock); return m_port; }
QString SmtpSender::username() const { QMutexLocker l(&m_lock); return m_username.isEmpty() ? m_from : m_username; }
QString SmtpSender::password() const { QMutexLocker l(&m_lock); return m_password; }
QString SmtpSender::connectionType() const { QMutexLocker l(&m_lock); return m_connectionType; }
SmtpSender::ConnectionKind SmtpSender::connectionKind() const { QMutexLocker l(&m_lock); return m_kind; }
QString SmtpSender::from() const { QMutexLocker l(&m_lock); return m_from; }
QString SmtpSender::to() const { QMutexLocker l(&m_lock); return m_to.join(QLatin1Char(',')); }
QString SmtpSender::cc() const { QMutexLocker l(&m_lock); return m_cc.join(QLatin1Char(',')); }
QString SmtpSender::bcc() const { QMutexLocker l(&m_lock); return m_bcc.join(QLatin1Char(',')); }
QString SmtpSender::subject() const
{
    QMutexLocker l(&m_lock);
    return m_subject.isEmpty() ? objectName() : m_subject;
}

void SmtpSender::setHost(QString host)
{
    if (store(m_host, host))
        emit hostChanged(host);
}

void SmtpSender::setPort(int port)
{
    if (store(m_port, port))
        emit portChanged(port);
}

void SmtpSender::setUsername(QString username)
{
    if (store(m_username, username))
        emit usernameChanged(username);
}

void SmtpSender::setPassword(QString password)
{
    if (store(m_password, password))
        emit passwordChanged(password);
}

void SmtpSender::setConnectionType(QString connectionType)
{
    QString word = connectionType.toUpper();
    if (word == this->connectionType())
        return;
    ConnectionKind kind = Tcp;
    if (word == QLatin1String("SSL")) {
        kind = Ssl;
    } else if (word == QLatin1String("TSL")) {
        kind = StartTls;
    } else if (word != QLatin1String("TCP")) {
        qCritical() << objectName() << "Invalid connection type, using default TCP, available TCP SSL TSL";
        word = QStringLiteral("TCP");
    }
    {
        QMutexLocker locker(&m_lock);
        m_kind = kind;
        m_connectionType = word;
    }
    emit connectionTypeChanged(word);
}

void SmtpSender::setFrom(QString from)
{
    if (store(m_from, from))
        emit fromChanged(from);
}

bool SmtpSender::setList(QStringList &list, const QString &text)
{
    QMutexLocker locker(&m_lock);
    if (text == list.join(QLatin1Char(',')))
        return false;
    // Every piece is an address as it stands: nothing trimmed, empty pieces kept.
    list = text.split(QLatin1Char(','));
    return true;
}

void SmtpSender::setTo(QString to)
{
    if (setList(m_to, to))
        emit toChanged(to);
}

void SmtpSender::setCc(QString cc)
{
    if (setList(m_cc, cc))
        emit ccChanged(cc);
}

void SmtpSender::setBcc(QString bcc)
{
    if (setList(m_bcc, bcc))
        emit bccChanged(bcc);
}

void SmtpSender::setSubject(QString subject)
{
    if (store(m_subject, subject))
        emit subjectChanged(subject);
}

QByteArray SmtpSender::composeMessage(const QString &subject, const QString &text) const
{
    return compose(subject, text, false);
}

QByteArray SmtpSender::compose(const QString &subject, const QString &text, bool sevenBit) const
{
    QMutexLocker locker(&m_lock);
    auto addresses = [](const QStringList &list) {
        QList<QByteArray> lines;
        for (const QString &address : list)
            lines << headerMailbox(address);
        return lines.join(", ");
    };
    const QString domain = mailbox(m_from).address.section(QLatin1Char('@'), 1);
    QByteArray message;
    message += "From: " + headerMailbox(m_from) + "\r\n";
    message += "To: " + addresses(m_to) + "\r\n";
    if (!m_cc.isEmpty())
        message += "Cc: " + addresses(m_cc) + "\r\n";
    message += "Subject: " + headerText(subject, 9) + "\r\n";
    message += "Date: " + mailDate(SystemClock::now()) + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
               + (domain.isEmpty() ? QByteArray("kelvora") : domain.toUtf8()) + ">\r\n";
    QByteArray body = crlfText(text);
    if (!body.endsWith("\r\n"))
        body += "\r\n";
    // A line over the limit would be refused ("500 Line too long") and the mail lost, and
    // a server without 8BITMIME may take no 8-bit body: both go quoted-printable.
    const bool quoted = hasLongLine(body) || (sevenBit && isEightBit(body));
    message += "MIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n";
    message += quoted ? "Content-Transfer-Encoding: quoted-printable\r\n" : "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    message += quoted ? quotedPrintable(body) : body;
    return message;
}

void SmtpSender::sendMail(QString subject, QString text)
{
    if (subject.isEmpty())
        subject = this->subject();
    Mail mail;
    {
        QMutexLocker locker(&m_lock);
        mail = { m_host, m_port, m_username.isEmpty() ? m_from : m_username, m_password, m_kind, m_caCertificates,
                 m_from, m_to + m_cc + m_bcc, QByteArray(), QByteArray() };
    }
    if (mail.kind == Tcp && !mail.password.isEmpty())
        warnInTheClear(mail.host + QLatin1Char(':') + QString::number(mail.port));
    qDebug() << objectName() << "Sending mail from " << mail.from << " to " << to() << subject << text;
    if (mail.from.isEmpty()) {
        // Without a sender the server has nothing to put in MAIL FROM.
        qCritical() << objectName() << "Posiljalac nije podesen, mail nije poslat";
        return;
    }
    mail.message = compose(subject, text, false);
    mail.sevenBitMessage = compose(subject, text, true);
    SmtpDialogue dialogue(mail);
    switch (dialogue.run()) {
    case Outcome::Sent:
        qDebug() << objectName() << "Mail sent";
        break;
    case Outcome::NoConnection:
        qCritical() << "Failed to connect to host!\n" << dialogue.reason();
        break;
    case Outcome::NoLogin:
        qCritical() << "Failed to login!\n" << dialogue.reason();
        break;
    case Outcome::NotSent:
        qCritical() << "Failed to send mail!\n" << dialogue.reason();
        break;
    }
}

// The wire form is the server's choice; the log says once per server that the password
// goes readable.
void SmtpSender::warnInTheClear(const QString &server)
{
    if (!m_warnedServers.first(server))
        return;
    qWarning().noquote() << objectName() << "Lozinka za posiljanje poste ide nesifrovano (bez SSL/STARTTLS):" << server;
}

void SmtpSender::setCaCertificates(QString file)
{
    if (store(m_caCertificates, file))
        emit caCertificatesChanged(file);
}

QString SmtpSender::caCertificates() const { QMutexLocker l(&m_lock); return m_caCertificates; }

void SmtpSender::sendMail(QString text)
{
    sendMail(subject(), text);
}
