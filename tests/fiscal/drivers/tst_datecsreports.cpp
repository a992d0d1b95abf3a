// Datecs reports, programming and journal on the simulator: X and Z with the daily
// closure, tax rates written and read back, header and footer limits, barcode height, the
// logo from a picture, the operator-name check, the journal chain, the synchronous cash
// deposit, the customer display and the item round trip with the local letters.
#include "datecsrig.h"

#include "core/job.h"
#include "core/systemclock.h"
#include "gui/modaldialog.h"
#include "synctables.h"
#include "tempworkdir.h"
#include "trade/catalogue/taxmodel.h"
#include "trade/documents/fiscalclosure.h"
#include "trade/documents/fiscalclosuremodel.h"

#include <QFileDialog>
#include <QImage>
#include <QScopeGuard>
#include <QThread>

namespace {
FPReceipt *sale(QObject *parent, int userId, const QString &userName, double price)
{
    auto *r = new FPReceipt(parent);
    r->id = 5;
    r->user.id = userId;
    r->user.name = userName;
    FPSale s;
    s.item = 1;
    s.quantity = 1;
    s.price = price;
    r->sales << s;
    r->payments << FPPayment();
    return r;
}

bool printed(DatecsRig &rig, FPReceipt *r)
{
    bool done = false;
    QObject::connect(r, &FPReceipt::completed, [&] { done = true; });
    rig.print(r);
    return QTest::qWaitFor([&] { return done; }, 5000) && rig.idle();
}

/// Every job the deposit registers, held until the test has read it.
struct Jobs
{
    Jobs()
    {
        JobCenter::createInstance();
        QObject::connect(JobCenter::instance(), &JobCenter::jobCreated, [this](Job *job) {
            job->retain();
            list << job;
        });
    }
    ~Jobs()
    {
        QObject::disconnect(JobCenter::instance(), &JobCenter::jobCreated, nullptr, nullptr);
        for (Job *job : list)
            job->release();
    }
    QList<Job *> list;
};
} // namespace

class TestDatecsReports : public QObject
{
    Q_OBJECT

private slots:
    void init() { SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::LocalTime)); }
    void cleanup()
    {
        SystemClock::reset();
        ModalDialog::setRunner(nullptr);
    }

    void dailyReportsAndClosure();
    void zReportClosesTheFiscalDay();
    void serialAskedAsACommandGoesOutIsNoFailure();
    void taxRatesWrittenAndReadBack_data();
    void taxRatesWrittenAndReadBack();
    void headerAndFooterLines_data();
    void headerAndFooterLines();
    void barcodeHeightInDots_data();
    void barcodeHeightInDots();
    void logoRowsFromAPicture();
    void logoFromTheChosenFile();
    void operatorNameIsCheckedAndRewritten();
    void journalIsReadLineByLine();
    void receiptsAreFoundInTheJournal();
    void depositWaitsForItsAnswer();
    void cashSinceTheZReportIsRead();
    void customerDisplay();
    void itemRoundTripKeepsTheLocalLetters_data();
    void itemRoundTripKeepsTheLocalLetters();
};

void TestDatecsReports::dailyReportsAndClosure()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    QVERIFY(printed(rig, sale(rig.fp.get(), 1, "Ana", 27)));
    QSignalSpy x(rig.fp.get(), &FiscalPrinter::xReportCompleted);
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);

    rig.fp->xReport();
    rig.fp->xReportInfo();
    rig.fp->zReport();
    rig.fp->sumReportByNumber(1, 3);
    rig.fp->sumReport(QDateTime(QDate(2026, 12, 1), QTime()), SystemClock::now());
    QVERIFY(rig.idle());

    QVERIFY(rig.log.contains(QtInfoMsg, "Presjek stanja  0  Ukupno  27"));
    QCOMPARE(x.size(), 1);
    QCOMPARE(x.at(0).at(0).toDouble(), 27.0);
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.at(0).at(0).toDouble(), 27.0);
    QCOMPARE(z.at(0).at(1).toInt(), 1);
    QVERIFY(rig.log.contains(QtInfoMsg, "Z izvjestaj 1 ukupno 27"));
    QCOMPARE(rig.printer.executed().mid(5),
             QList<QByteArray>({"E2", "A", "E0", "_1,3", "O011226,171226"}));
}

