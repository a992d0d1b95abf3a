#include "smtpsender.h"

#include "core/systemclock.h"

#include <QDebug>
#include <QLocale>
#include <QThread>

#include <curl/curl.h>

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
};

// Header values must stay on their line: a line break in an address or a subject would
// start a header of the caller's choosing.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QByteArray encodedWord(const QString &text)
{
    const QString line = oneLine(text);
    bool plain = true;
    for (const QChar c : line)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (plain && !line.contains(QLatin1String("=?")))
        return line.toLatin1();
    return "=?utf-8?B?" + line.toUtf8().toBase64() + "?=";
}

QByteArray crlfText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    return bytes;
}

// The date as mail headers write it: "Thu, 17 Dec 2026 11:05:00 +0100".
QByteArray mailDate(const QDateTime &now)
{
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', qAbs(offset) / 60, qAbs(offset) % 60);
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

struct Upload
{
    QByteArray data;
    int offset = 0;
};

size_t readUpload(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const size_t n = qMin(size * count, size_t(upload->data.size() - upload->offset));
    memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += int(n);
    return n;
}

enum class Outcome { Sent, NoConnection, NoLogin, NotSent };

Outcome deliver(const Mail &mail)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return Outcome::NoConnection;
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(mail.kind == SmtpSender::Ssl ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    mail.host)
                               .arg(mail.port)
                               .toUtf8();
    const QByteArray user = mail.username.toUtf8();
    const QByteArray password = mail.password.toUtf8();
    const QByteArray from = "<" + oneLine(mail.from).toUtf8() + ">";
    curl_slist *recipients = nullptr;
    for (const QString &address : mail.recipients)
        recipients = curl_slist_append(recipients, ("<" + oneLine(address).toUtf8() + ">").constData());
    Upload upload{ mail.message };

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One connection per mail: QUIT as soon as it is sent.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    if (mail.kind == SmtpSender::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // The server proves who it is, to the system's authorities or to the configured ones.
    const QByteArray authorities = mail.caCertificates.toLocal8Bit();
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // 5 s to connect and for each answer, a minute for the message.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 70000L);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);

    switch (result) {
    case CURLE_OK:
        return Outcome::Sent;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_URL_MALFORMAT:
        return Outcome::NoConnection;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return Outcome::NoLogin;
    default:
        return Outcome::NotSent;
    }
}
} // namespace

SmtpSender::SmtpSender(QObject *parent)
    : Object(parent)
{
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady)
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
    QMutexLocker locker(&m_lock);
    auto addresses = [](const QStringList &list) {
        QStringList lines;
        for (const QString &address : list)
            lines << oneLine(address);
        return lines.join(QLatin1String(", ")).toUtf8();
    };
    QByteArray message;
    message += "From: " + oneLine(m_from).toUtf8() + "\r\n";
    message += "To: " + addresses(m_to) + "\r\n";
    if (!m_cc.isEmpty())
        message += "Cc: " + addresses(m_cc) + "\r\n";
    message += "Subject: " + encodedWord(subject) + "\r\n";
    message += "Date: " + mailDate(SystemClock::now()) + "\r\n";
    message += "MIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n"
               "\r\n";
    message += crlfText(text);
    if (!message.endsWith("\r\n"))
        message += "\r\n";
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
                 m_from, m_to + m_cc + m_bcc, QByteArray() };
    }
    if (mail.kind == Tcp && !mail.password.isEmpty())
        warnInTheClear(mail.host + QLatin1Char(':') + QString::number(mail.port));
    qDebug() << objectName() << "Sending mail from " << mail.from << " to " << to() << subject << text;
    if (mail.from.isEmpty()) {
        // Without a sender the server has nothing to put in MAIL FROM.
        qCritical() << objectName() << "Posiljalac nije podesen, mail nije poslat";
        return;
    }
    mail.message = composeMessage(subject, text);
    switch (deliver(mail)) {
    case Outcome::Sent:
        qDebug() << objectName() << "Mail sent";
        break;
    case Outcome::NoConnection:
        qCritical() << "Failed to connect to host!\n";
        break;
    case Outcome::NoLogin:
        qCritical() << "Failed to login!\n";
        break;
    case Outcome::NotSent:
        qCritical() << "Failed to send mail!\n";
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
