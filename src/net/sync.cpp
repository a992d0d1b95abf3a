#include "sync.h"

#include "core/clock.h"
#include "core/job.h"
#include "core/peerexcerpt.h"
#include "core/secretproperty.h"
#include "gui/jsonwebtoken.h"
#include "net/updater.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
// Null pointers only, so it is constant-initialised: set before any static initialiser of
// another file can call `setUserSource`, and never overwritten after it.
Sync::UserSource s_userSource;

// The text as the log shows it: the value of every member whose name marks a secret
// (password_hash, password_bcrypt, remember_token, password, token...) masked, wherever it
// stands: the login of a request, the users of a clone reply. Works on cut text too (the
// log shows only the start of a long reply), so a value cut off is masked as well.
QByteArray syncLoggable(const QByteArray &text)
{
    static const QRegularExpression member(
        QStringLiteral(R"RE("((?:[^"\\]|\\.){1,80})"\s*:\s*("(?:[^"\\]|\\.)*(?:"|\\?$)|[-+.\w]+))RE"));
    const QString shown = QString::fromUtf8(text);
    QString masked;
    int copied = 0;
    QRegularExpressionMatchIterator it = member.globalMatch(shown);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (!SecretProperty::isSecret(match.captured(1)) || match.captured(2) == QLatin1String("\"\"")
            || match.captured(2) == QLatin1String("null"))
            continue;
        masked += shown.midRef(copied, match.capturedStart(2) - copied);
        masked += QLatin1Char('"') + SecretProperty::mask + QLatin1Char('"');
        copied = match.capturedEnd(2);
    }
    if (copied == 0)
        return text;
    masked += shown.midRef(copied);
    return masked.toUtf8();
}
} // namespace

Sync::Sync(QObject *parent)
    : Port(parent)
{
}

Sync *Sync::instance()
{
    static Sync *const sync = [] {
        qDebug() << "Sync object created in thread " << QThread::currentThread();
        return new Sync;
    }();
    return sync;
}

QString Sync::url() const
{
    QMutexLocker locker(&m_lock);
    return m_url;
}

QString Sync::remoteId() const
{
    QMutexLocker locker(&m_lock);
    return m_remoteId;
}

QString Sync::token() const
{
    QMutexLocker locker(&m_lock);
    return m_token;
}

QString Sync::signingKeyField() const
{
    QMutexLocker locker(&m_lock);
    return m_signingKeyField;
}

void Sync::setSigningKeyField(const QString &field)
{
    store(m_signingKeyField, field);
}

int Sync::requestTimeout() const
{
    QMutexLocker locker(&m_lock);
    return m_requestTimeout;
}

void Sync::setRequestTimeout(int ms)
{
    ms = qMax(0, ms);
    {
        QMutexLocker locker(&m_lock);
        if (m_requestTimeout == ms)
            return;
        m_requestTimeout = ms;
    }
    emit requestTimeoutChanged(ms);
}

// The settings are shared by every thread that makes requests.
bool Sync::store(QString &member, const QString &value)
{
    QMutexLocker locker(&m_lock);
    if (member == value)
        return false;
    member = value;
    return true;
}

bool Sync::isAddressSet(const QString &address)
{
    // The scenarios offer this host as an example; no server answers there, so a site that
    // kept it has not set up its server yet.
    const QString host = QUrl(address.trimmed()).host();
    return !host.isEmpty() && host.compare(QLatin1String("server.kelvora.me"), Qt::CaseInsensitive) != 0;
}

QString Sync::addressNotSetText()
{
    return tr("Sinhronizacija isključena: adresa servera nije podešena");
}

QString Sync::plainHttpText()
{
    return tr("Sinhronizacija isključena: server nije HTTPS");
}

namespace {
bool isHttps(const QUrl &address)
{
    return address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The tests' own servers listen there, and nobody on the shop's network can read it. Only
// the address itself counts: a name is not looked up.
bool isLoopback(const QUrl &address)
{
    const QString host = address.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}
} // namespace

bool Sync::allowPlainHttp() const
{
    QMutexLocker locker(&m_lock);
    return m_allowPlainHttp;
}

void Sync::setAllowPlainHttp(bool allow)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_allowPlainHttp == allow)
            return;
        m_allowPlainHttp = allow;
    }
    emit allowPlainHttpChanged(allow);
}