// The printer in its own thread, as start() runs it: the Z report's total and number close
// the open fiscal day in the GUI thread.
void TestDatecsReports::zReportClosesTheFiscalDay()
{
    KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
    BazaTestDatabase on(db);
    QVERIFY(SyncTables::create({QStringLiteral("fiscal_closure")}));
    FiscalClosureModel *days = FiscalClosureModel::instance();
    days->startPeriod(100, SystemClock::now());
    DatecsRig rig("Datecs", false);
    QVERIFY(rig.ready());
    rig.fp->start();
    QThread *printerThread = rig.fp->thread();

    FPReceipt *r = sale(nullptr, 1, "Ana", 27);
    QSignalSpy completed(r, &FPReceipt::completed);
    rig.fp->printReceipt(r);
    QVERIFY(completed.wait(5000));
    rig.fp->zReport();
    QTRY_COMPARE(days->rowCount(), 2);
    // The report's total is kept as the printer's; the period's total is its sales'.
    QCOMPARE(days->printerTotal(rig.fp->objectName()), 27.0);
    QCOMPARE(days->at(1)->total(), 0.0);
    QCOMPARE(days->at(1)->closure(), QStringLiteral("1"));
    QVERIFY(rig.log.contains(QtInfoMsg, "Z izvjestaj 1 ukupno 27"));

    QMetaObject::invokeMethod(rig.fp.get(), [&] {
        rig.fp->workTimer->stop();
        rig.fp->moveToThread(QCoreApplication::instance()->thread());
    }, Qt::BlockingQueuedConnection);
    printerThread->quit();
    QVERIFY(printerThread->wait(5000));
    delete printerThread;
    delete r;
}

// The serial number is asked from the GUI thread (a document's device, the journal match)
// just as the printer's thread sends a command handed over to it, as a receipt is: the
// question waits for no answer in flight and fails no job, which the cashier would read
// as an error.
void TestDatecsReports::serialAskedAsACommandGoesOutIsNoFailure()
{
    DatecsRig rig("Datecs", false);
    QVERIFY(rig.ready());
    auto *printerThread = new QThread;
    rig.fp->moveToThread(printerThread);
    connect(printerThread, &QThread::started, rig.fp.get(), &FiscalPrinter::selfInit);
    printerThread->start();
    const auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(rig.fp.get(), [&] {
            rig.fp->workTimer->stop();
            rig.fp->moveToThread(QCoreApplication::instance()->thread());
        }, Qt::BlockingQueuedConnection);
        printerThread->quit();
        printerThread->wait(5000);
        delete printerThread;
    });
    QVERIFY(rig.idle());

    // Handed over as a receipt is: queued, and the printer's thread called to send it.
    rig.fp->paperAdvance(1);
    QMetaObject::invokeMethod(rig.fp.get(), &FiscalPrinter::fastRollCall, Qt::QueuedConnection);
    rig.fp->getSerialNumber();
    QVERIFY(rig.printer.waitForExecuted(",1"));
    QVERIFY(rig.idle());
    QVERIFY(!rig.log.contains(QtCriticalMsg, QString::fromUtf8("čeka se odgovor od prethodne komande")));
    // Asked when the line is free, it is read.
    rig.fp->getSerialNumber();
    QCOMPARE(rig.fp->serialNumber(), QStringLiteral("DT000001"));
}

void TestDatecsReports::taxRatesWrittenAndReadBack_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("rates");
    QTest::newRow("Datecs, eight groups") << "Datecs" << QByteArray("`21.00,7.00,0.00,0.00,0.00,0.00,0.00,0.00");
    QTest::newRow("FP550, six groups") << "FP550" << QByteArray("`21.00,7.00,0.00,0.00,0.00,0.00");
    QTest::newRow("FP600, six groups") << "FP600" << QByteArray("`21.00,7.00,0.00,0.00,0.00,0.00");
}

