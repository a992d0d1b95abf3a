// The client of the back-office server against a web service on the loopback interface.
#include "gui/jsonwebtoken.h"
#include "logcapture.h"
#include "net/sync.h"
#include "sim/backofficeserver.h"
#include "sim/httptestserver.h"
#include "trade/users/user.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Builds a user that the caller owns, in these tests by handing it to setUser(). An id of 0 leaves
// the "id" key out altogether. The name "Marko" that the tests pass and the fixed username "marko"
// differ only in case, which is enough to tell which of the two signed a token. The fixed password
// hash is the text that later tests look for in the token and in the log.
User *makeUser(int id, const QString &name)
{
    auto *user = new User;
    if (id)
        user->insert(QStringLiteral("id"), id);
    user->insert(QStringLiteral("name"), name);
    user->insert(QStringLiteral("username"), QStringLiteral("marko"));
    user->insert(QStringLiteral("password_hash"), QStringLiteral("5f933566e6a228758725650790720349"));
    return user;
}

// Takes ownership of the user and deletes the one before it. Null leaves the program with no user.
// The old user is deleted first, so never pass in the pointer that User::one already holds.
void setUser(User *user)
{
    delete User::one;
    User::one = user;
}

// Text that is not a JSON object gives an empty object, so a check for a member fails in the
// ordinary way.
QJsonObject body(const HttpTestServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}
} // namespace

