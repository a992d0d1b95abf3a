// The DLE-framed layer: frames with doubled DLE and the CRC high byte first, answers with
// runs expanded, and every fault reported with nothing delivered.
#include "io/crccalc.h"
#include "io/protocol/bisync.h"

#include "logcapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
QByteArray crcHighFirst(const QByteArray &payload)
{
    const quint16 crc = CRCCalc::CRC16ModBus(payload);
    return QByteArray(1, char(crc >> 8)) + char(crc & 0xFF);
}

/// A device's answer: the compressed payload framed, the CRC over the expanded payload.
QByteArray answer(const QByteArray &compressed, const QByteArray &expanded)
{
    QByteArray body = compressed;
    body.replace("\x10", QByteArray("\x10\x10"));
    return "\x10\x02" + body + "\x10\x03" + crcHighFirst(expanded);
}
} // namespace

class TestBisync : public QObject
{
    Q_OBJECT

private slots:
    void writeFramesThePayload_data();
    void writeFramesThePayload();
    void readDeliversCheckedPayloads_data();
    void readDeliversCheckedPayloads();
    void crcByteThatLooksLikeDleIsData();
    void faultsAreReportedAndNothingDelivered();
    void overlongFrameIsDroppedUntilTheNextStart();
};

void TestBisync::writeFramesThePayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("doubled DLE") << QByteArray("\x41\x10\x42")
                                 << QByteArray("\x10\x02\x41\x10\x10\x42\x10\x03") + crcHighFirst("\x41\x10\x42");
    QTest::newRow("empty") << QByteArray() << QByteArray("\x10\x02\x10\x03\xff\xff");
    QTest::newRow("command") << QByteArray("ID")
                             << QByteArray("\x10\x02ID\x10\x03") + crcHighFirst("ID");
}

void TestBisync::writeFramesThePayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    Bisync bisync;
    QSignalSpy sent(&bisync, &Bisync::sent);
    QCOMPARE(bisync.write(payload), qint64(frame.size()));
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toByteArray(), frame);
}

void TestBisync::readDeliversCheckedPayloads_data()
{
    QTest::addColumn<QByteArray>("lineBytes");
    QTest::addColumn<QList<QByteArray>>("payloads");

    using L = QList<QByteArray>;
    QTest::newRow("plain") << answer("OK", "OK") << L{"OK"};
    QTest::newRow("run of three zeros") << answer(QByteArray("A\x00\x03" "B", 4), QByteArray("A\x00\x00\x00" "B", 5))
                                        << L{QByteArray("A\x00\x00\x00" "B", 5)};
    QTest::newRow("run of no ones") << answer(QByteArray("A\xff\x00" "B", 4), "AB") << L{"AB"};
    QTest::newRow("run of 200 zeros") << answer(QByteArray("\x00\xc8", 2), QByteArray(200, '\0'))
                                      << L{QByteArray(200, '\0')};
    QTest::newRow("doubled DLE") << answer("\x10", "\x10") << L{"\x10"};
    QTest::newRow("run count of 16") << answer(QByteArray("\xff\x10", 2), QByteArray(16, '\xff'))
                                     << L{QByteArray(16, '\xff')};
    QTest::newRow("bytes before the start never reach the driver")
        << QByteArray("garbage\x01\x02") + answer("X", "X") << L{"X"};
    QTest::newRow("two frames") << answer("one", "one") + answer("two", "two") << L{"one", "two"};
}

void TestBisync::readDeliversCheckedPayloads()
{
    QFETCH(QByteArray, lineBytes);
    QFETCH(QList<QByteArray>, payloads);

    // Whole, and one byte at a time: the receiver keeps its state between reads.
    for (const bool bytewise : {false, true}) {
        Bisync bisync;
        QSignalSpy received(&bisync, &Bisync::received);
        if (bytewise) {
            for (const char byte : lineBytes)
                bisync.read(QByteArray(1, byte));
        } else {
            bisync.read(lineBytes);
        }
        QList<QByteArray> got;
        for (const QList<QVariant> &args : received)
            got << args.at(0).toByteArray();
        QCOMPARE(got, payloads);
    }
}

void TestBisync::crcByteThatLooksLikeDleIsData()
{
    // Find a payload whose CRC has a DLE byte, so the receiver meets DLE after DLE ETX.
    QByteArray payload;
    for (int i = 0; i < 100000; ++i) {
        payload = QByteArray::number(i);
        const quint16 crc = CRCCalc::CRC16ModBus(payload);
        if ((crc >> 8) == 0x10 || (crc & 0xFF) == 0x10)
            break;
    }
    Bisync bisync;
    QSignalSpy received(&bisync, &Bisync::received);
    const QByteArray frame = Bisync::frame(payload);
    QVERIFY(frame.right(2).contains('\x10'));
    bisync.read(frame + answer("next", "next"));
    QCOMPARE(received.count(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), payload);
}

void TestBisync::faultsAreReportedAndNothingDelivered()
{
    LogCapture log;
    log.setQuiet(true);
    Bisync bisync;
    QSignalSpy received(&bisync, &Bisync::received);

    QByteArray corrupt = answer("PAY", "PAY");
    corrupt[3] = 'Q';
    bisync.read(corrupt);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("BisyncProtokol: CRC error")), 1);
    QVERIFY(log.texts(QtCriticalMsg).last().contains(QStringLiteral("50 51 59")));

    bisync.read("\x10\x15");
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("BisyncProtokol: nije razumio komandu (CRC)")));
    bisync.read("\x10Z");
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("BisyncProtokol:  unknown escape command \"Z\"")));

    // A lost byte, a frame cut short by the next start, a run without its count.
    QByteArray lost = answer("LOST", "LOST");
    lost.remove(4, 1);
    bisync.read(lost);
    bisync.read(QByteArray("\x10\x02half") + answer("after", "after"));
    bisync.read(answer(QByteArray("A\x00", 2), QByteArray("A\x00", 2)));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("after"));
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("BisyncProtokol: CRC error")), 3);
}

void TestBisync::overlongFrameIsDroppedUntilTheNextStart()
{
    LogCapture log;
    log.setQuiet(true);
    Bisync bisync;
    QSignalSpy received(&bisync, &Bisync::received);
    const QByteArray huge(Bisync::kMaxFrame + 100, 'x');
    // The tail of an over-long frame passes no check, even with a matching CRC.
    bisync.read("\x10\x02" + huge + "\x10\x03" + crcHighFirst(QByteArray(99, 'x')));
    QCOMPARE(received.count(), 0);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("BisyncProtokol: predugacak paket, odbacen")), 1);
    // Noise outside any frame, far past the bound: one warning for all of it.
    bisync.read(QByteArray(3 * Bisync::kMaxFrame, 'y'));
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("BisyncProtokol: predugacak paket, odbacen")), 2);
    bisync.read(answer("fine", "fine"));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArray("fine"));

    // The bound is a setting: the payload and its two CRC bytes must fit.
    bisync.setReceiveLimit(6);
    bisync.read(answer("finer", "finer"));
    bisync.read(answer("fine", "fine"));
    QCOMPARE(received.count(), 2);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("BisyncProtokol: predugacak paket, odbacen")), 3);
}

QTEST_GUILESS_MAIN(TestBisync)
#include "tst_bisync.moc"