void TestDatecsReports::taxRatesWrittenAndReadBack()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, rates);
    if (!TaxModel::one)
        TaxModel::one = new TaxModel();
    TaxModel::one->fiscalMap = {{0, 21.0}, {1, 7.0}};
    DatecsRig rig(model);
    QVERIFY(rig.ready());

    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed(), QList<QByteArray>({rates, "a"}));
    QList<double> expected{21, 7};
    while (expected.size() < rates.count(',') + 1)
        expected << 0;
    QList<double> read;
    for (int group = 0; group < rig.fp->taxModel.rowCount(); ++group)
        read << rig.fp->taxModel.value(group);
    QCOMPARE(read, expected);
    QVERIFY(rig.log.contains(QtInfoMsg, "Programiranje poreskih stopa uspjesno"));

    // After a sale the printer wants the day closed first.
    QVERIFY(printed(rig, sale(rig.fp.get(), 1, "Ana", 3)));
    rig.fp->setTaxRates();
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtCriticalMsg, "Greska programiranja poreskih stopa\nda li ste napravili dnevni izvjestaj?"));
}

void TestDatecsReports::headerAndFooterLines_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("log");

    QTest::newRow("two header lines, four empty")
        << "Prodavnica\nPodgorica" << "" << QList<QByteArray>{"+0Prodavnica", "+1Podgorica", "+2", "+3", "+4", "+5"}
        << "";
    QTest::newRow("seven header lines") << "1\n2\n3\n4\n5\n6\n7" << "" << QList<QByteArray>{}
                                        << "Header moze sadrzati najvise 6 linija";
    QTest::newRow("six lines and a line feed") << "1\n2\n3\n4\n5\n6\n" << "" << QList<QByteArray>{}
                                               << "Header moze sadrzati najvise 6 linija";
    QTest::newRow("footer of one line") << "" << "Hvala" << QList<QByteArray>{"+6Hvala", "+7"} << "";
    QTest::newRow("footer of three lines") << "" << "a\nb\nc" << QList<QByteArray>{}
                                           << "Footer moze sadrzati najvise 2 linije";
    QTest::newRow("long line cut to 36")
        << QString(40, 'x') << "" << QList<QByteArray>{"+0" + QByteArray(36, 'x'), "+1", "+2", "+3", "+4", "+5"}
        << "skracen je na ";
}

void TestDatecsReports::headerAndFooterLines()
{
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, log);
    DatecsBench b;
    if (!header.isEmpty())
        b.fp->setHeader(header);
    if (!footer.isEmpty())
        b.fp->setFooter(footer);
    QCOMPARE(b.queued(), commands);
    if (!log.isEmpty()) {
        bool found = false;
        for (const LogCapture::Entry &e : b.log.entries())
            found = found || e.text.contains(log);
        QVERIFY2(found, qPrintable(log));
    }
}

void TestDatecsReports::barcodeHeightInDots_data()
{
    QTest::addColumn<int>("mm");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("below the least") << 2 << QByteArray("B24");
    QTest::newRow("10 mm") << 10 << QByteArray("B80");
    QTest::newRow("the most") << 30 << QByteArray("B240");
    QTest::newRow("above the most") << 50 << QByteArray("B240");
}

void TestDatecsReports::barcodeHeightInDots()
{
    QFETCH(int, mm);
    QFETCH(QByteArray, data);
    DatecsBench b;
    b.fp->setBarcodeHeight(mm);
    QCOMPARE(b.queued(), QList<QByteArray>{"+" + data});
}

void TestDatecsReports::logoRowsFromAPicture()
{
    TempWorkDir dir;
    QImage picture(20, 3, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int x = 0; x < 20; ++x) {
        picture.setPixel(x, 1, qRgb(255, 255, 255));
        picture.setPixel(x, 2, x % 2 ? qRgb(200, 200, 200) : qRgb(201, 201, 201));
    }
    QVERIFY(picture.save("fp-logo.bmp"));
    DatecsBench b;
    b.fp->setLogo();
    // 20 pixels: two whole bytes, the last four pixels dropped; dark is a 1 bit.
    QCOMPARE(b.queued(), QList<QByteArray>({"s0,ffff", "s1,0000", "s2,5555"}));
    QVERIFY(b.log.contains(QtDebugMsg, "logo image 20 3"));
}

