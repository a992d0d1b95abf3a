// The Tremol driver behind a real port against its simulator: reports, journal, display,
// cash, tax rates and items end to end; a printer out of paper, silent or gone; and the
// same printer reached over a loopback TCP connection.
#include "tremolrig.h"

#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/framework/fpreceipt.h"
#include "io/net/tcpsocket.h"
#include "sim/tcpdevice.h"
#include "trade/catalogue/item.h"
#include "trade/catalogue/taxmodel.h"

#include <QDialog>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {
FPReceipt *oneSale(QObject *parent)
{
    auto *r = new FPReceipt(parent);
    r->id = 5;
    r->user.id = 1;
    r->user.name = QStringLiteral("Operater 1");
    FPSale sale;
    sale.item = 7;
    sale.quantity = 1;
    sale.price = 10;
    sale.text = QStringLiteral("Kafa");
    r->sales = { sale };
    FPPayment cash;
    cash.received = 10;
    r->payments = { cash };
    return r;
}

// Moves the clock on while waiting, so answer deadlines pass without real waiting.
bool waitMovingClock(const std::function<bool()> &done, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] {
        if (done())
            return true;
        SystemClock::advance(1100);
        QTest::qWait(20);
        return false;
    }, timeoutMs);
}

// A serial-to-network converter: the bytes of a TCP connection go to the printer's line and
// back, through the slave side of its pseudo terminal.
class LineBridge
{
public:
    LineBridge(TcpDevice &tcp, const QString &slave)
        : m_fd(::open(slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (m_fd < 0)
            return;
        m_notifier.reset(new QSocketNotifier(m_fd, QSocketNotifier::Read));
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this, &tcp] {
            char buffer[512];
            for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
                tcp.write(QByteArray(buffer, int(n)));
        });
        QObject::connect(&tcp, &TcpDevice::bytesReceived, m_notifier.get(), [this](const QByteArray &bytes) {
            if (::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
                qWarning() << "line bridge: short write";
        });
    }
    ~LineBridge()
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
} // namespace

class TestTremolReports : public QObject
{
    Q_OBJECT

private slots:
    // No database here: the catalogue's tax table starts empty, and a dialog that a missing
    // database would ask is refused instead of waiting for an answer.
    void initTestCase()
    {
        Baza::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        if (!TaxModel::one)
            TaxModel::one = new TaxModel();
    }
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(23, 10), Qt::LocalTime)); }
    void cleanup() { SystemClock::reset(); }

    void operationsReachThePrinter_data();
    void operationsReachThePrinter();
    void taxRatesWrittenAndReadBack();
    void taxRatesFromThePrinterThread();
    void itemCheckReprogramsAChangedItem();
    void deviceFaults_data();
    void deviceFaults();
    void receiptOverLoopbackTcp();
};

void TestTremolReports::operationsReachThePrinter_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("executed");
    QTest::newRow("sum report by date") << "sumReportByDate" << QList<QByteArray>{ "\x7B" "011226;131226" };
    QTest::newRow("detail report by date") << "detailReportByDate" << QList<QByteArray>{ "\x7A" "011226;131226" };
    QTest::newRow("sum report by number") << "sumReportByNumber" << QList<QByteArray>{ "\x79" "3;9" };
    QTest::newRow("detail report by number") << "detailReportByNumber" << QList<QByteArray>{ "\x78" "3;9" };
    QTest::newRow("journal printed") << "printKlen" << QList<QByteArray>{ "\x7C" "J1;D;011226;131226" };
    QTest::newRow("journal read") << "readKlen" << QList<QByteArray>{ "\x7C" "J0;D;011226;131226" };
    QTest::newRow("journal read by number") << "readKlenNumber" << QList<QByteArray>{ "\x7C" "J0;N;3;9" };
    QTest::newRow("deposit") << "deposit" << QList<QByteArray>{ "\x3B" "1;0000;0;0000025.50" };
    QTest::newRow("withdrawal") << "withdraw" << QList<QByteArray>{ "\x3B" "1;0000;0;-000010.00" };
    QTest::newRow("display") << "display"
                             << QList<QByteArray>{ "\x25" "               12.50", "\x26" "Caj od nane,sipani  " };
    QTest::newRow("display cleared") << "clearDisplay" << QList<QByteArray>{ "\x24" };
}

