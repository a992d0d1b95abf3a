// The PLC state mirror: channel strings from the model, and state messages split at
// lower-case letters, one chunk at a time.
#include "io/devices/genericplc.h"

#include "spypayloads.h"

#include <QSignalSpy>
#include <QtTest>

class TestGenericPLC : public QObject
{
    Q_OBJECT

private slots:
    void modelMarksChannelsUnknown_data();
    void modelMarksChannelsUnknown();
    void modelSignalsInOrder();
    void messages_data();
    void messages();
    void writesPassThrough();
};

void TestGenericPLC::modelMarksChannelsUnknown_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("outputs");
    QTest::newRow("4:2") << "4:2" << "????" << "??";
    QTest::newRow("inputs only") << "8" << "????????" << "kept";
    QTest::newRow("not a number") << "x:3" << "" << "???";
    QTest::newRow("empty parts") << ":" << "" << "";
}

void TestGenericPLC::modelMarksChannelsUnknown()
{
    QFETCH(QString, model);
    QFETCH(QString, inputs);
    QFETCH(QString, outputs);
    GenericPLC plc;
    plc.setDigitalInput(QStringLiteral("kept"));
    plc.setDigitalOutput(QStringLiteral("kept"));
    plc.setModel(model);
    QCOMPARE(plc.digitalInput(), inputs);
    QCOMPARE(plc.digitalOutput(), outputs);
    QCOMPARE(plc.model(), model);
}

void TestGenericPLC::modelSignalsInOrder()
{
    GenericPLC plc;
    QStringList order;
    connect(&plc, &GenericPLC::digitalInputChanged, [&] { order << "digitalInputChanged"; });
    connect(&plc, &GenericPLC::digitalOutputChanged, [&] { order << "digitalOutputChanged"; });
    connect(&plc, &GenericPLC::modelChanged, [&] { order << "modelChanged"; });
    plc.setModel(QStringLiteral("4:2"));
    QCOMPARE(order, (QStringList{"digitalInputChanged", "digitalOutputChanged", "modelChanged"}));
    order.clear();
    plc.setModel(QStringLiteral("4:2"));
    QVERIFY(order.isEmpty());
}

void TestGenericPLC::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("outputs");
    QTest::newRow("both in one chunk") << QList<QByteArray>{"u0101i10"} << "0101" << "10";
    QTest::newRow("each in its chunk") << QList<QByteArray>{"u0101", "i10"} << "0101" << "10";
    QTest::newRow("split message is two messages") << QList<QByteArray>{"u01", "01"} << "01" << "??";
    QTest::newRow("upper case stays in the message") << QList<QByteArray>{"u1U1"} << "1U1" << "??";
    QTest::newRow("other letters change nothing") << QList<QByteArray>{"x11a0"} << "????" << "??";
    QTest::newRow("states end at NUL") << QList<QByteArray>{QByteArray("u10\0" "99", 6)} << "10" << "??";
    QTest::newRow("leading digits are a message of their own") << QList<QByteArray>{"12u0"} << "0" << "??";
}

void TestGenericPLC::messages()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, inputs);
    QFETCH(QString, outputs);
    GenericPLC plc;
    plc.setModel(QStringLiteral("4:2"));
    QSignalSpy received(&plc, &GenericPLC::received);
    for (const QByteArray &chunk : chunks)
        plc.read(chunk);
    QCOMPARE(plc.digitalInput(), inputs);
    QCOMPARE(plc.digitalOutput(), outputs);
    QCOMPARE(payloads(received), chunks);
}

void TestGenericPLC::writesPassThrough()
{
    GenericPLC plc;
    QSignalSpy sent(&plc, &GenericPLC::sent);
    plc.write("o1");
    QCOMPARE(payloads(sent), QList<QByteArray>{"o1"});
    QVERIFY(plc.digitalOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestGenericPLC)
#include "tst_genericplc.moc"