void TestDatecsReports::logoFromTheChosenFile()
{
    TempWorkDir dir;
    QImage picture(8, 1, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QVERIFY(picture.save("izabrani.png"));
    QFile broken("fp-logo.bmp");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    QString chosen = dir.filePath("izabrani.png");
    QStringList titles;
    ModalDialog::setRunner([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        titles << dialog->windowTitle() + " " + files->nameFilters().join(';');
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    DatecsBench b;
    b.fp->setLogo();
    QCOMPARE(b.queued(), QList<QByteArray>{"s0,ff"});
    QVERIFY(b.log.contains(QtWarningMsg, "ne postoji podrazumjevani fajl 432x96 fp-logo.bmp"));
    QCOMPARE(titles, QStringList{QString::fromUtf8("Učitaj logo Image Files (*.png *.bmp)")});

    chosen.clear();
    b.fp->commands.clear();
    b.fp->setLogo();
    QVERIFY(b.fp->commands.isEmpty());
    QCOMPARE(b.fp->lastError(), QString::fromUtf8("Nije učitan logo"));
}

void TestDatecsReports::operatorNameIsCheckedAndRewritten()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.fp->setPassword("4711");
    rig.printer.setOperatorName(2, "Stari");
    const QString longName = QString::fromUtf8("Ana Anić Petrović-Njegoš Đurović");
    QVERIFY(printed(rig, sale(rig.fp.get(), 2, longName, 1)));
    const int before = rig.printer.executed().size();

    rig.fp->readUserInfo(2);
    QVERIFY(rig.idle());
    const QByteArray written = "f2,4711," + rig.fp->translateToPrinter(longName.left(24));
    QCOMPARE(rig.printer.executed().mid(before), QList<QByteArray>({"p2", written, "p2"}));
    QVERIFY(rig.log.contains(QtWarningMsg, "Ime korisnika skraceno na"));
    QVERIFY(rig.log.contains(QtDebugMsg, "Ime operatera je"));

    // A printer that ignores the write: three rewrites, then the check gives up.
    rig.printer.setOperatorName(2, "Stari");
    rig.printer.setOperatorsLocked(true);
    rig.fp->readUserInfo(2);
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.executed().mid(before + 3).count("p2"), 4);
    QCOMPARE(rig.printer.executed().mid(before + 3).count(written), 3);
    QCOMPARE(rig.fp->lastError(), QString("Ime operatera nije upisano u stampac ni nakon 3 pokusaja"));
}

void TestDatecsReports::journalIsReadLineByLine()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    rig.printer.setJournal({"Racun 12", "Hljeb \x9A" "e\xE6" "er \x9E" "\xF0"});
    QStringList lines;
    connect(rig.fp.get(), &FiscalPrinter::receivedKlen, [&](QString line) { lines << line; });
    const QDateTime from(QDate(2026, 12, 17), QTime(8, 0));

    rig.fp->readKlen(from, SystemClock::now());
    QVERIFY(rig.idle());
    QCOMPARE(lines, QStringList({"Racun 12\n", QString::fromUtf8("Hljeb šećer žđ\n")}));
    QCOMPARE(rig.printer.executed(), QList<QByteArray>({"wR,A,171226080000,171226100000", "wN", "wN"}));
    QVERIFY(rig.log.contains(QtWarningMsg, "nema vise klen podataka!!!"));

    rig.fp->printKlen(from, SystemClock::now());
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtDebugMsg, "Komanda za stampanje zurnala prihvacena"));
}

