// The line port and the JSON message port.
#include "io/protocol/jsonsync.h"
#include "io/protocol/newlineprotocol.h"

#include "logcapture.h"
#include "spypayloads.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Keeps one entry per signal, empty objects included, since the tests count the closing empty
// object as well.
QList<QJsonObject> objects(const QSignalSpy &spy)
{
    QList<QJsonObject> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toJsonObject();
    return out;
}
} // namespace

class TestMessagePorts : public QObject
{
    Q_OBJECT

private slots:
    void lineWriteAddsLineFeed();
    void linesRead_data();
    void linesRead();
    void overlongLineIsDropped();
    void jsonWriteIsStampedWithTheClock();
    void jsonReadHandsOnObjectThenEmptyObject();
    void jsonPeerErrorBecomesLastError();
    void jsonHalfDocumentIsReported();
};

// The result counts the caller's bytes only: "abc" returns 3 although four bytes are sent. An
// empty write returns 0 and still sends a bare line feed, so 0 does not mean that nothing went
// out.
void TestMessagePorts::lineWriteAddsLineFeed()
{
    NewLineProtocol port;
    QSignalSpy sent(&port, &NewLineProtocol::sent);
    QCOMPARE(port.write("abc"), qint64(3));
    QCOMPARE(payloads(sent), QList<QByteArray>({"abc\n"}));
    QCOMPARE(port.write(QByteArray()), qint64(0));
    QCOMPARE(payloads(sent).last(), QByteArray("\n"));
}

void TestMessagePorts::linesRead_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("lines");
    using L = QList<QByteArray>;
    // Either character ends a line and empty lines are not handed on, so CR LF yields one line,
    // not two.
    QTest::newRow("CR LF gives one line") << L{"12345\r\n"} << L{"12345"};
    QTest::newRow("lone terminators give nothing") << L{"\r", "\n", "\r\n\r\n"} << L{};
    // "12" waits in the port until the read that brings the CR.
    QTest::newRow("line in two reads") << L{"12", "34\r"} << L{"1234"};
    QTest::newRow("several lines in one read") << L{"a\nb\rc\r\n"} << L{"a", "b", "c"};
    // "rest" has no end yet, so it is held back and not reported as a line.
    QTest::newRow("unterminated stays") << L{"a\nrest"} << L{"a"};
}

void TestMessagePorts::linesRead()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, lines);
    // A new port for each row, so that an unfinished line from one row cannot run into the next.
    NewLineProtocol port;
    QSignalSpy received(&port, &NewLineProtocol::received);
    for (const QByteArray &chunk : chunks)
        port.read(chunk);
    QCOMPARE(payloads(received), lines);
}

void TestMessagePorts::overlongLineIsDropped()
{
    LogCapture log;
    log.setQuiet(true);
    NewLineProtocol port;
    QSignalSpy received(&port, &NewLineProtocol::received);
    // Garbage without a line end, past the bound and on and on: the line is dropped whole,
    // with one warning, and the next line still comes through.
    port.read(QByteArray(NewLineProtocol::kMaxLine + 5, 'x'));
    // Still the same line, so it must not cause a second warning. The line feed that opens the
    // next read ends the dropped line, and "next" starts clean.
    port.read(QByteArray(3 * NewLineProtocol::kMaxLine, 'y'));
    port.read("\nnext\n");
    QCOMPARE(payloads(received), QList<QByteArray>({"next"}));
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Predugacka linija, odbacena")), 1);
    // The bound is inclusive: "12345" has five bytes and is dropped, "abcd" has exactly four and
    // passes.
    port.setReceiveLimit(4);
    port.read("12345\nabcd\n");
    QCOMPARE(payloads(received), QList<QByteArray>({"next", "abcd"}));
    // The total rises to 2: the warning is given once per dropped line, not once per port.
    QCOMPARE(log.count(QtWarningMsg, QStringLiteral("Predugacka linija, odbacena")), 2);
}