// Each operation goes out as the printer's command and is carried out once; a journal read
// comes back as text.
void TestTremolReports::operationsReachThePrinter()
{
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, executed);
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.printer.setJournal("Racun 1 10.00");
    QStringList journal;
    connect(rig.fp.get(), &FiscalPrinter::receivedKlen, this, [&journal](const QString &text) { journal << text; });
    const int before = rig.printer.executed().size();
    const QDateTime from(QDate(2026, 12, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 12, 13), QTime(23, 59));
    Tremol *fp = rig.fp.get();
    if (operation == "sumReportByDate")
        fp->sumReportByDate(from, to);
    else if (operation == "detailReportByDate")
        fp->detailReportByDate(from, to);
    else if (operation == "sumReportByNumber")
        fp->sumReportByNumber(3, 9);
    else if (operation == "detailReportByNumber")
        fp->detailReportByNumber(3, 9);
    else if (operation == "printKlen")
        fp->printKlen(from, to);
    else if (operation == "readKlen")
        fp->readKlen(from, to);
    else if (operation == "readKlenNumber")
        fp->readKlenNumber(3, 9);
    else if (operation == "deposit")
        fp->deposit(25.5);
    else if (operation == "withdraw")
        fp->deposit(-10);
    else if (operation == "display") {
        FPSale sale;
        sale.quantity = 1;
        sale.price = 12.5;
        // The display line is a field too: the separator does not reach the frame.
        sale.text = QStringLiteral("Caj od nane;sipani");
        fp->displayFPSale(sale);
    } else if (operation == "clearDisplay")
        fp->clearDisplay();
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed().mid(before), executed);
    QVERIFY(fp->lastError().isEmpty());
    if (operation.startsWith("readKlen"))
        QCOMPARE(journal, QStringList{ "Racun 1 10.00\n" });
    else
        QVERIFY(journal.isEmpty());
    if (operation == "display") {
        QCOMPARE(rig.printer.displayLine(0), QByteArray("               12.50"));
        QCOMPARE(rig.printer.displayLine(1), QByteArray("Caj od nane,sipani  "));
    }
}

// The rates of the catalogue's tax table are written with the device password, then read
// back into the printer's own table; the process-wide table stays as it was.
void TestTremolReports::taxRatesWrittenAndReadBack()
{
    TaxModel::one->fiscalMap = { { 0, 21.0 }, { 2, 7.0 } };
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    const int before = rig.printer.executed().size();
    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed().mid(before),
             (QList<QByteArray>{ "\x42" "ABC123;21.00%;0.00%;7.00%;0.00%;0.00%;0.00%;-1.00%;-1.00%", "\x62" }));
    QCOMPARE(rig.fp->taxModel.value(0), 21.0);
    QCOMPARE(rig.fp->taxModel.value(2), 7.0);
    QCOMPARE(TaxModel::one->fiscalMap, (QMap<int, double>{ { 0, 21.0 }, { 2, 7.0 } }));

    // A wrong device password is refused by the printer and reported.
    rig.fp->setPassword(QStringLiteral("XYZ999"));
    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    QVERIFY2(rig.fp->lastError().startsWith("Command Set Tax rates (42) received"), qPrintable(rig.fp->lastError()));
    QVERIFY(!rig.fp->lastError().contains("XYZ999"));
}

// A printer in its own thread reads the catalogue's tax table on the GUI thread, where the
// table is made on first use, and programs what it found.
void TestTremolReports::taxRatesFromThePrinterThread()
{
    delete TaxModel::one;
    TaxModel::one = nullptr;
    TremolPrinterDevice printer;
    QVERIFY(printer.create());
    SerialPort port;
    port.setAddress(printer.portPath());
    port.open();
    QVERIFY(port.isOpen());
    Tremol *fp = makeTremol(QStringLiteral("TremolFP05"));
    connect(&port, &SerialPort::received, fp, &Tremol::read);
    connect(fp, &Tremol::sent, &port, &SerialPort::write);
    fp->start();
    QMetaObject::invokeMethod(fp, "setTaxRates", Qt::QueuedConnection);
    const auto programmed = [&printer] {
        for (const QByteArray &done : printer.executed()) {
            if (done.startsWith("\x42" "ABC123;0.00%;"))
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(programmed, 10000));
    QVERIFY(TaxModel::one);
    QCOMPARE(TaxModel::one->thread(), QThread::currentThread());
    QThread *thread = fp->thread();
    QMetaObject::invokeMethod(fp, "deleteLater");
    thread->quit();
    QVERIFY(thread->wait(10000));
    delete thread;
}

// An item the printer holds under another name is read, found different, programmed and
// then counted as verified; names with č ć š ž đ go out in the printer's Latin letters.
void TestTremolReports::itemCheckReprogramsAChangedItem()
{
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    rig.printer.setItemRecord(7, QByteArray("00007;Caj stari           ;0000002.50;1;") + char(0x81) + ";;"
                                     + QByteArray(12, ' ') + ';');
    Item item;
    item.setId(1007);
    item.setName(QString::fromUtf8("Čaj"));
    item.insert(QStringLiteral("fiscal_name"), QString::fromUtf8("Čaj"));
    item.setFiscalId(7);
    item.setPrice(2.5);
    item.setTaxId(0);
    QStringList outcomes;
    connect(rig.fp.get(), &FiscalPrinter::itemVerified, this, [&outcomes](Item *) { outcomes << "verified"; });
    connect(rig.fp.get(), &FiscalPrinter::itemFailed, this, [&outcomes](Item *) { outcomes << "failed"; });
    const int before = rig.printer.executed().size();
    rig.fp->verifyItem(&item);
    QVERIFY(QTest::qWaitFor([&outcomes] { return !outcomes.isEmpty(); }, 10000));
    QCOMPARE(outcomes, QStringList{ "verified" });
    QList<int> codes;
    for (const QByteArray &done : rig.printer.executed().mid(before))
        codes << quint8(done.at(0));
    QCOMPARE(codes, (QList<int>{ 0x6B, 0x4B }));
    QVERIFY(rig.printer.itemRecord(7).startsWith("00007;Caj                 ;0000002.50;1;\x81"));
    // Known now: a second check asks the printer nothing.
    rig.fp->verifyItem(&item);
    QCOMPARE(outcomes, (QStringList{ "verified", "verified" }));
    QCOMPARE(rig.printer.executed().size(), before + 2);
}

void TestTremolReports::deviceFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("paper out, then paper back") << "paper" << "completed";
    QTest::newRow("paper out for good") << "paperForGood" << "failed Fiskalni stampac ne odgovara na komandu";
    QTest::newRow("silent") << "silent" << "failed Fiskalni stampac ne odgovara na komandu";
    QTest::newRow("gone") << "disappear" << "failed Fiskalni stampac ne odgovara na komandu";
}