// The receipts a span of the journal holds, with their numbers and totals; lines outside a
// receipt and a receipt cut off before its number count for nothing.
void TestDatecsReports::receiptsAreFoundInTheJournal()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    QVERIFY(printed(rig, sale(rig.fp.get(), 1, "Ana", 27)));
    QVERIFY(printed(rig, sale(rig.fp.get(), 1, "Ana", 12.5)));
    const QDateTime now = SystemClock::now();
    QStringList lines;
    QVERIFY(rig.fp->readJournal(now.addSecs(-60), now.addSecs(60), &lines, 5000));
    QList<FPJournalReceipt> found = rig.fp->journalReceipts(lines);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).number, 1);
    QCOMPARE(found.at(0).total, 27.0);
    QCOMPARE(found.at(1).number, 2);
    QCOMPARE(found.at(1).total, 12.5);
    QCOMPARE(found.at(1).lines, QStringList({"1#12.50*1.000"}));
    lines.clear();
    QVERIFY(rig.fp->readJournal(now.addSecs(60), now.addSecs(120), &lines, 5000));
    QVERIFY(lines.isEmpty());

    found = rig.fp->journalReceipts({"UKUPNO 5.00", "BF 3", "FISKALNI RACUN", "UKUPNO 4.00", "Z IZVJESTAJ",
                                     "FISKALNI RACUN", "UKUPNO 6.00", "BF x", "FISKALNI RACUN", "UKUPNO 7.00",
                                     "BF 9 17-12-26 10:00:00"});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).number, 9);
    QCOMPARE(found.at(0).total, 7.0);

    // A printer that does not answer: the request is dropped after the bound.
    rig.printer.setSilent(true);
    lines.clear();
    QVERIFY(!rig.fp->readJournal(now, now, &lines, 500));
    QVERIFY(rig.idle());
}

void TestDatecsReports::depositWaitsForItsAnswer()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    Jobs jobs;

    rig.fp->deposit(100);
    QCOMPARE(rig.fp->lastError(), QString());
    QCOMPARE(rig.printer.cashCents(), qint64(10000));
    rig.fp->withdraw(25.5);
    QCOMPARE(rig.printer.cashCents(), qint64(7450));
    QVERIFY(rig.log.contains(QtInfoMsg, "Izlaz gotovine  -25.5  depozit ispravljen na  74.5"));
    rig.fp->deposit(0);
    QCOMPARE(rig.printer.executed(), QList<QByteArray>({"F100.00", "F-25.50", "F"}));
    QVERIFY(rig.log.contains(QtInfoMsg, "Ulaz  gotovine  0  depozit ispravljen na  74.5"));

    rig.printer.setAnswer('F', "P,1,2");
    rig.fp->deposit(1);
    QCOMPARE(rig.fp->lastError(), QString("Nepravilan odgovor za komandu depozit"));

    // While another command waits for its answer nothing is sent.
    rig.printer.setSilent(true);
    rig.fp->paperCut();
    QVERIFY(QTest::qWaitFor([&] { return rig.fp->waitingResponse(); }));
    rig.fp->deposit(2);
    QCOMPARE(rig.fp->lastError(), QString::fromUtf8("Depozit novca nije uspjesno izvšen"));

    QTRY_COMPARE(jobs.list.size(), 6);
    QStringList outcome;
    for (Job *job : jobs.list)
        outcome << QString("%1 %2 %3").arg(job->name()).arg(job->errorCount()).arg(job->completed());
    QCOMPARE(outcome, QStringList({"Uplata/Isplata 0 1", "Uplata/Isplata 0 1", "Uplata/Isplata 0 1",
                                   "Uplata/Isplata 1 1", "Uplata/Isplata 1 1", "Uplata/Isplata 1 1"}));
    QCOMPARE(jobs.list.at(5)->lastError(),
             QString::fromUtf8("Komanda nije izvršena, čeka se odgovor od prethodne komande"));
}

