#pragma once

#include "io/port.h"
#include "net/onceperkey.h"

#include <QJsonObject>
#include <QMutex>

/// The user a request speaks for, as the back-office client needs it: the pieces of a
/// signed token. Filled by the user source (`Sync::UserSource`) on the thread that sends.
struct SyncUser
{
    /// 0 for a user that is not stored: it signs with its name and password.
    int id = 0;
    QString username;
    QString password;
    QString passwordHash;
    /// The value of the user's field named by `Sync::signingKeyField`, as stored.
    QString signingKey;
};

/// The process-wide client of the back-office server: posts a JSON request, authorised by
/// the configured bearer token or by a token signed from the current user's login, blocks
/// the calling thread in a local event loop until the answer is in and reports every
/// failure through `lastError`. Any thread that can run an event loop may call it; each
/// request brings its own network manager and loop. Also a `Port`: bytes written to it go
/// out as a request and the answer comes back through `received`. A request carrying a
/// token or a login goes only to an HTTPS address, to a loopback one, or anywhere once
/// `allowPlainHttp` is set (then with one warning per address); refused, it fails with
/// `plainHttpText` and one critical line per address. `offReason` is the one answer to
/// whether synchronisation is off, and why.
class Sync : public Port
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString remoteId READ remoteId WRITE setRemoteId NOTIFY remoteIdChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    /// The field of the current user whose value keys the signed token; "name" by default.
    Q_PROPERTY(QString signingKeyField READ signingKeyField WRITE setSigningKeyField)
    /// The longest silence of the server while a request waits, in ms: every received
    /// byte starts it again, so a long download is not cut. 0 waits without limit; 30 s
    /// by default.
    Q_PROPERTY(int requestTimeout READ requestTimeout WRITE setRequestTimeout NOTIFY requestTimeoutChanged)
    /// Lets tokens and logins go to a server without HTTPS (a back office that has not moved
    /// yet); false by default.
    Q_PROPERTY(bool allowPlainHttp READ allowPlainHttp WRITE setAllowPlainHttp NOTIFY allowPlainHttpChanged)

public:
    /// The one client, made on first use; never destroyed.
    static Sync *instance();

    QString url() const;
    QString remoteId() const;
    /// A fixed bearer token (a setting); never logged.
    QString token() const;

    /// Who asks, from which device, at what time: callers add "command" and their members.
    QJsonObject jsonObjectInit();
    /// Each "name=value" piece of the address's one query as a string member of `request`;
    /// an address without a query, with two, or a piece without exactly one "=" adds nothing.
    static void insertQueryPairs(QJsonObject &request, const QString &address);
    /// Whether `address` names a back-office server: it has a host, and not the one the
    /// installation scenarios propose until a site sets its own.
    static bool isAddressSet(const QString &address);
    /// What a screen says while no server address is set.
    static QString addressNotSetText();
    /// What a screen says, and a refused request fails with, while the server is not HTTPS.
    static QString plainHttpText();
    /// Why synchronisation with `address` is off: `addressNotSetText` for no server,
    /// `plainHttpText` for a plain HTTP server that is neither loopback nor allowed; empty
    /// while requests go.
    QString offReason(const QString &address) const;
    /// Posts `body`; the answer's body, empty on failure. `error`, when given, gets this
    /// exchange's own error text (empty on success), which `lastError` may already have
    /// lost to a request of another thread.
    QByteArray getResponse(QByteArray body, QString *error = nullptr);
    /// Posts `request` as JSON; the answer's object, empty on failure. A reply holding
    /// "error" gives error."text" as the error and is still returned.
    QJsonObject getResponse(QJsonObject request, QString *error = nullptr);

    QString signingKeyField() const;
    void setSigningKeyField(const QString &field);

    int requestTimeout() const;
    bool allowPlainHttp() const;

    /// How the client reaches the current user without knowing its type. `current` says
    /// whether there is one; given `user` it fills what a signed token is made of (the key
    /// from the user's field `keyField`), given `login` the user as a request's "login"
    /// member. `take` makes sure a current user exists; one that is not stored takes these
    /// credentials. Both are called on whichever thread sends a request or logs in.
    struct UserSource
    {
        bool (*current)(const QString &keyField, SyncUser *user, QJsonObject *login) = nullptr;
        void (*take)(const QString &username, const QString &password) = nullptr;
    };
    /// Set once by the users module, by a static initialiser of the file that holds the
    /// current user, so before `main` runs in every program that can have one; without a
    /// source the client knows no user.
    static void setUserSource(UserSource source);

signals:
    void urlChanged(QString url);
    void remoteIdChanged(QString id);
    void tokenChanged(QString token);
    void requestTimeoutChanged(int requestTimeout);
    void allowPlainHttpChanged(bool allowPlainHttp);

public slots:
    void setUrl(QString url);
    void setRemoteId(QString remoteId);
    void setToken(QString token);
    /// A negative limit counts as 0.
    void setRequestTimeout(int ms);
    void setAllowPlainHttp(bool allow);
    /// Makes sure a current user exists; one that is not stored takes these credentials.
    void login(QString user, QString pass);
    void selectDevice();
    qint64 write(const QByteArray &data) override;
    void read(const QByteArray &data) override;
    void open() override;
    void close() override;

protected:
    explicit Sync(QObject *parent = nullptr);

private:
    QByteArray authorization() const;
    /// Whether credentials may go to `address`. A plain address that is allowed is warned
    /// of once; a refused one is logged critically once when `announceRefusal` (a request
    /// refused reports through `lastError` instead).
    bool credentialsMayGo(const QString &address, bool announceRefusal) const;
    /// Sets `member` under the lock; false when it already held `value`.
    bool store(QString &member, const QString &value);

    mutable QMutex m_lock;
    QString m_url;
    QString m_remoteId;
    QString m_token;
    QString m_signingKeyField = QStringLiteral("name");
    mutable OncePerKey m_warnedAddresses;
    int m_requestTimeout = 30000;
    bool m_allowPlainHttp = false;
};

/// The client of the server's WebSocket interface; nothing creates it.
class WSSync : public Sync
{
    Q_OBJECT

protected:
    using Sync::Sync;
};