// A printer out of paper refuses the printing command; the driver sends it again while its
// retries last and the receipt prints once paper is back. A silent or vanished printer
// ends the receipt failed. Nothing hangs.
void TestTremolReports::deviceFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    TremolRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.idle());
    FPReceipt *r = oneSale(rig.fp.get());
    QStringList events;
    connect(r, &FPReceipt::completed, this, [&events] { events << "completed"; });
    connect(r, &FPReceipt::failed, this, [&events, r] { events << "failed " + r->lastError(); });
    const auto done = [&events] { return !events.isEmpty(); };
    // The fault strikes once the receipt is open.
    bool struck = false;
    connect(&rig.printer, &PtyDevice::bytesReceived, this, [&rig, &struck, fault](const QByteArray &bytes) {
        if (struck || bytes.size() < 4 || bytes.at(0) != '\x02' || bytes.at(3) != '\x30')
            return;
        struck = true;
        if (fault.startsWith("paper"))
            rig.printer.setPaperOut(true);
        else if (fault == "silent")
            rig.printer.setSilent(true);
        else
            QTimer::singleShot(0, &rig.printer, [&rig] { rig.printer.disappear(); });
    });
    rig.fp->printReceipt(r);
    if (fault == "paper") {
        // Refused once for want of paper; the paper is back before the resend.
        QVERIFY(QTest::qWaitFor([&rig] {
            for (const QByteArray &command : rig.printer.commands())
                if (command.at(0) == '\x32')
                    return true;
            return false;
        }, 10000));
        rig.printer.setPaperOut(false);
    }
    QVERIFY(waitMovingClock(done));
    QCOMPARE(events, QStringList{ outcome });
    QVERIFY(rig.idle());
    if (fault == "paper") {
        // The refused sale went out again under the same sequence number and printed once.
        int sales = 0;
        for (const QByteArray &printed : rig.printer.printed())
            sales += printed.at(0) == '\x32';
        QCOMPARE(sales, 1);
    }
}

// The whole start-up and a receipt through a TCP client port to a printer behind a
// serial-to-network converter.
void TestTremolReports::receiptOverLoopbackTcp()
{
    TremolPrinterDevice printer;
    QVERIFY(printer.create());
    TcpDevice converter;
    QVERIFY(converter.listen());
    LineBridge bridge(converter, printer.portPath());
    QVERIFY(bridge.isOpen());
    std::unique_ptr<Tremol> fp(makeTremol(QStringLiteral("TremolFP15")));
    TcpSocket socket(nullptr);
    socket.setAddress(QStringLiteral("127.0.0.1"));
    socket.setPort(converter.port());
    connect(&socket, &TcpSocket::received, fp.get(), &Tremol::read);
    connect(fp.get(), &Tremol::sent, &socket, &TcpSocket::write);
    socket.start();
    QVERIFY(converter.waitForConnections(1));
    fp->selfInit();
    const auto idle = [&fp] {
        QMutexLocker lock(&fp->mutex);
        return fp->commands.isEmpty() && !fp->waitingResponse() && !fp->currentReceipt && fp->pendingInfo == 0;
    };
    QVERIFY(QTest::qWaitFor(idle, 10000));
    QCOMPARE(fp->vatNumber(), QString("4400000012345"));
    printer.setReceiptNumber(8);
    FPReceipt *r = oneSale(fp.get());
    QStringList events;
    connect(r, &FPReceipt::completed, this, [&events, r] { events << "completed " + QString::number(r->fiscalId()); });
    connect(r, &FPReceipt::failed, this, [&events, r] { events << "failed " + r->lastError(); });
    fp->printReceipt(r);
    QVERIFY(QTest::qWaitFor([&events] { return !events.isEmpty(); }, 10000));
    QCOMPARE(events, QStringList{ "completed 9" });
    QCOMPARE(converter.accepted(), 1);
    fp->workTimer->stop();
}

QTEST_MAIN(TestTremolReports)
#include "tst_tremolreports.moc"
