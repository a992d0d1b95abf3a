// The HCP driver's link and commands, with the register's bytes fed to it by hand.
#include "hcprig.h"

#include "core/systemclock.h"

namespace {
const QDateTime kHcpNow(QDate(2024, 1, 31), QTime(10, 0), Qt::LocalTime);

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

class TestHcp : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(kHcpNow); }
    void cleanup() { SystemClock::reset(); }

    void requestFrames_data();
    void requestFrames();
    void commandData_data();
    void commandData();
    void answerFrames_data();
    void answerFrames();
    void resendsUntilRetriesEnd_data();
    void resendsUntilRetriesEnd();
    void bytesWithoutACommand();
    void statusCodeCancels();
    void taxRates_data();
    void taxRates();
    void zReportClosesTheDay();
    void receiptPricesAreProgrammed_data();
    void receiptPricesAreProgrammed();
    void setUp();
};

void TestHcp::requestFrames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("test, no data") << 0x38 << QByteArray() << hex("0201380039");
    QTest::newRow("text in the 03h form") << 0x1A << hex("00ff41") << hex("0305001a00ff41015f");
}

void TestHcp::requestFrames()
{
    QFETCH(int, code);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    HcpBench b;
    b.fp->writeManualCommand(char(code), data);
    b.fp->rollCall();
    QCOMPARE(b.sent, QList<QByteArray>{frame});
    QCOMPARE(b.fp->currentCommand->state(), Command::WaitAck);
    QVERIFY(b.fp->waitingResponse());
    QCOMPARE(b.fp->currentCommand->name(), QString("Rucna komanda %1").arg(code));
}

void TestHcp::commandData_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("card payment") << "pay 12.34 3" << hex("33d204000002");
    QTest::newRow("half a cent up") << "pay 12.345 0" << hex("33d304000001");
    QTest::newRow("cheque") << "pay 1 4" << hex("336400000003");
    QTest::newRow("item") << "item" << hex("0c07000000ffffffffffffffff486c6562002096000000");
    QTest::newRow("sale") << "sale" << hex("30b0040000f4010000");
    QTest::newRow("cancel") << "cancel" << hex("30ff000000e8030000");
    QTest::newRow("clock") << "clock" << QByteArray(1, 0x01) + HCPBest::sinceEpoch2000(kHcpNow);
    QTest::newRow("before 2000") << "report" << QByteArray(1, 0x5A) + hex("20eaffffffffffff") + hex("0000000000000000");
    QTest::newRow("text without controls") << "text" << hex("1a00ff412042");
    QTest::newRow("config") << "config" << hex("7000");
}

void TestHcp::commandData()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, request);
    HcpBench b;
    const QStringList w = operation.split(' ');
    if (w.first() == "pay") {
        b.fp->registerPayment(w.value(1).toDouble(), w.value(2).toInt());
    } else if (w.first() == "item") {
        FPItem item;
        item.id = 7;
        item.name = "  Hleb";
        item.tax = 2;
        item.price = 1.5;
        b.fp->setItem(item);
    } else if (w.first() == "sale") {
        b.fp->registerSale(1200, 0.5, 99, 1, 1);
    } else if (w.first() == "cancel") {
        b.fp->cancelReceipt();
    } else if (w.first() == "clock") {
        b.fp->setDateTime();
    } else if (w.first() == "report") {
        b.fp->detailReportByDate(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 54, 400), Qt::LocalTime),
                                 QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime));
    } else if (w.first() == "text") {
        b.fp->printText("A\r\n B\x01");
    } else if (w.first() == "config") {
        b.fp->printConfig();
    }
    b.fp->rollCall();
    QCOMPARE(b.request().toHex(), request.toHex());
}

