// Unpacking Qt's compressed form as peers send it: what qUncompress gives for every form it
// takes, and at most the limit held whatever the size in front says.
#include "compressedbomb.h"
#include "net/compressedmessage.h"

#include <QFile>
#include <QtTest>

namespace {
QByteArray withSizeInFront(QByteArray payload, quint32 size)
{
    qToBigEndian(size, payload.data());
    return payload;
}

} // namespace

class TestCompressedMessage : public QObject
{
    Q_OBJECT

private slots:
    void unpack_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("data");
        const QByteArray text(5000, 'a');
        const QByteArray packed = qCompress(text);
        QTest::newRow("honest") << packed << qint64(5000) << int(CompressedMessage::Unpacked) << text;
        QTest::newRow("no limit") << packed << qint64(0) << int(CompressedMessage::Unpacked) << text;
        QTest::newRow("one over the limit")
            << packed << qint64(4999) << int(CompressedMessage::TooLarge) << QByteArray();
        QTest::newRow("size in front says 16")
            << withSizeInFront(packed, 16) << qint64(1000) << int(CompressedMessage::TooLarge) << QByteArray();
        QTest::newRow("size in front says 0")
            << withSizeInFront(packed, 0) << qint64(1000) << int(CompressedMessage::TooLarge) << QByteArray();
        // The size in front is a hint only, as for qUncompress.
        QTest::newRow("size in front too large")
            << withSizeInFront(packed, 1U << 24) << qint64(10000) << int(CompressedMessage::Unpacked) << text;
        QTest::newRow("size in front too small")
            << withSizeInFront(packed, 3) << qint64(10000) << int(CompressedMessage::Unpacked) << text;
        QTest::newRow("bytes after the stream")
            << packed + "tail" << qint64(10000) << int(CompressedMessage::Unpacked) << text;
        QTest::newRow("empty") << qCompress(QByteArray()) << qint64(10) << int(CompressedMessage::Unpacked)
                               << QByteArray();
        QTest::newRow("four zero bytes") << QByteArray(4, '\0') << qint64(10) << int(CompressedMessage::Unpacked)
                                         << QByteArray();
        QTest::newRow("four other bytes")
            << QByteArray("\0\0\0\1", 4) << qint64(10) << int(CompressedMessage::Malformed) << QByteArray();
        QTest::newRow("too short") << QByteArray("\0\0", 2) << qint64(10) << int(CompressedMessage::Malformed)
                                   << QByteArray();
        QTest::newRow("stream cut short")
            << packed.left(packed.size() - 6) << qint64(10000) << int(CompressedMessage::Malformed) << QByteArray();
        QTest::newRow("not zlib") << QByteArray("plain bytes") << qint64(10000) << int(CompressedMessage::Malformed)
                                  << QByteArray();
    }

    void unpack()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, limit);
        QFETCH(int, outcome);
        QFETCH(QByteArray, data);
        const CompressedMessage::Result result = CompressedMessage::unpack(payload, limit);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.data, data);
        if (outcome != CompressedMessage::TooLarge)
            QCOMPARE(result.data, qUncompress(payload));
    }

    // A megabyte that claims 16 bytes and unpacks to a gigabyte is followed no further than
    // the limit: what the process holds grows by about that much, not by the gigabyte.
    void aBombIsNotFollowedPastTheLimit()
    {
        const QByteArray bomb = compressedBomb(1024, 16);
        QVERIFY(bomb.size() < 1100 * 1024);
        const qint64 before = residentBytes();
        QElapsedTimer clock;
        clock.start();
        const CompressedMessage::Result result = CompressedMessage::unpack(bomb, 10 * 1024 * 1024);
        QCOMPARE(int(result.outcome), int(CompressedMessage::TooLarge));
        QVERIFY(result.data.isEmpty());
        QVERIFY2(residentBytes() - before < 64 * 1024 * 1024, qPrintable(QString::number(residentBytes() - before)));
        // Well under the time a GUI thread may stall, even on a slow machine.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // And the bomb is what it says: it unpacks whole without a limit.
        QCOMPARE(CompressedMessage::unpack(compressedBomb(3, 16), 0).data, QByteArray(3 << 20, '\0'));
    }
};

QTEST_GUILESS_MAIN(TestCompressedMessage)
#include "tst_compressedmessage.moc"