// Every test works on the one Sync that instance() returns, so settings outlive a test. init()
// puts back the address, token, remote id, last error and user, but not the request timeout, the
// plain HTTP permission or the signing key field. A test that changes one of those three has to
// restore it itself, or later tests run with the changed value.
class TestSync : public QObject
{
    Q_OBJECT

private:
    // A new server for each test and each data row, so requests() holds nothing from an earlier
    // one and can be counted from zero.
    HttpTestServer *m_server = nullptr;
    Sync *sync() const { return Sync::instance(); }

private slots:
    // Runs before each test function and again before each row of a data table. The address is set
    // anew because the server it belongs to is new.
    void init()
    {
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->listen());
        sync()->setUrl(m_server->url(QStringLiteral("/api")));
        sync()->setToken(QString());
        sync()->setRemoteId(QString());
        sync()->setLastError(QString());
        setUser(nullptr);
    }
    // Qt Test calls this after a failed test too, so neither the server nor the user reaches the
    // next one.
    void cleanup()
    {
        delete m_server;
        setUser(nullptr);
    }

    // The scenarios' example address, or none, is no server: every object that talks to the
    // back office through the synchroniser (the e-fiscal till's fiscaliser too) sends nothing
    // and hears why, as the status bar says it.
    void noServerAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("example") << "https://server.kelvora.me/api/pos";
        QTest::newRow("empty") << "";
    }
    void noServerAddressSendsNothing()
    {
        QFETCH(QString, address);
        sync()->setUrl(address);
        // The reason comes back through the error argument, while the returned object stays empty.
        // An empty answer alone does not say whether the exchange failed.
        QString error;
        const QJsonObject answer = sync()->getResponse(QJsonObject { { QStringLiteral("command"), QStringLiteral("deposit") } }, &error);
        QVERIFY(answer.isEmpty());
        QCOMPARE(error, Sync::addressNotSetText());
    }

    void envelopeTakesTheQueryPairs_data()
    {
        // Only a piece with exactly one equals sign becomes a member. In "?flag&a=1=2&b=2" the
        // piece "flag" has none and "a=1=2" has two, so just b=2 is taken. In "?a=1?b=2" the
        // second question mark does not start a new pair, and nothing is taken.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("two pairs") << "?r=access/sync&x=1" << QStringList{ "r=access/sync", "x=1" };
        QTest::newRow("no = and two =") << "?flag&a=1=2&b=2" << QStringList{ "b=2" };
        QTest::newRow("second ?") << "?a=1?b=2" << QStringList();
        QTest::newRow("no query") << "" << QStringList();
    }
    void envelopeTakesTheQueryPairs()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, members);
        setUser(makeUser(7, QStringLiteral("Marko")));
        sync()->setUrl(m_server->url(QStringLiteral("/api")) + query);
        const QJsonObject envelope = sync()->jsonObjectInit();
        QStringList found;
        // Looks the names up in this fixed order, so the expected lists must follow it: r before
        // x. Asking contains() first keeps a missing member out of the list instead of showing it
        // as an empty value.
        for (const char *name : { "r", "x", "a", "b", "flag" }) {
            const QString key = QString::fromLatin1(name);
            if (envelope.contains(key))
                found << key + "=" + envelope.value(key).toString();
        }
        QCOMPARE(found, members);
        // The envelope carries the current user under "login", here the one with id 7 set above.
        QCOMPARE(envelope.value("login").toObject().value("id").toInt(), 7);
        QVERIFY(envelope.value("time").isObject());

        // The address goes out whole, query included.
        m_server->setReply(200, "{}");
        sync()->getResponse(envelope);
        QCOMPARE(m_server->requests().last().path, QByteArray("/api") + query.toLatin1());
    }

    // init() has left no user. The envelope is still made, without "login", and the reason is left
    // in lastError() for the caller to find.
    void noUserNoLogin()
    {
        LogCapture log;
        log.setQuiet(true);
        const QJsonObject envelope = sync()->jsonObjectInit();
        QVERIFY(!envelope.contains("login"));
        QCOMPARE(sync()->lastError(), QStringLiteral("Nije pronadjen korisnik koji vrsi sinhronizaciju (smjena)"));
    }

    void authorization_data()
    {
        // A userId above 0 stores a user with that id, and 0 or -1 stores none. The -1 also marks
        // the row that expects no header at all. The claims are listed alphabetically because
        // QJsonObject::keys() returns them sorted.
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("userId");
        QTest::addColumn<bool>("viaLogin");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<QStringList>("claims");
        QTest::newRow("fixed token wins") << "fiksni" << 7 << false << "" << QStringList();
        QTest::newRow("stored user") << "" << 7 << false << "" << QStringList{ "pwh", "uid" };
        QTest::newRow("stored user and device") << "" << 7 << false << "kasa-3" << QStringList{ "did", "pwh", "uid" };
        QTest::newRow("login user") << "" << 0 << true << "" << QStringList{ "pwd", "unm" };
        QTest::newRow("nobody") << "" << -1 << false << "" << QStringList();
    }
    void authorization()
    {
        QFETCH(QString, token);
        QFETCH(int, userId);
        QFETCH(bool, viaLogin);
        QFETCH(QString, remoteId);
        QFETCH(QStringList, claims);
        LogCapture log;
        log.setQuiet(true);
        // The spaces around the name are deliberate: the token is later checked with "Marko", so
        // the check passes only if the name was trimmed before signing.
        if (userId > 0)
            setUser(makeUser(userId, QStringLiteral(" Marko ")));
        // The login row stores no user first, since login() does not replace one that is already
        // there.
        if (viaLogin)
            sync()->login(QStringLiteral("ana"), QStringLiteral("tajna"));
        sync()->setToken(token);
        sync()->setRemoteId(remoteId);
        m_server->setReply(200, "{}");
        sync()->getResponse(QJsonObject{ { "command", "select" } });
        // The test server is asked for the header by its lower-case name.
        const QByteArray header = m_server->requests().last().headers.value("authorization");
        // With neither a token nor a user the request still goes out, just without an
        // authorization header.
        if (userId < 0 && token.isEmpty()) {
            QVERIFY(header.isEmpty());
            return;
        }
        // This row also has user 7 stored, so an exact match shows that the fixed token is used in
        // place of one made from the user.
        if (!token.isEmpty()) {
            QCOMPARE(header, QByteArray("Bearer fiksni"));
            return;
        }
        QVERIFY(header.startsWith("Bearer "));
        // mid(7) drops "Bearer ", which is seven characters with its space. The login row passes
        // "x" as the key because only the payload is read there; the signature is checked for
        // stored users alone.
        const JsonWebToken jwt = JsonWebToken::fromTokenAndSecret(QString::fromLatin1(header.mid(7)),
                                                                  viaLogin ? QStringLiteral("x") : QStringLiteral("Marko"));
        const QJsonObject payload = jwt.getPayloadJDoc().object();
        // Compares the whole set of claims, so an extra one fails as surely as a missing one. The
        // rows without a remote id show in this way that "did" is left out.
        QCOMPARE(payload.keys(), claims);
        if (viaLogin) {
            QCOMPARE(payload.value("unm").toString(), QStringLiteral("ana"));
            QCOMPARE(payload.value("pwd").toString(), QStringLiteral("tajna"));
        } else {
            QVERIFY(jwt.isValid()); // signed with the user's trimmed name
            // The id was stored as the number 7 but travels as the text "7".
            QCOMPARE(payload.value("uid").toString(), QStringLiteral("7"));
            QCOMPARE(payload.value("pwh").toString(), QStringLiteral("5f933566e6a228758725650790720349"));
        }
        if (!remoteId.isEmpty())
            QCOMPARE(payload.value("did").toString(), remoteId);
    }

    // The token is keyed with the user's name unless the setting names another field.
    void theSigningKeyIsASetting()
    {
        LogCapture log;
        log.setQuiet(true);
        setUser(makeUser(7, QStringLiteral("Marko")));
        m_server->setReply(200, "{}");
        // Checks the starting value as well, which holds only while every test that changes the
        // field puts it back.
        QCOMPARE(sync()->signingKeyField(), QStringLiteral("name"));
        sync()->setSigningKeyField(QStringLiteral("username"));
        sync()->getResponse(QJsonObject{ { "command", "select" } });
        // Restored before the checks, because a failed check leaves the function at once and
        // init() does not reset this setting.
        sync()->setSigningKeyField(QStringLiteral("name"));
        const QByteArray header = m_server->requests().last().headers.value("authorization");
        // The two keys differ only in the case of the first letter. The first check shows that the
        // username signed the token, the second that the name did not.
        QVERIFY(JsonWebToken::fromTokenAndSecret(QString::fromLatin1(header.mid(7)), QStringLiteral("marko")).isValid());
        QVERIFY(!JsonWebToken::fromTokenAndSecret(QString::fromLatin1(header.mid(7)), QStringLiteral("Marko")).isValid());
    }

    // Credentials to an address that is not HTTPS still go, with one warning per address;
    // a request without credentials warns nothing.
    void credentialsInTheClearWarnOncePerAddress()
    {
        LogCapture log;
        log.setQuiet(true);
        m_server->setReply(200, "{}");
        // No user and no token are set, so this request carries nothing worth a warning.
        sync()->getResponse(QJsonObject{ { "command", "ping" } });
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("nesifrovano")), 0);

        setUser(makeUser(7, QStringLiteral("Marko")));
        // Two requests with a login to the same address, for which the log must hold one warning
        // in total.
        sync()->getResponse(sync()->jsonObjectInit());
        sync()->getResponse(sync()->jsonObjectInit());
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Pristupni podaci idu nesifrovano (nije HTTPS): ")
                                             + m_server->url(QStringLiteral("/api"))),
                 1);
        // The credentials are now a token instead of a login, and the address is new, so a second
        // warning is due. The log has been kept from the start of the test, hence the count of 2.
        setUser(nullptr);
        sync()->setToken(QStringLiteral("fiksni"));
        sync()->setUrl(m_server->url(QStringLiteral("/other")));
        sync()->getResponse(QJsonObject{ { "command", "ping" } });
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("nesifrovano")), 2);
        // One ping, two requests with a login and one with a token make four: the warning holds
        // none of them back. Plain HTTP passes here without permission because the server is on
        // the loopback address.
        QCOMPARE(m_server->requests().size(), 4);
    }

    // Whether synchronisation is off, and why, is the client's one answer: no server, or a
    // server that may not have the till's credentials.
    void offReasons_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowPlainHttp");
        QTest::addColumn<QString>("reason");
        const QString notSet = QStringLiteral("Sinhronizacija isključena: adresa servera nije podešena");
        const QString plain = QStringLiteral("Sinhronizacija isključena: server nije HTTPS");
        // An empty reason means that synchronisation is on. The example address counts as not set
        // although it is HTTPS, so that test comes before the one for the scheme.
        QTest::newRow("none") << "" << false << notSet;
        QTest::newRow("the scenarios' example") << "https://server.kelvora.me/api/pos" << false << notSet;
        QTest::newRow("https") << "https://bo.shop.me/api/pos?id=1" << false << "";
        // The scheme is compared without regard to case.
        QTest::newRow("HTTPS upper case") << "HTTPS://bo.shop.me/api" << false << "";
        QTest::newRow("http") << "http://bo.shop.me/api/pos?id=1" << false << plain;
        QTest::newRow("http, a LAN address") << "http://192.168.1.10:8080/api" << false << plain;
        QTest::newRow("http allowed") << "http://bo.shop.me/api/pos" << true << "";
        QTest::newRow("loopback") << "http://127.0.0.1:8080/api" << false << "";
        QTest::newRow("loopback IPv6") << "http://[::1]:8080/api" << false << "";
        QTest::newRow("localhost") << "http://localhost/api" << false << "";
        // The host has to match as a whole; a longer name that merely starts with "localhost" is
        // treated like any other host.
        QTest::newRow("a name beginning like localhost") << "http://localhost.attacker.example/api" << false << plain;
        // Any scheme other than HTTPS gets this reason, not only plain HTTP.
        QTest::newRow("ftp") << "ftp://bo.shop.me/api" << false << plain;
    }
    void offReasons()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowPlainHttp);
        QFETCH(QString, reason);
        LogCapture log;
        log.setQuiet(true);
        sync()->setAllowPlainHttp(allowPlainHttp);
        // The address is passed in and judged as it is, so the hosts in the table are never
        // contacted.
        const QString answer = sync()->offReason(address);
        // Put back before the comparison, as a failure there would leave the permission on for the
        // tests that follow.
        sync()->setAllowPlainHttp(false);
        QCOMPARE(answer, reason);
    }

    // A token or a login goes to a server without HTTPS only where the shop allowed it;
    // refused, the request fails with the reason, one critical line per address says so,
    // and nothing leaves. A request without credentials goes. 0.0.0.0 reaches this
    // machine's test server but is no loopback address: it stands for a server on the
    // shop's network.
    void credentialsGoOnlyOverHttps_data()
    {
        // "token" sets a fixed token and "user" stores a user whose login goes in the envelope, so
        // both kinds of credentials meet the same rule. The last row has neither and goes out
        // without permission.
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("allowPlainHttp");
        QTest::addColumn<bool>("sent");
        QTest::newRow("token") << true << false << false << false;
        QTest::newRow("login") << false << true << false << false;
        QTest::newRow("token, allowed") << true << false << true << true;
        QTest::newRow("login, allowed") << false << true << true << true;
        QTest::newRow("no credentials") << false << false << false << true;
    }
    void credentialsGoOnlyOverHttps()
    {
        QFETCH(bool, token);
        QFETCH(bool, user);
        QFETCH(bool, allowPlainHttp);
        QFETCH(bool, sent);
        m_server->setReply(200, "{\"ok\":1}");
        // An address of each row's own: the log says things once per address.
        const QString address = QStringLiteral("http://0.0.0.0:%1/api/%2").arg(m_server->port()).arg(QTest::currentDataTag());
        sync()->setUrl(address);
        sync()->setToken(token ? QStringLiteral("fiksni") : QString());
        if (user)
            setUser(makeUser(7, QStringLiteral("Marko")));
        sync()->setAllowPlainHttp(allowPlainHttp);
        LogCapture log;
        log.setQuiet(true);
        QString first, second;
        // Only the user rows send the full envelope. The others send a bare ping, which keeps the
        // last row free of credentials and leaves the token row with its header alone.
        const QJsonObject request = user ? sync()->jsonObjectInit() : QJsonObject{ { "command", "ping" } };
        const QJsonObject answer = sync()->getResponse(request, &first);
        // The same request again: the caller must hear the reason each time, while the log takes
        // it once.
        sync()->getResponse(request, &second);
        // Restored before the first check that can end the function.
        sync()->setAllowPlainHttp(false);
        // Counts what reached the server: both requests or neither.
        QCOMPARE(m_server->requests().size(), sent ? 2 : 0);
        QCOMPARE(answer.value(QStringLiteral("ok")).toInt(), sent ? 1 : 0);
        const QString refusal = sent ? QString() : QStringLiteral("Sinhronizacija isključena: server nije HTTPS");
        QCOMPARE(first, refusal);
        QCOMPARE(second, refusal);
        if (!sent)
            QCOMPARE(sync()->lastError(), refusal);
        // Two refused requests to one address leave a single critical line.
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("server nije HTTPS")), sent ? 0 : 1);
        // Depends on the permission and not on "sent": the row without credentials goes out too,
        // but has nothing to warn about.
        QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Pristupni podaci idu nesifrovano (nije HTTPS)")),
                 allowPlainHttp ? 1 : 0);
        if (sent)
            return;
        // Asked whether synchronisation is off, the client says why, and logs it once.
        QCOMPARE(sync()->offReason(address), refusal);
        QCOMPARE(sync()->offReason(address), refusal);
        // The refused requests logged one line and the two offReason() calls add one more between
        // them, which makes 2. Being asked and being refused are each logged once per address.
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("server nije HTTPS")), 2);
    }

    // A login with a typed name must not push out a user who is already on shift: the username
    // stays "marko" and does not become "ana".
    void loginKeepsAStoredUser()
    {
        setUser(makeUser(7, QStringLiteral("Marko")));
        sync()->login(QStringLiteral("ana"), QStringLiteral("tajna"));
        QCOMPARE(User::one->username(), QStringLiteral("marko"));
    }

    void answers_data()
    {
        // "lastError" is the start of the expected text. Rows with "prije" expect the error set
        // before the call to be left alone. An error object from the server sets the last error
        // but is still returned and keeps the client open, whereas a reply that is not JSON, or an
        // HTTP error status, closes it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("member");
        QTest::newRow("object") << 200 << QByteArray(R"({"select":[1,2]})") << "prije" << true << "select";
        QTest::newRow("error object") << 200 << QByteArray(R"({"error":{"text":"Uredjaj nije registrovan"}})")
                                      << "Uredjaj nije registrovan" << true << "error";
        // An empty body with status 200 is a success that returns an empty object.
        QTest::newRow("empty body") << 200 << QByteArray() << "prije" << true << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "Primljeni dokument nije u očekivanom formatu (JSON) "
                                  << false << "";
        QTest::newRow("server error") << 500 << QByteArray("{}") << "NetworkError: " << false << "";
        QTest::newRow("unauthorized") << 401 << QByteArray("{}") << "NetworkError: " << false << "";
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, lastError);
        QFETCH(bool, open);
        QFETCH(QString, member);
        LogCapture log;
        log.setQuiet(true);
        // Opened first, so that a closed client afterwards can only be the result of this
        // exchange.
        sync()->open();
        sync()->setLastError(QStringLiteral("prije"));
        m_server->setReply(status, reply);
        const QJsonObject answer = sync()->getResponse(QJsonObject{ { "command", "select" } });
        // Compares the beginning only, since what follows "NetworkError: " is not fixed here. The
        // actual text is printed on failure.
        QVERIFY2(sync()->lastError().startsWith(lastError), qPrintable(sync()->lastError()));
        QCOMPARE(sync()->isOpen(), open);
        // The count of running exchanges must be back at zero after a failure as well as after a
        // success.
        QCOMPARE(sync()->active(), 0);
        QCOMPARE(answer.contains(member), !member.isEmpty());
        QCOMPARE(log.contains(QtCriticalMsg, "Unauthorized"), status == 401);
    }

    void credentialsStayOutOfTheLog()
    {
        setUser(makeUser(7, QStringLiteral("Marko")));
        LogCapture log;
        log.setQuiet(true);
        m_server->setReply(200, "{}");
        // The user has to be stored before this call, because the login is copied into the
        // envelope here.
        QJsonObject request = sync()->jsonObjectInit();
        request.insert(QStringLiteral("command"), QStringLiteral("select"));
        sync()->getResponse(request);
        // The first two checks give the last one its meaning: the hash did go to the server and
        // the request was logged, so its absence from the log shows that it was masked and not
        // simply never there.
        QVERIFY(body(m_server->requests().last()).value("login").toObject().contains("password_hash"));
        QVERIFY(log.contains(QtDebugMsg, "Request: "));
        QVERIFY(!log.contains(QtDebugMsg, "5f933566e6a228758725650790720349"));
    }

    void writeIsAPortExchange()
    {
        LogCapture log;
        log.setQuiet(true);
        // The spies are connected before the first write so that they count from zero.
        QSignalSpy received(sync(), &Port::received);
        QSignalSpy sent(sync(), &Port::sent);
        m_server->setReply(200, QByteArray());
        // An empty answer makes write() return 0, although the request went out and both signals
        // were emitted.
        QCOMPARE(sync()->write("{\"command\":\"ping\"}"), qint64(0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toByteArray(), QByteArray());
        m_server->setReply(200, "{\"ok\":1}");
        // 2 is the length of the request "{}", not of the answer, which is eight bytes long.
        QCOMPARE(sync()->write("{}"), qint64(2));
        QCOMPARE(received.last().first().toByteArray(), QByteArray("{\"ok\":1}"));
    }

    // A server that takes the request and never answers ends it at the time limit.
    void silentServerEndsAtTheLimit()
    {
        // The connection is never accepted or read here. The system completes it all the same, so
        // the client gets connected and then waits for an answer that does not come.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        sync()->setUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort()));
        // The limit is a setting: a configuration row sets it by name, and a change is told.
        sync()->setRequestTimeout(120000);
        QSignalSpy changed(sync(), SIGNAL(requestTimeoutChanged(int)));
        // A signal named by text is looked up at run time, and a wrong signature would otherwise
        // just leave the spy empty.
        QVERIFY(changed.isValid());
        // setProperty() returns true only for a property declared on the class, which is what
        // setting it by name relies on. The second call repeats the value and must not emit the
        // signal again.
        QVERIFY(sync()->setProperty("requestTimeout", 300));
        QVERIFY(sync()->setProperty("requestTimeout", 300));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 300);
        QCOMPARE(sync()->property("requestTimeout").toInt(), 300);
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(sync()->getResponse(QJsonObject{ { "command", "select" } }).isEmpty());
        // Back to the long limit before the remaining checks; a limit of 300 ms would cut off
        // slower answers in later tests.
        sync()->setRequestTimeout(120000);
        QVERIFY(sync()->lastError().startsWith(QStringLiteral("NetworkError: ")));
        QVERIFY(!sync()->isOpen());
    }

    // The limit counts silence: a reply that keeps coming, slower than the limit in all,
    // arrives whole.
    void aSlowReplyIsNotCut()
    {
        QTcpServer dripping;
        QVERIFY(dripping.listen(QHostAddress::LocalHost));
        // These 30 bytes go out four at a time, every 150 ms: eight steps, about 1200 ms in all.
        // That is twice the 600 ms limit, while each gap stays well below it.
        const QByteArray answer = R"({"select":[1,2,3,4,5,6,7,8,9]})";
        QTcpSocket *peer = nullptr;
        int sent = 0;
        QTimer drip;
        drip.setInterval(150);
        // Both handlers run on this thread while getResponse() waits, so they depend on it keeping
        // the event loop going. The timer starts only once peer is set, so the second handler
        // never meets a null socket.
        connect(&dripping, &QTcpServer::newConnection, this, [&] {
            peer = dripping.nextPendingConnection();
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(answer.size()) + "\r\n\r\n");
            drip.start();
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            // mid() stops at the end of the data, so the eighth step sends the last two bytes.
            peer->write(answer.mid(sent, 4));
            sent += 4;
            if (sent >= answer.size())
                drip.stop();
        });
        sync()->setUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(dripping.serverPort()));
        sync()->setRequestTimeout(600);
        LogCapture log;
        log.setQuiet(true);
        QElapsedTimer took;
        took.start();
        QString error;
        const QJsonObject reply = sync()->getResponse(QJsonObject { { "command", "select" } }, &error);
        sync()->setRequestTimeout(120000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(reply.value(QStringLiteral("select")).toArray().size(), 9);
        // Shows that the reply really took longer than the limit. Without this a fast run would
        // pass and prove nothing.
        QVERIFY(took.elapsed() > 600);
    }

    // Two exchanges at once, one from another thread that fails while this one waits for
    // a slow answer: each caller gets the outcome of its own.
    void eachCallerGetsItsOwnError()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        BackOfficeServer slow;
        QVERIFY(slow.listen());
        slow.setReply(QStringLiteral("select"), R"({"select":[1]})");
        // The delay of 1500 ms outlasts the other thread's limit of 300 ms, so that exchange fails
        // while this one is still waiting.
        slow.setFault(BackOfficeServer::Delay, 1500);
        sync()->setUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(silent.serverPort()));
        sync()->setRequestTimeout(300);
        LogCapture log;
        log.setQuiet(true);
        // A value no exchange would produce, so a call that never wrote its error can be told from
        // one that reported success with an empty text.
        QString otherError = QStringLiteral("unset");
        std::unique_ptr<QThread> other(QThread::create(
            [this, &otherError] { sync()->getResponse(QJsonObject { { "command", "push" } }, &otherError); }));
        other->start();
        // That exchange is under way before the address and the limit change for this one.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
        // Affects only the next exchange: the one under way keeps the address and the limit it
        // began with.
        sync()->setUrl(slow.url(QStringLiteral("/api")));
        sync()->setRequestTimeout(20000);
        QString ownError = QStringLiteral("unset");
        const QJsonObject answer = sync()->getResponse(QJsonObject { { "command", "select" } }, &ownError);
        // otherError is written by the other thread and may be read only after that thread has
        // ended.
        QVERIFY(other->wait(20000));
        sync()->setRequestTimeout(120000);
        QVERIFY2(otherError.startsWith(QStringLiteral("NetworkError: ")), qPrintable(otherError));
        QVERIFY2(ownError.isEmpty(), qPrintable(ownError));
        QCOMPARE(answer.value(QStringLiteral("select")).toArray().size(), 1);
    }
};

// Makes an application object without a user interface: sockets and timers get their event loop,
// and no display is needed.
QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