void TestHcp::answerFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("dataSize");
    QTest::addColumn<int>("naks");
    QByteArray wide(384, char(0xF0));
    QByteArray wideFrame = hex("018001") + wide;
    quint32 total = 0x80 + 0x01;
    for (const char c : wide)
        total += quint8(c);
    wideFrame += char((total >> 8) & 0xFF);
    wideFrame += char(total & 0xFF);
    QByteArray long02 = hex("0290") + QByteArray(0x90, char(0xEE));
    const quint16 s02 = HcpRegisterDevice::sum(long02.mid(1));
    long02 += char(s02 >> 8);
    long02 += char(s02 & 0xFF);
    const QByteArray status = hex("02027f000081");
    QTest::newRow("status, code 0") << hex("06") + status << hex("7f") << 1 << 0;
    QTest::newRow("status alone") << hex("0602017f0080") << hex("7f") << 0 << 0;
    QTest::newRow("01h form, 384 bytes, sum past 65535") << hex("06") + wideFrame << hex("01") << 384 << 0;
    QTest::newRow("02h form, LEN 90h") << hex("06") + long02 << QByteArray(1, char(0xEE)) << 0x8F << 0;
    QTest::newRow("markers inside a frame are data") << hex("0602037f00020084") << hex("7f") << 2 << 0;
    QTest::newRow("WAIT first") << hex("060808") + status << hex("7f") << 1 << 0;
    QTest::newRow("stray bytes dropped") << hex("06aabb") + status << hex("7f") << 1 << 0;
    QTest::newRow("bad sum, repeat collected") << hex("0602027f000082") + status << hex("7f") << 1 << 1;
    QTest::newRow("bad sum, repeat in the 01h form") << hex("0602027f000082") + hex("0102007f000081") << hex("00") << 2
                                                     << 1;
    QTest::newRow("over the limit, then a good frame") << hex("0601ff7f") + hex("aabb") + status << hex("7f") << 1 << 1;
}

void TestHcp::answerFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, head);
    QFETCH(int, dataSize);
    QFETCH(int, naks);
    HcpBench b;
    b.fp->xReport();
    b.fp->rollCall();
    Command *c = b.fp->currentCommand;
    b.fp->read(bytes);
    QCOMPARE(c->state(), Command::Finished);
    QCOMPARE(c->responseHead.toHex(), head.toHex());
    QCOMPARE(c->responseData.size(), dataSize);
    QCOMPARE(b.sent.count(hex("15")), naks);
    QCOMPARE(b.sent.last(), hex("06"));
    QCOMPARE(b.log.contains(QtCriticalMsg, "Odbaceni znakovi"), bytes.contains(hex("aabb")));
    b.fp->rollCall();
    QVERIFY(!b.fp->currentCommand);
    QVERIFY(!b.fp->waitingResponse());
}

void TestHcp::resendsUntilRetriesEnd_data()
{
    QTest::addColumn<int>("retry");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("sends");
    QTest::newRow("retry 0") << 0 << QByteArray() << 1;
    QTest::newRow("retry 2") << 2 << QByteArray() << 3;
    QTest::newRow("WAIT does not hold it") << 1 << hex("060808") << 2;
    QTest::newRow("refused with NAK") << 1 << hex("15") << 2;
}

void TestHcp::resendsUntilRetriesEnd()
{
    QFETCH(int, retry);
    QFETCH(QByteArray, answer);
    QFETCH(int, sends);
    HcpBench b;
    b.fp->writeManualCommand(0x38, QByteArray(), 1000, retry);
    b.fp->rollCall();
    for (int tick = 0; tick < 10; ++tick) {
        if (b.fp->currentCommand)
            b.fp->read(answer);
        SystemClock::advance(600);
        b.fp->rollCall();
    }
    QCOMPARE(b.sent.count(hex("0201380039")), sends);
    QVERIFY(!b.fp->currentCommand);
    QCOMPARE(b.fp->lastError(), QString("Prekidam stampu jer nema odgovora na komandu Rucna komanda 56 iz %1 pokusaja").arg(sends));
}

void TestHcp::bytesWithoutACommand()
{
    HcpBench b;
    b.fp->read(hex("0602"));
    QVERIFY(b.log.contains(QtCriticalMsg, "Stigao znak bez poslate komande"));
    QVERIFY(b.sent.isEmpty());
}

void TestHcp::statusCodeCancels()
{
    HcpBench b;
    b.fp->xReport();
    b.fp->zReport();
    b.fp->rollCall();
    b.fp->read(hex("0602027fda015b"));
    b.fp->rollCall();
    QCOMPARE(b.fp->lastError(), QString::fromUtf8("HCP greska 218 Štampač nema više papira."));
    QCOMPARE(b.fp->queueSize(), 0);
    QVERIFY(!b.fp->currentCommand);
}

void TestHcp::taxRates_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QList<double>>("rates");
    QTest::newRow("five rates") << hex("3408e803000000000a00") << QList<double>{21, 10, 0, 0, 0.1};
    QTest::newRow("short answer") << hex("340801") << QList<double>{21};
}

