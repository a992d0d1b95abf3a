// The channel multiplexer: frames with channel selections, doubled "~" and pacing runs on
// the way out; per-channel delivery, once per incoming chunk, on the way in.
#include "io/portmux.h"

#include "logcapture.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
using Deliveries = QList<QPair<char, QByteArray>>;

/// Every per-channel delivery of the multiplexer, and what its numbered signals carried.
struct Listener : QObject
{
    explicit Listener(PortMUX *mux)
    {
        connect(mux, QOverload<const QByteArray &, char>::of(&PortMUX::received), this,
                [this](const QByteArray &data, char channel) { channels << qMakePair(channel, data); });
        connect(mux, &PortMUX::received1, this, [this](const QByteArray &data) { numbered << qMakePair('1', data); });
        connect(mux, &PortMUX::received2, this, [this](const QByteArray &data) { numbered << qMakePair('2', data); });
        connect(mux, &PortMUX::received9, this, [this](const QByteArray &data) { numbered << qMakePair('9', data); });
    }
    Deliveries channels;
    Deliveries numbered;
};
} // namespace

Q_DECLARE_METATYPE(Deliveries)

class TestPortMux : public QObject
{
    Q_OBJECT

private slots:
    void decoding_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<Deliveries>("channels");
        QTest::addColumn<Deliveries>("numbered");
        QTest::addColumn<int>("warnings");

        QTest::newRow("two channels in one chunk")
            << QList<QByteArray> {"~1AB~2C"} << Deliveries {{'1', "AB"}, {'2', "C"}} << Deliveries {{'1', "AB"}, {'2', "C"}}
            << 0;
        QTest::newRow("channel carries over to the next chunk")
            << QList<QByteArray> {"~1A", "B"} << Deliveries {{'1', "A"}, {'1', "B"}} << Deliveries {{'1', "A"}, {'1', "B"}}
            << 0;
        QTest::newRow("doubled ~ split between chunks")
            << QList<QByteArray> {"~9x~", "~y"} << Deliveries {{'9', "x"}, {'9', "~y"}}
            << Deliveries {{'9', "x"}, {'9', "~y"}} << 0;
        QTest::newRow("channels delivered in ascending order")
            << QList<QByteArray> {"~2b~1a~2c"} << Deliveries {{'1', "a"}, {'2', "bc"}} << Deliveries {{'1', "a"}, {'2', "bc"}}
            << 0;
        QTest::newRow("bytes before any selection are dropped")
            << QList<QByteArray> {"AB"} << Deliveries {} << Deliveries {} << 2;
        QTest::newRow("escaped ~ before any selection is dropped")
            << QList<QByteArray> {"~~"} << Deliveries {} << Deliveries {} << 1;
        QTest::newRow("any character selects a channel")
            << QList<QByteArray> {"~Xdata"} << Deliveries {{'X', "data"}} << Deliveries {} << 0;
        QTest::newRow("a selection of byte 0 means no channel")
            << QList<QByteArray> {QByteArray("~1a~\0b", 6)} << Deliveries {{'1', "a"}} << Deliveries {{'1', "a"}} << 1;
    }

    void decoding()
    {
        QFETCH(QList<QByteArray>, chunks);
        LogCapture log;
        log.setQuiet(true);
        PortMUX mux;
        mux.setObjectName(QStringLiteral("mux"));
        Listener listener(&mux);
        QSignalSpy raw(&mux, QOverload<const QByteArray &>::of(&PortMUX::received));
        for (const QByteArray &chunk : chunks)
            mux.read(chunk);

        QTEST(listener.channels, "channels");
        QTEST(listener.numbered, "numbered");
        QCOMPARE(raw.count(), chunks.size());
        QCOMPARE(raw.first().first().toByteArray(), chunks.first());
        QTEST(log.texts(QtWarningMsg).size(), "warnings");
    }

    void warningsNameTheDroppedBytes()
    {
        LogCapture log;
        log.setQuiet(true);
        PortMUX mux;
        mux.setObjectName(QStringLiteral("otok"));
        mux.read("A\xff~~");
        QCOMPARE(log.texts(QtWarningMsg),
                 QStringList({"\"otok\" nije odabran kanal za znak 41", "\"otok\" nije odabran kanal za znak -1",
                              "\"otok\" nije podesen prijemni kanal za znak \"~\""}));
    }

    void rawStreamGoesFirst()
    {
        PortMUX mux;
        QStringList order;
        connect(&mux, QOverload<const QByteArray &>::of(&PortMUX::received), this, [&] { order << "raw"; });
        connect(&mux, &PortMUX::received1, this, [&] { order << "1"; });
        mux.read("~1A");
        QCOMPARE(order, QStringList({"raw", "1"}));
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("size");
        QTest::newRow("escaped") << QByteArray("A~B") << 6;
        QTest::newRow("empty") << QByteArray() << 2;
        QTest::newRow("65 bytes travel plain") << QByteArray(65, 'x') << 67;
        QTest::newRow("66th byte after a run of six") << QByteArray(66, 'x') << 2 + 66 + 12;
        QTest::newRow("67th byte after a run of five") << QByteArray(67, 'x') << 2 + 67 + 22;
    }

    void framing()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, size);
        PortMUX mux;
        QSignalSpy payloads(&mux, QOverload<const QByteArray &, char>::of(&PortMUX::sent));
        QSignalSpy frames(&mux, QOverload<const QByteArray &>::of(&PortMUX::sent));
        QCOMPARE(mux.write(payload, '3'), qint64(size));
        QCOMPARE(payloads.first().at(0).toByteArray(), payload);
        QCOMPARE(payloads.first().at(1).value<char>(), '3');
        const QByteArray frame = frames.first().first().toByteArray();
        QCOMPARE(frame.size(), size);
        QVERIFY(frame.startsWith("~3"));

        // Read back, the frame gives the payload again: pacing runs carry no data.
        Listener listener(&mux);
        mux.read(frame);
        if (!payload.isEmpty())
            QCOMPARE(listener.channels, Deliveries({{'3', payload}}));
    }

    void pacingRunsSitBeforeTheirByte()
    {
        QByteArray payload(66, 'x');
        payload[65] = 'Y';
        const QByteArray frame = PortMUX::frame(payload, '5');
        QCOMPARE(frame, "~5" + QByteArray(65, 'x') + QByteArray("~5").repeated(6) + "Y");
        QCOMPARE(PortMUX::frame("A~B", '3'), QByteArray("~3A~~B"));
    }

    void numberedWritesUseTheirChannel()
    {
        PortMUX mux;
        QSignalSpy frames(&mux, QOverload<const QByteArray &>::of(&PortMUX::sent));
        mux.write0("a");
        mux.write7("b");
        QCOMPARE(frames.at(0).first().toByteArray(), QByteArray("~0a"));
        QCOMPARE(frames.at(1).first().toByteArray(), QByteArray("~7b"));
        // Straight to the stream side: no selection at all.
        QCOMPARE(mux.write("~raw"), qint64(4));
        QCOMPARE(frames.at(2).first().toByteArray(), QByteArray("~raw"));
    }

    void injectedBytesSkipTheNumberedSignals()
    {
        PortMUX mux;
        Listener listener(&mux);
        mux.read("in", '1');
        QCOMPARE(listener.channels, Deliveries({{'1', "in"}}));
        QVERIFY(listener.numbered.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPortMux)
#include "tst_portmux.moc"
