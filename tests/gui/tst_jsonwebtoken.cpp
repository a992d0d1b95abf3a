// HMAC-signed tokens in the byte form the back-office server reads: standard padded
// Base64, compact JSON with sorted members.
#include "gui/jsonwebtoken.h"

#include <QJsonObject>
#include <QtTest>

namespace {
// Compact payload expected after parsing the signed tokens. "name" stands before "user" although
// the test appends them the other way round, because QJsonObject keeps its keys sorted. The two
// accented letters are UTF-8 bytes in the source, hence fromUtf8.
const QString kNameAndUser = QString::fromUtf8("{\"name\":\"Šćepan\",\"user\":\"pero\"}");
}

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for its
// namesake. The tests share no token; each builds its own. They lean on one rule: getSignature()
// and getToken() compute a signature and keep it, while isValid() only compares the kept one with
// a fresh computation.
class TestJsonWebToken : public QObject
{
    Q_OBJECT

private slots:
    void newTokenSignsTheStandardHeaderAndAnEmptyPayload()
    {
        JsonWebToken jwt;
        QVERIFY(jwt.setSecret(QStringLiteral("tajna")));
        const QStringList parts = jwt.getToken().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0), QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9")); // {"alg":"HS256","typ":"JWT"}
        // An unused payload is the empty object, not an empty part: the two bytes of {} encode to
        // three characters and one pad.
        QCOMPARE(parts.at(1), QStringLiteral("e30="));
        // HMAC-SHA256 gives 32 bytes, ten groups of three and two left over, so Base64 needs 11 x
        // 4 = 44 characters and ends in a single pad.
        QCOMPARE(parts.at(2).size(), 44);
        QVERIFY(parts.at(2).endsWith(QLatin1Char('=')));
        // The getter returns the raw digest, not its 44-character Base64 form.
        QCOMPARE(jwt.getSignature().size(), 32);
    }

    // Expected tokens come from an independent HMAC implementation.
    void tokensMatchAnIndependentSigner_data()
    {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QString>("token");
        QTest::newRow("HS256") << "HS256"
                               << "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJuYW1lIjoixaDEh2VwYW4iLCJ1c2VyIjoicGVybyJ9."
                                  "aVUF6JEMr8EOXrbRNhpJ8XCMC5LphWofunDFI3/Ewd8=";
        // The payload part is the same in all three rows; header and signature differ. Here 48
        // digest bytes fill 64 characters exactly, so there is no padding. The '+' and '/' in it
        // belong to the standard alphabet, not the URL variant.
        QTest::newRow("HS384") << "HS384"
                               << "eyJhbGciOiJIUzM4NCIsInR5cCI6IkpXVCJ9.eyJuYW1lIjoixaDEh2VwYW4iLCJ1c2VyIjoicGVybyJ9."
                                  "Bhpqp4pT9nU/PIIe+PuGdEt0RoEeXlOrr+mob+i2Aywl9bYzqdV4RhAmFCW+QLYe";
        // 64 digest bytes leave one over after 21 groups of three, so the signature is 88
        // characters and ends in two pads.
        QTest::newRow("HS512") << "HS512"
                               << "eyJhbGciOiJIUzUxMiIsInR5cCI6IkpXVCJ9.eyJuYW1lIjoixaDEh2VwYW4iLCJ1c2VyIjoicGVybyJ9."
                                  "8hlkHSPV72+fJKsgLxlx/VfFDkS6mHsU7sfk0Rlra1GNu72uL0XbWUCJiykukvXrb0fwX3FToHBJ2mxw4vDDHg==";
    }
    void tokensMatchAnIndependentSigner()
    {
        QFETCH(QString, algorithm);
        QFETCH(QString, token);
        JsonWebToken jwt;
        QVERIFY(jwt.setAlgorithmStr(algorithm));
        QVERIFY(jwt.setSecret(QStringLiteral("tajna")));
        // Appended in the reverse of the order found in the token, which shows that the order of
        // calls has no effect on the signed bytes.
        jwt.appendClaim(QStringLiteral("user"), QStringLiteral("pero"));
        jwt.appendClaim(QStringLiteral("name"), QString::fromUtf8("Šćepan"));
        QCOMPARE(jwt.getToken(), token);

        // The way back: the algorithm comes from the token's header, and the token's own signature
        // is kept, so isValid() really tests it against the secret.
        JsonWebToken parsed = JsonWebToken::fromTokenAndSecret(token, QStringLiteral("tajna"));
        QCOMPARE(parsed.getAlgorithmStr(), algorithm);
        QCOMPARE(parsed.getPayloadQStr(QJsonDocument::Compact), kNameAndUser);
        QVERIFY(parsed.isValid());
        // Only the secret changes. The kept signature still belongs to the first one, so the
        // comparison has to fail.
        QVERIFY(parsed.setSecret(QStringLiteral("druga")));
        QVERIFY(!parsed.isValid());
    }

    void changesAfterSigningNeedANewSignature()
    {
        JsonWebToken jwt;
        QVERIFY(!jwt.isValid()); // empty kept signature against a computed one
        jwt.setSecret(QStringLiteral("tajna"));
        // Called for its side effect: it stores the signature that isValid() compares next.
        jwt.getSignature();
        QVERIFY(jwt.isValid());
        // The payload changes but the kept signature does not follow by itself; getToken() below
        // signs again.
        jwt.appendClaim(QStringLiteral("user"), QStringLiteral("pero"));
        QVERIFY(!jwt.isValid());
        jwt.getToken();
        QVERIFY(jwt.isValid());
        // Removing a claim that is not there leaves the payload bytes alone, so the signature
        // still fits.
        jwt.removeClaim(QStringLiteral("missing"));
        QVERIFY(jwt.isValid());
    }

    void refusedSettersChangeNothing_data()
    {
        // "call" names the setter to try. A value the test's chain does not know ends up in
        // setToken().
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("argument");
        QTest::newRow("algorithm in lower case") << "algorithm" << "hs256";
        QTest::newRow("asymmetric algorithm") << "algorithm" << "RS256";
        QTest::newRow("header not JSON") << "header" << "{alg";
        QTest::newRow("header an array") << "header" << "[\"HS256\"]";
        QTest::newRow("header without alg") << "header" << "{\"typ\":\"JWT\"}";
        QTest::newRow("header alg not a string") << "header" << "{\"alg\":256}";
        QTest::newRow("header alg unsupported") << "header" << "{\"alg\":\"none\"}";
        QTest::newRow("payload not JSON") << "payload" << "user=pero";
        QTest::newRow("payload an array") << "payload" << "[1]";
        QTest::newRow("empty secret") << "secret" << "";
        // Both parts decode to {}, so the number of parts alone is the reason to refuse.
        QTest::newRow("token of two parts") << "token" << "e30=.e30=";
        QTest::newRow("token of four parts") << "token" << "a.b.c.d";
        // Three parts pass the count; here it is the content that is refused.
        QTest::newRow("token of neither Base64 nor JSON") << "token" << "abc.def.ghi";
    }
    void refusedSettersChangeNothing()
    {
        QFETCH(QString, call);
        QFETCH(QString, argument);
        JsonWebToken jwt;
        // HS384 rather than the default HS256, so a refused call that fell back to the defaults
        // would show.
        jwt.setAlgorithmStr(QStringLiteral("HS384"));
        jwt.setSecret(QStringLiteral("tajna"));
        jwt.appendClaim(QStringLiteral("user"), QStringLiteral("pero"));
        // Signs once, so that the kept signature matches the state that must survive.
        const QString token = jwt.getToken();

        bool accepted = true;
        if (call == QLatin1String("algorithm"))
            accepted = jwt.setAlgorithmStr(argument);
        else if (call == QLatin1String("header"))
            accepted = jwt.setHeaderQStr(argument);
        else if (call == QLatin1String("payload"))
            accepted = jwt.setPayloadQStr(argument);
        else if (call == QLatin1String("secret"))
            accepted = jwt.setSecret(argument);
        else
            accepted = jwt.setToken(argument);
        QVERIFY(!accepted);
        QCOMPARE(jwt.getAlgorithmStr(), QStringLiteral("HS384"));
        QCOMPARE(jwt.getSecret(), QStringLiteral("tajna"));
        // Has to come before the getToken() below, which signs again and would make any state
        // valid.
        QVERIFY(jwt.isValid());
        QCOMPARE(jwt.getToken(), token);
    }

    void headerKeepsItsOwnMembersUntilTheAlgorithmIsSet()
    {
        JsonWebToken jwt;
        QVERIFY(jwt.setHeaderQStr(QStringLiteral("{\"alg\":\"HS512\",\"kid\":\"7\"}")));
        QCOMPARE(jwt.getAlgorithmStr(), QStringLiteral("HS512"));
        QCOMPARE(jwt.getHeaderQStr(QJsonDocument::Compact), QStringLiteral("{\"alg\":\"HS512\",\"kid\":\"7\"}"));
        // Setting the algorithm writes the whole header anew: "kid" is lost and "typ" appears.
        // Extra header members must therefore be set after the algorithm.
        QVERIFY(jwt.setAlgorithmStr(QStringLiteral("HS256")));
        QCOMPARE(jwt.getHeaderQStr(QJsonDocument::Compact), QStringLiteral("{\"alg\":\"HS256\",\"typ\":\"JWT\"}"));
        QVERIFY(!jwt.isAlgorithmSupported(QStringLiteral("HS1024")));
        QCOMPARE(JsonWebToken::supportedAlgorithms(), QStringList({"HS256", "HS384", "HS512"}));
    }

    void claimsAreStringsAndReplaceEachOther()
    {
        JsonWebToken jwt;
        jwt.appendClaim(QStringLiteral("exp"), QStringLiteral("100"));
        jwt.appendClaim(QStringLiteral("exp"), QStringLiteral("200"));
        // The second value replaces the first and stays a JSON string, in quotes, although it
        // looks like a number.
        QCOMPARE(jwt.getPayloadQStr(QJsonDocument::Compact), QStringLiteral("{\"exp\":\"200\"}"));
        jwt.removeClaim(QStringLiteral("exp"));
        QCOMPARE(jwt.getPayloadQStr(QJsonDocument::Compact), QStringLiteral("{}"));
    }

    void plainJsonPartsTakeTheSignatureAsRawBytes()
    {
        JsonWebToken jwt;
        // None of the parts may contain a dot of its own, since dots separate the parts.
        QVERIFY(jwt.setToken(QStringLiteral("{\"alg\":\"HS384\"}.{\"user\":\"pero\"}.raw-bytes")));
        QCOMPARE(jwt.getAlgorithmStr(), QStringLiteral("HS384"));
        QCOMPARE(jwt.getPayloadJDoc().object().value(QStringLiteral("user")).toString(), QStringLiteral("pero"));
        jwt.setSecret(QStringLiteral("tajna"));
        // The kept signature is the nine bytes of "raw-bytes", while HS384 computes 48.
        QVERIFY(!jwt.isValid());
        // The kept signature is the text itself, so re-signing is what makes it valid.
        jwt.getSignature();
        QVERIFY(jwt.isValid());
    }

    void base64PartsAreReadUpToAZeroByte()
    {
        // Joined from pieces because a single literal with a zero inside would end at that zero
        // when converted to QByteArray.
        const QByteArray header = QByteArray("{\"alg\":\"HS256\"}") + '\0' + "trailing";
        // The final dot leaves an empty third part, which still counts, so the token has three.
        const QString token = QString::fromLatin1(header.toBase64() + '.' + QByteArray("{}").toBase64() + '.');
        JsonWebToken jwt;
        QVERIFY(jwt.setToken(token));
        QCOMPARE(jwt.getHeaderQStr(QJsonDocument::Compact), QStringLiteral("{\"alg\":\"HS256\"}"));
        QVERIFY(jwt.getSignature().size() == 32);
    }

    void randomSecretsFollowLengthAndAlphabet()
    {
        JsonWebToken jwt;
        QCOMPARE(jwt.getRandLength(), 10);
        // 26 capital letters, 26 small ones and 10 digits.
        QCOMPARE(jwt.getRandAlphanum().size(), 62);
        jwt.setRandomSecret();
        QCOMPARE(jwt.getSecret().size(), 10);

        // Lengths outside 0 to 1000000 are ignored, not clamped: the former 10 stays. Both ends of
        // the range are accepted, as the next loop shows.
        for (int ignored : {-1, 1000001}) {
            jwt.setRandLength(ignored);
            QCOMPARE(jwt.getRandLength(), 10);
        }
        for (int accepted : {0, 1000000}) {
            jwt.setRandLength(accepted);
            QCOMPARE(jwt.getRandLength(), accepted);
        }

        // Also takes back the 1000000 left by the loop before another secret is generated.
        jwt.setRandLength(64);
        // A null string does not replace the alphabet.
        jwt.setRandAlphanum(QString());
        QCOMPARE(jwt.getRandAlphanum().size(), 62);
        jwt.setRandAlphanum(QStringLiteral("xy"));
        jwt.setRandomSecret();
        QCOMPARE(jwt.getSecret().size(), 64);
        // The two counts add up to the full length only if no other character occurs.
        QCOMPARE(jwt.getSecret().count(QLatin1Char('x')) + jwt.getSecret().count(QLatin1Char('y')), 64);

        jwt.setRandLength(0);
        jwt.setRandomSecret();
        QCOMPARE(jwt.getSecret(), QString());

        jwt.setSecret(QStringLiteral("kept"));
        // Five differs from the four letters of "kept", so a newly generated secret could not pass
        // for the old one.
        jwt.setRandLength(5);
        jwt.setRandAlphanum(QStringLiteral(""));
        jwt.setRandomSecret();
        QCOMPARE(jwt.getSecret(), QStringLiteral("kept"));
    }

    void copiesCarryTheTokenButNotTheRandomSettings()
    {
        JsonWebToken jwt;
        jwt.setAlgorithmStr(QStringLiteral("HS512"));
        jwt.setSecret(QStringLiteral("tajna"));
        jwt.appendClaim(QStringLiteral("user"), QStringLiteral("pero"));
        jwt.setRandLength(3);
        const QString token = jwt.getToken();
        JsonWebToken copy(jwt);
        // Checked before getToken() signs the copy again, so the kept signature must have been
        // copied too.
        QVERIFY(copy.isValid());
        QCOMPARE(copy.getToken(), token);
        QCOMPARE(copy.getRandLength(), 10);
    }
};

// No application object is created; nothing here needs an event loop or widgets.
QTEST_APPLESS_MAIN(TestJsonWebToken)
#include "tst_jsonwebtoken.moc"
