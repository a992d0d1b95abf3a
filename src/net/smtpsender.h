#pragma once

#include "core/object.h"
#include "net/onceperkey.h"

#include <QMutex>
#include <QStringList>

/// Sends plain-text mail through an SMTP server: configuration wires report signals to
/// `sendMail`. An address may carry a display name ("Šef Prodaje <sef@kelvora.me>"): the
/// server gets the address alone, the header the name as well. The sender lives in a thread of its own ("SMTP"), so the blocking SMTP
/// dialogue never holds up the GUI thread; mails queue there and go out one after another,
/// each over a connection of its own. Failures are logged, never retried. The password is
/// a setting and never reaches the log; over a connection without SSL or STARTTLS it goes
/// as the server takes it, with one warning per server. The server's certificate is always
/// checked. Settings may be changed from any thread; a mail takes them as they are when it
/// starts.
class SmtpSender : public Object
{
    Q_OBJECT
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString connectionType READ connectionType WRITE setConnectionType NOTIFY connectionTypeChanged)
    /// A PEM file of the authorities that may vouch for the server; empty: the system's.
    Q_PROPERTY(QString caCertificates READ caCertificates WRITE setCaCertificates NOTIFY caCertificatesChanged)
    Q_PROPERTY(QString from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(QString cc READ cc WRITE setCc NOTIFY ccChanged)
    Q_PROPERTY(QString bcc READ bcc WRITE setBcc NOTIFY bccChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY subjectChanged)

public:
    enum ConnectionKind { Tcp, Ssl, StartTls };
    Q_ENUM(ConnectionKind)

    Q_INVOKABLE explicit SmtpSender(QObject *parent = nullptr);
    ~SmtpSender() override;

    QString host() const;
    int port() const;
    /// The account; the sender's address when none is set.
    QString username() const;
    QString password() const;
    QString connectionType() const;
    ConnectionKind connectionKind() const;
    QString caCertificates() const;
    QString from() const;
    QString to() const;
    QString cc() const;
    QString bcc() const;
    /// The default subject; the object's name when none is set.
    QString subject() const;

    /// The message as it goes to a server that takes 8-bit bodies: headers (non-ASCII ones
    /// as encoded words) and the UTF-8 text, quoted-printable when a line is too long.
    QByteArray composeMessage(const QString &subject, const QString &text) const;

signals:
    void hostChanged(QString host);
    void portChanged(int port);
    void usernameChanged(QString username);
    void passwordChanged(QString password);
    void connectionTypeChanged(QString connectionType);
    void caCertificatesChanged(QString file);
    void fromChanged(QString from);
    void toChanged(QString to);
    void ccChanged(QString cc);
    void bccChanged(QString bcc);
    void subjectChanged(QString subject);

public slots:
    /// Sends one mail; an empty subject takes `subject`. Blocks the sender's own thread.
    void sendMail(QString subject, QString text);
    void sendMail(QString text);
    void setHost(QString host);
    void setPort(int port);
    void setUsername(QString username);
    void setPassword(QString password);
    /// "TCP", "SSL" or "TSL" (STARTTLS), in any case; anything else falls back to TCP.
    void setConnectionType(QString connectionType);
    void setCaCertificates(QString file);
    void setFrom(QString from);
    void setTo(QString to);
    void setCc(QString cc);
    void setBcc(QString bcc);
    void setSubject(QString subject);

private:
    /// The message; `sevenBit` for a server that takes no 8-bit body.
    QByteArray compose(const QString &subject, const QString &text, bool sevenBit) const;
    bool setList(QStringList &list, const QString &text);
    void warnInTheClear(const QString &server);
    template <class T>
    bool store(T &member, const T &value);

    mutable QMutex m_lock;
    QString m_host;
    int m_port = 25;
    QString m_username;
    QString m_password;
    QString m_connectionType;
    ConnectionKind m_kind = Tcp;
    QString m_caCertificates;
    OncePerKey m_warnedServers;
    QString m_from;
    QStringList m_to;
    QStringList m_cc;
    QStringList m_bcc;
    QString m_subject;
};