// 'F' without an amount books nothing: its answer gives the cash in and out since the last
// Z report, by which a deposit sent again is judged.
void TestDatecsReports::cashSinceTheZReportIsRead()
{
    DatecsRig rig;
    QVERIFY(rig.ready());
    QVERIFY(rig.fp->readsCashInOut());
    rig.fp->deposit(100);
    rig.fp->withdraw(25.5);
    double in = -1;
    double out = -1;
    QVERIFY(rig.fp->readCashInOut(&in, &out));
    QCOMPARE(in, 100.0);
    QCOMPARE(out, 25.5);
    QCOMPARE(rig.printer.executed(), QList<QByteArray>({ "F100.00", "F-25.50", "F" }));
    QCOMPARE(rig.printer.cashCents(), qint64(7450));

    rig.fp->zReport();
    QVERIFY(rig.idle());
    QCOMPARE(rig.printer.zCounter(), 1);
    QVERIFY(rig.fp->readCashInOut(&in, &out));
    QCOMPARE(in, 0.0);
    QCOMPARE(out, 0.0);

    // An answer without both sums, or none at all, is no figure.
    rig.printer.setAnswer('F', "P,1,2");
    QVERIFY(!rig.fp->readCashInOut(&in, &out));
    QCOMPARE(rig.fp->lastError(), QString::fromUtf8("Štampač nije javio stanje gotovine"));
    rig.printer.setAnswer('F', "F");
    QVERIFY(!rig.fp->readCashInOut(&in, &out));
    rig.printer.setSilent(true);
    QVERIFY(!rig.fp->readCashInOut(&in, &out));
    QCOMPARE(rig.fp->lastError(), QString::fromUtf8("Štampač nije javio stanje gotovine"));
}

void TestDatecsReports::customerDisplay()
{
    DatecsBench b;
    FPSale s;
    s.text = QStringLiteral("Kafa sa mlijekom i slagom");
    s.quantity = 1;
    s.price = 2.5;
    b.fp->displayFPSale(s, 10);
    b.fp->clearDisplay();
    b.fp->displayLine(QStringLiteral("Dobro\tdosli\x01"), 3);
    QCOMPARE(b.queued(), QList<QByteArray>({"/Kafa sa mlijekom i s", "#2.50 " + QByteArray(10, ' ') + "10.00",
                                           "/", "#", "#Dobrodosli"}));
}

void TestDatecsReports::itemRoundTripKeepsTheLocalLetters_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("deleteAll");
    QTest::newRow("Datecs") << "Datecs" << QByteArray("kD1,20000");
    QTest::newRow("FP1000") << "FP1000" << QByteArray("kD1,999999999");
    QTest::newRow("FP700BiH") << "FP700BiH" << QByteArray("kD1,99500");
    QTest::newRow("FP600") << "FP600" << QByteArray("kDA");
}

void TestDatecsReports::itemRoundTripKeepsTheLocalLetters()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, deleteAll);
    DatecsRig rig(model);
    QVERIFY(rig.ready());
    FPItem item;
    item.id = 31;
    item.tax = 1;
    item.price = 2.5;
    item.name = QString::fromUtf8("Čokolada šećer ćuk žđ");
    const auto check = [&] {
        QMutexLocker lock(&rig.fp->mutex);
        rig.fp->requestedItems.insert(31, item);
        rig.fp->itemsToVerify.insert(31, nullptr);
    };

    rig.fp->deleteAllItems();
    QVERIFY(rig.idle());
    // Missing on the printer: read, written, confirmed.
    check();
    QVERIFY(QTest::qWaitFor([&] {
        QMutexLocker lock(&rig.fp->mutex);
        return rig.fp->verifiedItems.contains(31) && rig.fp->commands.isEmpty();
    }));
    // Read again it is the same item: no second write.
    check();
    QVERIFY(QTest::qWaitFor([&] { return rig.log.contains(QtInfoMsg, "Artikal verifikovan na fiskalnom"); }));
    QVERIFY(rig.idle());

    const QList<QByteArray> done = rig.printer.executed();
    QCOMPARE(done.size(), 4);
    QCOMPARE(done.at(0), deleteAll);
    QCOMPARE(done.at(1), QByteArray("kR31"));
    QVERIFY(done.at(2).startsWith("kP") || done.at(2).startsWith("kp"));
    QCOMPARE(done.at(3), QByteArray("kR31"));
    QVERIFY(rig.log.contains(QtInfoMsg, "Uspjesno brisanje artikala"));
    QVERIFY(!rig.log.contains(QtWarningMsg, "Artikal se razlikuje"));
    QMutexLocker lock(&rig.fp->mutex);
    QVERIFY(rig.fp->itemsToProgram.isEmpty());
    QCOMPARE(rig.fp->verifiedItems.value(31).name, item.name);
}

QTEST_MAIN(TestDatecsReports)
#include "tst_datecsreports.moc"