void TestMessagePorts::jsonWriteIsStampedWithTheClock()
{
    JSONSync port;
    QSignalSpy sent(&port, &JSONSync::sent);
    // Even an empty object is sent, with the clock as its only member.
    port.writeJSON(QJsonObject());
    // The caller's "clock" is a string here. It must be replaced by the port's own object, which
    // the last check of this test tells by its type.
    QJsonObject request{{"command", "open"}, {"clock", "caller's own"}};
    port.writeJSON(request);
    QCOMPARE(sent.count(), 2);

    const QByteArray empty = sent.at(0).at(0).toByteArray();
    // Pins the indented form of the output: a line break and four spaces before the first member.
    QVERIFY(empty.contains("\n    \"clock\": {"));
    const QJsonObject first = QJsonDocument::fromJson(empty).object();
    QCOMPARE(first.keys(), QStringList({"clock"}));
    for (const char *member : {"utc", "utc-offset", "bootTime", "cpuTime", "clockSource", "clockType"})
        QVERIFY2(first.value("clock").toObject().contains(member), member);

    const QJsonObject second = QJsonDocument::fromJson(sent.at(1).at(0).toByteArray()).object();
    QCOMPARE(second.value("command").toString(), QStringLiteral("open"));
    QVERIFY(second.value("clock").isObject());
}

// Each read ends with an empty object, which a receiver has to expect after the real one.
void TestMessagePorts::jsonReadHandsOnObjectThenEmptyObject()
{
    JSONSync port;
    QSignalSpy json(&port, &JSONSync::receivedJSON);
    port.read(R"({"card": "0012345"})");
    QCOMPARE(objects(json), QList<QJsonObject>({QJsonObject{{"card", "0012345"}}, QJsonObject()}));
    QVERIFY(port.lastError().isEmpty());

    json.clear();
    // An array is valid JSON but not an object, so it is handed on as an empty object, followed by
    // the usual closing one.
    port.read("[1, 2]");
    QCOMPARE(objects(json), QList<QJsonObject>({QJsonObject(), QJsonObject()}));

    // A chunk over the limit is refused whole: only the closing empty object, one log line.
    LogCapture log;
    log.setQuiet(true);
    json.clear();
    // The message below is 19 bytes long, three over this limit. It is not parsed into an object,
    // so one signal comes instead of two.
    port.setMaxMessageSize(16);
    port.read(R"({"card": "0012345"})");
    QCOMPARE(objects(json), QList<QJsonObject>({QJsonObject()}));
    QVERIFY(port.lastError().startsWith(QStringLiteral("Primljena poruka prevelika (19 bajtova)")));
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("prevelika")), 1);
}

void TestMessagePorts::jsonPeerErrorBecomesLastError()
{
    LogCapture log;
    log.setQuiet(true);
    JSONSync port;
    port.setObjectName(QStringLiteral("checkpoint"));
    QSignalSpy json(&port, &JSONSync::receivedJSON);
    // The port looks for the text inside the "error" member. The reply is still handed on whole,
    // so a receiver sees the error too.
    const QJsonObject reply{{"error", QJsonObject{{"text", "Kartica nije vazeca"}}}};
    port.read(QJsonDocument(reply).toJson());
    QCOMPARE(port.lastError(), QStringLiteral("Kartica nije vazeca"));
    QCOMPARE(objects(json), QList<QJsonObject>({reply, QJsonObject()}));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Kartica nije vazeca")));
}

void TestMessagePorts::jsonHalfDocumentIsReported()
{
    LogCapture log;
    log.setQuiet(true);
    JSONSync port;
    QSignalSpy json(&port, &JSONSync::receivedJSON);
    // The document breaks off inside a string. It is reported at once and not kept for a later
    // read, so a message must arrive in one piece.
    port.read(R"({"card": "00)");
    // The trailing space is part of the text and the comparison is exact.
    QCOMPARE(port.lastError(), QStringLiteral("Primljeni dokument nije u očekivanom formatu (JSON) "));
    QCOMPARE(objects(json), QList<QJsonObject>({QJsonObject()}));
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("JSON parse result:")));
    QVERIFY(log.contains(QtDebugMsg, QStringLiteral("Json dokument")));
}

// Defines main for this file, so each test file builds into its own program.
QTEST_GUILESS_MAIN(TestMessagePorts)
#include "tst_messageports.moc"