// Every request of the till carries the login or a token signed from it, so a server that
// may not have them is no server to synchronise with.
QString Sync::offReason(const QString &address) const
{
    if (!isAddressSet(address))
        return addressNotSetText();
    return credentialsMayGo(address, true) ? QString() : plainHttpText();
}

void Sync::setUrl(QString url)
{
    if (store(m_url, url))
        emit urlChanged(url);
}

void Sync::setRemoteId(QString remoteId)
{
    if (store(m_remoteId, remoteId))
        emit remoteIdChanged(remoteId);
}

void Sync::setToken(QString token)
{
    if (store(m_token, token))
        emit tokenChanged(token);
}

void Sync::setUserSource(UserSource source)
{
    s_userSource = source;
}

void Sync::login(QString user, QString pass)
{
    if (s_userSource.take)
        s_userSource.take(user, pass);
}

QJsonObject Sync::jsonObjectInit()
{
    QJsonObject request;
    QJsonObject login;
    if (s_userSource.current && s_userSource.current(QString(), nullptr, &login))
        request.insert(QStringLiteral("login"), login);
    else
        setLastError(QStringLiteral("Nije pronadjen korisnik koji vrsi sinhronizaciju (smjena)"));
    if (Updater::one)
        request.insert(QStringLiteral("device"), Updater::one->jsonObjectInit());
    insertQueryPairs(request, url());
    request.insert(QStringLiteral("time"), Clock::instance()->toJsonObject());
    return request;
}

// The server reads the pairs as they stand in the address: nothing is decoded, and a
// later pair of the same name wins.
void Sync::insertQueryPairs(QJsonObject &request, const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('?'));
    if (parts.size() != 2)
        return;
    for (const QString &piece : parts.at(1).split(QLatin1Char('&'))) {
        const QStringList pair = piece.split(QLatin1Char('='));
        if (pair.size() == 2)
            request.insert(pair.at(0), pair.at(1));
    }
}

QByteArray Sync::authorization() const
{
    const QString fixed = token();
    if (!fixed.isEmpty())
        return "Bearer " + fixed.toLatin1();
    SyncUser user;
    if (!s_userSource.current || !s_userSource.current(signingKeyField(), &user, nullptr))
        return QByteArray();
    JsonWebToken jwt;
    jwt.setAlgorithmStr(QStringLiteral("HS256"));
    // An empty value is refused as a secret, so the key stays empty, as the server expects.
    jwt.setSecret(user.signingKey.trimmed());
    if (user.id != 0) {
        jwt.appendClaim(QStringLiteral("uid"), QString::number(user.id));
        jwt.appendClaim(QStringLiteral("pwh"), user.passwordHash);
    } else {
        jwt.appendClaim(QStringLiteral("unm"), user.username);
        jwt.appendClaim(QStringLiteral("pwd"), user.password);
    }
    const QString device = remoteId();
    if (!device.isEmpty())
        jwt.appendClaim(QStringLiteral("did"), device);
    return "Bearer " + jwt.getToken().toLatin1();
}