void TestHcp::taxRates()
{
    QFETCH(QByteArray, payload);
    QFETCH(QList<double>, rates);
    HcpBench b;
    b.fp->getTaxRates();
    b.fp->rollCall();
    b.fp->read(hex("06") + HcpRegisterDevice::answerFrame(payload, true));
    b.fp->rollCall();
    QCOMPARE(b.fp->taxModel.rowCount(), rates.size());
    for (int j = 0; j < rates.size(); ++j)
        QCOMPARE(b.fp->taxModel.value(j), rates.at(j));
}

void TestHcp::zReportClosesTheDay()
{
    HcpBench b;
    QSignalSpy z(b.fp.get(), &FiscalPrinter::zReportCompleted);
    b.fp->zReport();
    b.fp->rollCall();
    b.fp->read(hex("0602027f000081"));
    b.fp->rollCall();
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.first().value(0).toDouble(), 0.0);
    QCOMPARE(z.first().value(1).toInt(), 20240131);
}

void TestHcp::receiptPricesAreProgrammed_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<qint64>("programmed");
    QTest::newRow("known price") << 2.0 << 1.5 << 0.0 << QList<int>{0x30, 0x33} << qint64(150);
    QTest::newRow("new price") << 2.0 << 1.75 << 0.0 << QList<int>{0x0C, 0x30, 0x33} << qint64(175);
    QTest::newRow("discount makes a net price") << 2.0 << 1.5 << 0.5 << QList<int>{0x0C, 0x30, 0x33} << qint64(125);
    QTest::newRow("no unit price gives the total") << 3.0 << 1.0 << 0.01 << QList<int>{} << qint64(150);
}

void TestHcp::receiptPricesAreProgrammed()
{
    QFETCH(double, quantity);
    QFETCH(double, price);
    QFETCH(double, discount);
    QFETCH(QList<int>, codes);
    QFETCH(qint64, programmed);
    HcpBench b;
    // Item 5 was programmed at 1.50 before.
    FPItem item;
    item.id = 5;
    item.name = "Sok";
    item.price = 1.5;
    b.fp->setItem(item);
    b.fp->rollCall();
    b.fp->read(hex("0602027f000081"));
    b.fp->rollCall();
    QCOMPARE(b.fp->programmedPrices().value(5), qint64(150));

    FPReceipt r(nullptr);
    r.id = 3;
    FPSale sale;
    sale.item = 5;
    sale.quantity = quantity;
    sale.price = price;
    sale.discountPrice = discount;
    sale.text = "Sok";
    r.sales = {sale};
    FPPayment cash;
    cash.received = sale.total();
    r.payments = {cash};
    QSignalSpy failed(&r, &FPReceipt::failed);
    b.fp->currentReceipt = &r;
    b.fp->loadReceipt(&r);
    QList<int> queued;
    while (b.fp->queueSize() > 0) {
        b.fp->nextCommand();
        queued << quint8(b.fp->currentCommand->requestHead.at(0));
        if (queued.last() == 0x0C)
            QCOMPARE(HCPBest::le32(programmed), b.fp->currentCommand->requestData.right(4));
        delete b.fp->currentCommand;
        b.fp->currentCommand = nullptr;
    }
    QCOMPARE(queued, codes);
    QCOMPARE(failed.size(), codes.isEmpty() ? 1 : 0);
    if (codes.isEmpty())
        QVERIFY(b.fp->lastError().endsWith("Sok"));
    b.fp->currentReceipt = nullptr;
}

void TestHcp::setUp()
{
    HcpBench b;
    QCOMPARE(b.fp->itemSize(), 30);
    QCOMPARE(b.fp->displaySize(), 16);
    QCOMPARE(b.fp->textSize(), 30);
    QCOMPARE(b.fp->statusNames.size(), 8);
    QCOMPARE(b.fp->errorTexts.size(), 65);
    QCOMPARE(b.fp->pendingInfo, 0);
    // The 30th byte would be the first half of a two-byte letter: the cut goes before it.
    const QString name = "a" + QString(20, QChar(0x17E));
    const QByteArray bytes = HCPBest::nameBytes(name);
    QCOMPARE(bytes.size(), 29);
    QCOMPARE(QString::fromUtf8(bytes), name.left(15));
}

QTEST_MAIN(TestHcp)
#include "tst_hcp.moc"
