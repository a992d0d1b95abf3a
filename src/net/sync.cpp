#include "sync.h"

#include "core/clock.h"
#include "core/job.h"
#include "gui/jsonwebtoken.h"
#include "net/updater.h"
#include "pos/users/user.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
// Members of the login record that prove who asks: sent to the server, never logged.
const char *const kSecretLoginMembers[] = { "password_hash", "password_bcrypt", "remember_token" };

// The body as the log shows it: a JSON request without the login's credentials, anything
// else as it is.
QByteArray loggable(const QByteArray &body)
{
    if (!body.contains("\"login\""))
        return body;
    QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return body;
    QJsonObject request = document.object();
    QJsonObject login = request.value(QStringLiteral("login")).toObject();
    for (const char *member : kSecretLoginMembers)
        login.remove(QLatin1String(member));
    request.insert(QStringLiteral("login"), login);
    return QJsonDocument(request).toJson();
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
    QMutexLocker locker(&m_lock);
    m_requestTimeout = qMax(0, ms);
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

void Sync::login(QString user, QString pass)
{
    if (!User::one)
        User::one = new User;
    // A stored user signs with its own id and hash; only a stranger takes these.
    if (User::one->id() != 0)
        return;
    User::one->setUsername(user);
    User::one->setPassword(pass);
}

QJsonObject Sync::jsonObjectInit()
{
    QJsonObject request;
    if (User::one)
        request.insert(QStringLiteral("login"), User::one->toJsonObject());
    else
        setLastError(QStringLiteral("Nije pronadjen korisnik koji vrsi sinhronizaciju (smjena)"));
    if (Updater::one)
        request.insert(QStringLiteral("device"), Updater::one->jsonObjectInit());
    addQueryMembers(request, url());
    request.insert(QStringLiteral("time"), Clock::instance()->toJsonObject());
    return request;
}

void Sync::addQueryMembers(QJsonObject &request, const QString &address)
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
    User *user = User::one;
    if (!user)
        return QByteArray();
    JsonWebToken jwt;
    jwt.setAlgorithmStr(QStringLiteral("HS256"));
    // An empty value is refused as a secret, so the key stays empty, as the server expects.
    jwt.setSecret(user->value(signingKeyField()).toString().trimmed());
    if (user->id() != 0) {
        jwt.appendClaim(QStringLiteral("uid"), QString::number(user->id()));
        jwt.appendClaim(QStringLiteral("pwh"), user->passwordHash());
    } else {
        jwt.appendClaim(QStringLiteral("unm"), user->username());
        jwt.appendClaim(QStringLiteral("pwd"), user->password());
    }
    const QString device = remoteId();
    if (!device.isEmpty())
        jwt.appendClaim(QStringLiteral("did"), device);
    return "Bearer " + jwt.getToken().toLatin1();
}

QByteArray Sync::getResponse(QByteArray body)
{
    const QString address = url();
    Job *job = new Job(QStringLiteral("Sync request\n") + address);
    setActive(3);

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray auth = authorization();
    if (!auth.isEmpty())
        request.setRawHeader("Authorization", auth);
    if (!auth.isEmpty() || body.contains("\"login\""))
        warnIfInTheClear(address);
    qDebug().noquote() << "Request: " << address << "\n" << QString::fromUtf8(loggable(body));

    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, job](qint64 received, qint64 total) {
        job->setTotal(int(total));
        job->setCompleted(int(received));
        qDebug() << objectName() << "Download progress " << received << "/" << total;
        QCoreApplication::processEvents();
    }, Qt::DirectConnection);
    // No answer within the limit ends the request like a lost connection.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    if (reply->error() != QNetworkReply::NoError || reply->isFinished()) {
        qCritical() << objectName() << "Reply finished before event loop";
    } else {
        qDebug() << objectName() << "waiting response...";
        if (const int ms = requestTimeout())
            limit.start(ms);
        loop.exec();
    }
    limit.stop();
    setActive(0);

    QByteArray answer;
    if (reply->error() != QNetworkReply::NoError) {
        setIsOpen(false);
        setLastError(QStringLiteral("NetworkError: %1").arg(reply->errorString()));
        if (reply->error() == QNetworkReply::AuthenticationRequiredError)
            qCritical() << "Unauthorized";
    } else {
        answer = reply->readAll();
        qDebug().noquote() << "Response: " << QString::fromUtf8(answer.left(1000));
    }
    delete reply;
    job->finish();
    job->release();
    return answer;
}

// The server speaks what it speaks; the warning tells whoever reads the log that passwords
// and tokens travel readable on that line.
void Sync::warnIfInTheClear(const QString &address)
{
    if (QUrl(address, QUrl::TolerantMode).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        || !m_warnedAddresses.first(address))
        return;
    qWarning().noquote() << objectName() << "Pristupni podaci idu nesifrovano (nije HTTPS):" << address;
}

QJsonObject Sync::getResponse(QJsonObject request)
{
    const QByteArray answer = getResponse(QJsonDocument(request).toJson());
    if (answer.isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        qDebug() << objectName() << "JSON parse error:\r\n" << error.errorString();
    if (!document.isNull()) {
        const QJsonObject object = document.object();
        if (object.contains(QStringLiteral("error")))
            setLastError(object.value(QStringLiteral("error")).toObject().value(QStringLiteral("text")).toString());
        return object;
    }
    setIsOpen(false);
    setLastError(QStringLiteral("Primljeni dokument nije u očekivanom formatu (JSON) "));
    qDebug() << objectName() << "Json dokument\r\n" << answer;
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
