// The checksum routines against the catalogued check values over "123456789", their
// values for empty input, and the residue properties the framing layers rely on.
#include "io/crccalc.h"

#include <QtTest>

#include <functional>

namespace {
using Routine = std::function<quint64(const unsigned char *, int)>;
using ArrayRoutine = std::function<quint64(const QByteArray &)>;

const QByteArray kCheck("123456789");

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}
} // namespace

Q_DECLARE_METATYPE(Routine)
Q_DECLARE_METATYPE(ArrayRoutine)

class TestCrcCalc : public QObject
{
    Q_OBJECT

private slots:
    void checkValues_data();
    void checkValues();
    void modbusFrameFollowedByItsCrcIsZero();
    void crc8FrameFollowedByItsCrcIsZero();
    void sumsWrapAtTheirWidth();
};

void TestCrcCalc::checkValues_data()
{
    QTest::addColumn<Routine>("routine");
    QTest::addColumn<ArrayRoutine>("arrayRoutine");
    QTest::addColumn<quint64>("empty");
    QTest::addColumn<quint64>("check");

#define ROW(name, emptyValue, checkValue)                                                  \
    QTest::newRow(#name) << Routine([](const unsigned char *d, int n) { return quint64(CRCCalc::name(d, n)); }) \
                         << ArrayRoutine([](const QByteArray &a) { return quint64(CRCCalc::name(a)); })      \
                         << quint64(emptyValue) << quint64(checkValue)
    ROW(CRC32, 0, 0xCBF43926);
    ROW(CRC16, 0, 0xBB3D);
    ROW(CRC16ModBus, 0xFFFF, 0x4B37);
    ROW(CRC16XModem, 0xFFFF, 0x29B1);
    // CRC-16/DNP is 0xEA82; the routine hands it back with its bytes swapped.
    ROW(CRC16DNP, 0xFFFF, 0x82EA);
    ROW(CRC16MCURampa, 0xFFFF, 0x6F91);
    ROW(CRC16Sick, 0, 0x56A6);
    ROW(CRC8, 0xFF, 0x97);
    ROW(CSUM8, 0, 0xDD);
    ROW(CSUM16, 0, 0x1DD);
    ROW(CSUM32, 0, 0x1DD);
    ROW(CXOR8, 0, 0x31);
    ROW(CXOR16, 0, 0x31);
    ROW(CXOR32, 0, 0x31);
#undef ROW
    // Only a QByteArray form: a right shift with the unreflected polynomial, no catalogue name.
    QTest::newRow("CRC16Bisync") << Routine([](const unsigned char *d, int n) {
        return quint64(CRCCalc::CRC16Bisync(QByteArray(reinterpret_cast<const char *>(d), qMax(n, 0))));
    }) << ArrayRoutine([](const QByteArray &a) { return quint64(CRCCalc::CRC16Bisync(a)); })
                                 << quint64(0xFFFF) << quint64(0x3D7B);
}

void TestCrcCalc::checkValues()
{
    QFETCH(Routine, routine);
    QFETCH(ArrayRoutine, arrayRoutine);
    QFETCH(quint64, empty);
    QFETCH(quint64, check);

    QCOMPARE(routine(bytes(kCheck), kCheck.size()), check);
    QCOMPARE(arrayRoutine(kCheck), check);
    QCOMPARE(arrayRoutine(QByteArray()), empty);
    // A length of 0 or less reads nothing.
    QCOMPARE(routine(bytes(kCheck), 0), empty);
    QCOMPARE(routine(bytes(kCheck), -5), empty);
}

void TestCrcCalc::modbusFrameFollowedByItsCrcIsZero()
{
    const QByteArray frame = QByteArray::fromHex("01030000000a");
    const quint16 crc = CRCCalc::CRC16ModBus(frame);
    QCOMPARE(crc, quint16(0xCDC5));
    QCOMPARE(CRCCalc::CRC16ModBus(frame + char(crc & 0xFF) + char(crc >> 8)), quint16(0));
}

void TestCrcCalc::crc8FrameFollowedByItsCrcIsZero()
{
    const QByteArray frame = QByteArray::fromHex("a5011203ff7e");
    QCOMPARE(CRCCalc::CRC8(frame + char(CRCCalc::CRC8(frame))), quint8(0));
}

void TestCrcCalc::sumsWrapAtTheirWidth()
{
    const QByteArray ones(256, char(0xFF));
    QCOMPARE(CRCCalc::CSUM8(ones), quint8(0));
    QCOMPARE(CRCCalc::CSUM16(ones), 0xFF00u);
    QCOMPARE(CRCCalc::CSUM32(ones), 0xFF00ul);
}

QTEST_GUILESS_MAIN(TestCrcCalc)
#include "tst_crccalc.moc"