QByteArray Sync::getResponse(QByteArray body, QString *error)
{
    const QString address = url();
    // No server of the installation's own: off for every object that talks to the back
    // office through here (the e-fiscal fiscaliser kept sending to the example host).
    if (!isAddressSet(address)) {
        qInfo().noquote() << objectName() << addressNotSetText() << address;
        if (error)
            *error = addressNotSetText();
        return QByteArray();
    }
    const QByteArray auth = authorization();
    if ((!auth.isEmpty() || body.contains("\"login\"")) && !credentialsMayGo(address, false)) {
        setLastError(plainHttpText());
        if (error)
            *error = plainHttpText();
        return QByteArray();
    }
    Job *job = new Job(QStringLiteral("Sync request\n") + address);
    setActive(3);

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!auth.isEmpty())
        request.setRawHeader("Authorization", auth);
    // A large push is only scanned for secrets when its line is written.
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        qDebug().noquote() << "Request: " << address << "\n" << PeerExcerpt::of(syncLoggable(body));

    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Silence past the limit ends the request like a lost connection; each received byte
    // starts the limit again.
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    connect(&limit, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    const int silence = requestTimeout();
    connect(reply, &QNetworkReply::downloadProgress, this, [this, job, &limit, silence](qint64 received, qint64 total) {
        if (silence && limit.isActive())
            limit.start(silence);
        job->setTotal(int(total));
        job->setCompleted(int(received));
        qDebug() << objectName() << "Download progress " << received << "/" << total;
        QCoreApplication::processEvents();
    }, Qt::DirectConnection);
    if (reply->error() != QNetworkReply::NoError || reply->isFinished()) {
        qCritical() << objectName() << "Reply finished before event loop";
    } else {
        qDebug() << objectName() << "waiting response...";
        if (silence)
            limit.start(silence);
        loop.exec();
    }
    limit.stop();
    setActive(0);

    QByteArray answer;
    QString failure;
    if (reply->error() != QNetworkReply::NoError) {
        setIsOpen(false);
        failure = QStringLiteral("NetworkError: %1")
                      .arg(timedOut ? QStringLiteral("Server ne odgovara (isteklo vrijeme čekanja)") : reply->errorString());
        setLastError(failure);
        if (reply->error() == QNetworkReply::AuthenticationRequiredError)
            qCritical() << "Unauthorized";
    } else {
        answer = reply->readAll();
        qDebug().noquote() << "Response: " << PeerExcerpt::of(syncLoggable(answer));
    }
    delete reply;
    if (error)
        *error = failure;
    job->finish();
    job->release();
    return answer;
}

// Anyone on the line reads a password hash or a token sent without TLS, and the token
// opens the back office. Where the shop allowed it (or on loopback) they still go, and the
// warning tells whoever reads the log that they travel readable.
bool Sync::credentialsMayGo(const QString &address, bool announceRefusal) const
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (isHttps(url))
        return true;
    const bool allowed = isLoopback(url) || allowPlainHttp();
    if (allowed && m_warnedAddresses.first(QStringLiteral("plain ") + address))
        qWarning().noquote() << objectName() << "Pristupni podaci idu nesifrovano (nije HTTPS):" << address;
    else if (!allowed && announceRefusal && m_warnedAddresses.first(QStringLiteral("refused ") + address))
        qCritical().noquote() << objectName() << plainHttpText() + QStringLiteral(": pristupni podaci se ne salju na")
                              << address << QStringLiteral("(HTTPS ili allowPlainHttp)");
    return allowed;
}

QJsonObject Sync::getResponse(QJsonObject request, QString *error)
{
    QString failure;
    const QByteArray answer = getResponse(QJsonDocument(request).toJson(), &failure);
    if (error)
        *error = failure;
    if (answer.isEmpty())
        return QJsonObject();
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parse);
    if (parse.error != QJsonParseError::NoError)
        qDebug() << objectName() << "JSON parse error:\r\n" << parse.errorString();
    if (!document.isNull()) {
        const QJsonObject object = document.object();
        if (object.contains(QStringLiteral("error"))) {
            failure = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString();
            setLastError(failure);
            if (error)
                *error = failure;
        }
        return object;
    }
    setIsOpen(false);
    failure = QStringLiteral("Primljeni dokument nije u očekivanom formatu (JSON) ");
    setLastError(failure);
    if (error)
        *error = failure;
    qDebug() << objectName() << "Json dokument\r\n" << PeerExcerpt::of(syncLoggable(answer));
    return QJsonObject();
}

void Sync::selectDevice()
{
    QJsonObject request = jsonObjectInit();
    request.insert(QStringLiteral("command"), QStringLiteral("select"));
    getResponse(request);
}

qint64 Sync::write(const QByteArray &data)
{
    emit sent(data);
    const QByteArray answer = getResponse(data);
    read(answer);
    return answer.isEmpty() ? 0 : data.size();
}

void Sync::read(const QByteArray &data)
{
    emit received(data);
}

void Sync::open()
{
    setIsOpen(true);
}

void Sync::close()
{
    setIsOpen(false);
}
