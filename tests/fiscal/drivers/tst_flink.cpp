#include "flinkrig.h"

#include "core/systemclock.h"
#include "tempworkdir.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
FPSale sale(int item, double quantity, double price, const QString &text, int tax = 0)
{
    FPSale s;
    s.item = item;
    s.quantity = quantity;
    s.price = price;
    s.text = text;
    s.tax = tax;
    return s;
}

FPPayment payment(int type, double received)
{
    FPPayment p;
    p.type = type;
    p.received = received;
    return p;
}

/// The command files' contents as the program took them, without the fixed prefix.
QList<QByteArray> bodies(const QList<QByteArray> &commands)
{
    QList<QByteArray> out;
    for (const QByteArray &c : commands)
        out << c.left(1) + c.mid(c.indexOf(';'));
    return out;
}
} // namespace

class TestFLink : public QObject
{
    Q_OBJECT

private slots:
    void commandFiles_data();
    void commandFiles();
    void namesAndPrintedFolder();
    void receipt();
    void refundReceipt();
    void receiptFailures_data();
    void receiptFailures();
    void reports();
    void zAnswerWithoutAmount();
    void receiptNumberUnknown();
    void lostAndUntakenCommands();
    void receiptTimeoutDeletesUntakenFile();
    void lateAnswerTouchesOnlyItsReceipt();
    void busyAnswerAndOddLines();
    void workingDirectory();
    void missingPrintedFolder();
    void unwritableCommandFile();
    void items();
    void translation();
};

using FlinkOperation = std::function<void(FLink *)>;
Q_DECLARE_METATYPE(FlinkOperation)

void TestFLink::commandFiles_data()
{
    QTest::addColumn<FlinkOperation>("operation");
    QTest::addColumn<QByteArray>("expected");
    const QDateTime from(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime to(QDate(2024, 4, 1), QTime(0, 0));
    QTest::newRow("deposit") << FlinkOperation([](FLink *f) { f->deposit(50); }) << QByteArray("V;F50.00");
    QTest::newRow("withdrawal") << FlinkOperation([](FLink *f) { f->withdraw(50); }) << QByteArray("V;F-50.00");
    QTest::newRow("drawer") << FlinkOperation([](FLink *f) { f->openDrawer(); }) << QByteArray("L;OpenDrawer");
    QTest::newRow("Z") << FlinkOperation([](FLink *f) { f->zReport(); }) << QByteArray("V;E0");
    QTest::newRow("X read") << FlinkOperation([](FLink *f) { f->xReportInfo(); }) << QByteArray("V;A");
    QTest::newRow("X print") << FlinkOperation([](FLink *f) { f->xReport(); }) << QByteArray("V;E2");
    QTest::newRow("copy") << FlinkOperation([](FLink *f) { f->lastReceiptCopy(); }) << QByteArray("D;");
    QTest::newRow("beep") << FlinkOperation([](FLink *f) { f->test(); }) << QByteArray("B;");
    QTest::newRow("clock") << FlinkOperation([](FLink *f) { f->setDateTime(); }) << QByteArray("L;SynchronizeTime");
    QTest::newRow("sum by date") << FlinkOperation([=](FLink *f) { f->sumReportByDate(from, to); })
                                 << QByteArray("V;O050324,010424");
    QTest::newRow("sumReport") << FlinkOperation([=](FLink *f) { f->sumReport(from, to); })
                               << QByteArray("V;O050324,010424");
    QTest::newRow("detail by date") << FlinkOperation([=](FLink *f) { f->detailReportByDate(from, to); })
                                    << QByteArray("V;^050324,010424");
    QTest::newRow("sum by number") << FlinkOperation([](FLink *f) { f->sumReportByNumber(3, 4000000000u); })
                                   << QByteArray("V;_3,4000000000");
    QTest::newRow("detail by number") << FlinkOperation([](FLink *f) { f->detailReportByNumber(1, 2); })
                                      << QByteArray("V;I1,2");
    QTest::newRow("display") << FlinkOperation([](FLink *f) { f->displayFPSale(sale(15, 2, 1.2, "Hljeb"), 12.5); })
                             << QByteArray("E;Hljeb;2.40           12.50;");
    QTest::newRow("display cut, unsafe") << FlinkOperation([](FLink *f) {
        f->setDisplaySize(10);
        f->displayFPSale(sale(1, 1, 1234.5, "Mlijeko;\r\n svjeze 1l"), 98765.43);
    }) << QByteArray("E;Mlijeko, s;1234.50 98;");
    QTest::newRow("clear display") << FlinkOperation([](FLink *f) { f->clearDisplay(); }) << QByteArray("E;;;");
    QTest::newRow("delete items") << FlinkOperation([](FLink *f) { f->deleteAllItems(); }) << QByteArray("O;ALL");
    QTest::newRow("read item") << FlinkOperation([](FLink *f) { f->getItem(15); }) << QByteArray("L;ReadArticle;15;");
    QTest::newRow("program item") << FlinkOperation([](FLink *f) {
        FPItem item;
        item.id = 15;
        item.name = QString::fromUtf8("Hljeb;Š\n");
        item.price = 1.2;
        item.tax = 1;
        f->setItem(item);
    }) << QByteArray("U;Hljeb,\x8A;1.20;0.000;1;1;2;0;15");
    QTest::newRow("open refund") << FlinkOperation([](FLink *f) { f->openReceipt(42); }) << QByteArray("K;000042");
    QTest::newRow("sale, unsafe text") << FlinkOperation([](FLink *f) {
        f->registerFPSale(sale(15, 2, 1.2,
                               "Hl;je\x01"
                               "b"));
    }) << QByteArray("S;Hl,jeb;1.20;2.000;1;1;1;0;15;;;");
    QTest::newRow("card payment") << FlinkOperation([](FLink *f) { f->registerPayment(25, 3); }) << QByteArray("T;1;25.00;");
    QTest::newRow("payment, rest") << FlinkOperation([](FLink *f) { f->registerPayment(0, 7); }) << QByteArray("T;0;");
    QTest::newRow("cheque") << FlinkOperation([](FLink *f) { f->registerPayment(1, 2); }) << QByteArray("T;2;1.00;");
    QTest::newRow("transfer") << FlinkOperation([](FLink *f) { f->registerPayment(1, 4); }) << QByteArray("T;3;1.00;");
    QTest::newRow("cancel") << FlinkOperation([](FLink *f) { f->cancelReceipt(); }) << QByteArray("N;");
    QTest::newRow("close") << FlinkOperation([](FLink *f) { f->closeReceipt(); }) << QByteArray("T;");
}

void TestFLink::commandFiles()
{
    QFETCH(FlinkOperation, operation);
    QFETCH(QByteArray, expected);
    FLinkRig rig;
    operation(rig.fp.get());
    QVERIFY(rig.idle());
    QCOMPARE(rig.program->commands().size(), 1);
    const QByteArray file = rig.program->commands().first();
    QCOMPARE(file.left(file.indexOf(';') + 1), expected.left(1) + ",1,______,_,__;");
    QCOMPARE(bodies(rig.program->commands()).first(), expected);
}

void TestFLink::namesAndPrintedFolder()
{
    FLinkRig rig;
    SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    rig.fp->setFpid(QStringLiteral("7"));
    rig.fp->zReport();
    rig.fp->openDrawer();
    // Nothing the driver does not know makes it send: a manual sale is refused.
    rig.fp->registerSale(1, 1, 1);
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtCriticalMsg, "Nije implementirana rucna prodaja"));
    QCOMPARE(rig.program->commands(), QList<QByteArray>({ "V,7,______,_,__;E0", "L,7,______,_,__;OpenDrawer" }));
    // Two files in the same second differ by the counter; answers end up in Printed.
    QCOMPARE(rig.files(QStringLiteral("Printed")),
             QStringList({ "2024.03.05_14.07.09_L2.in$", "2024.03.05_14.07.09_V1.in$" }));
    QVERIFY(rig.files().isEmpty());
}

void TestFLink::receipt()
{
    FLinkRig rig;
    FPReceipt *r = rig.receipt(
        { sale(15, 2, 1.2, "Hljeb"), sale(0, 0, 0, "tekst"), sale(16, 1, 0, "Gratis"), sale(17, 1, 10, "Sok", 1) },
        { payment(0, 5), payment(3, 6), payment(0, 1.4) });
    QVERIFY(rig.print(r));
    QCOMPARE(bodies(rig.program->commands()),
             QList<QByteArray>(
                 { "S;Hljeb;1.20;2.000;1;1;1;0;15;;;", "S;Sok;10.00;1.000;1;1;2;0;17;;;", "T;1;6.00;", "T;0;6.40;" }));
    QCOMPARE(r->fiscalId(), rig.program->receiptNumber());
    QCOMPARE(rig.fp->lastReceiptId(), 101);
    QVERIFY(rig.log.contains(QtWarningMsg, "Iznos stavke 0, stavka se ne fiskalizuje"));

    // An empty receipt is not sent while empty receipts are not printed.
    rig.fp->setPrintEmpty(false);
    QVERIFY(rig.print(rig.receipt({ sale(0, 0, 0, "tekst") }, {})));
    QCOMPARE(rig.program->commands().size(), 4);
    QVERIFY(rig.log.contains(QtWarningMsg, "stampa preskocena"));
}

void TestFLink::refundReceipt()
{
    FLinkRig rig;
    FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) }, 42);
    QVERIFY(rig.print(r));
    QCOMPARE(bodies(rig.program->commands()),
             QList<QByteArray>({ "K;000042", "S;Hljeb;3.00;1.000;1;1;1;0;15;;;", "T;0;" }));
    QCOMPARE(r->fiscalId(), 101);
}

void TestFLink::receiptFailures_data()
{
    QTest::addColumn<char>("code");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("returnId");
    QTest::newRow("sale: paper out") << 'S' << QByteArray("SErr;Nema papira") << 0;
    QTest::newRow("payment") << 'T' << QByteArray("TErr;Greska") << 0;
    QTest::newRow("refund opening") << 'K' << QByteArray("KErr") << 5;
}

void TestFLink::receiptFailures()
{
    QFETCH(char, code);
    QFETCH(QByteArray, head);
    QFETCH(int, returnId);
    FLinkRig rig;
    rig.program->failNext(code, head);
    FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb"), sale(16, 1, 2, "Mlijeko") }, { payment(0, 5) }, returnId);
    QVERIFY(!rig.print(r));
    // Refused in its answer file: the program answered the receipt.
    QVERIFY(r->isAnswered());
    QCOMPARE(r->lastError(), QString("Greska komande " + head));
    QCOMPARE(rig.fp->lastError(), r->lastError());
    QVERIFY(rig.idle());
    // Nothing after the refused command went out.
    QCOMPARE(char(rig.program->commands().last().at(0)), code);
    // The driver goes on with the next receipt.
    QVERIFY(rig.print(rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) })));
}

void TestFLink::reports()
{
    FLinkRig rig;
    QSignalSpy x(rig.fp.get(), &FiscalPrinter::xReportCompleted);
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    rig.program->setReport(1234567, 2345, 12);
    rig.fp->xReport();
    rig.fp->xReportInfo();
    QVERIFY(rig.idle());
    QCOMPARE(x.size(), 2);
    QCOMPARE(x.at(0).at(0).toDouble(), 12322.22);
    QVERIFY(z.isEmpty());
    rig.fp->zReport();
    QVERIFY(rig.idle());
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.first(), QVariantList({ 12322.22, 12 }));
    QCOMPARE(x.size(), 3);
    // A short report line, and a W line answering a command that is no report, give nothing.
    rig.program->failNext('V', "WOk;1,2,3,4,5,6,7,8");
    rig.fp->xReport();
    QVERIFY(rig.idle());
    rig.program->failNext('V', "WOk;1,0,500,0,0,0,0,0,0");
    rig.fp->deposit(5);
    QVERIFY(rig.idle());
    QCOMPARE(x.size(), 3);
    QCOMPARE(z.size(), 1);
}

void TestFLink::zAnswerWithoutAmount()
{
    FLinkRig rig;
    SystemClock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59)));
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    rig.program->failNext('V', "ZOk");
    rig.fp->zReport();
    QVERIFY(rig.idle());
    QCOMPARE(z.size(), 1);
    QCOMPARE(z.first(), QVariantList({ 0.0, 20261217 }));
    QVERIFY(rig.log.contains(QtWarningMsg, "Z izvjestaj zavrsen (nema povratne informacije o iznosu)"));
}

void TestFLink::receiptNumberUnknown()
{
    // The printer printed the receipt but told no usable number.
    for (const QByteArray &line : { QByteArray("JOk;LastReceiptNumber;"), QByteArray("JOk;LastReceiptNumber;x12") }) {
        FLinkRig rig;
        rig.program->failNext('T', "TOk\r\n" + line);
        FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) });
        QVERIFY(rig.print(r));
        QCOMPARE(r->fiscalId(), -2);
    }
}

void TestFLink::lostAndUntakenCommands()
{
    FLinkRig rig;
    // A program slow to take a file is waited for: only a taken, unanswered file is lost.
    rig.program->setDelay(800);
    rig.fp->openDrawer();
    QVERIFY(rig.idle());
    QVERIFY(rig.fp->lastError().isEmpty());
    rig.program->setDelay(0);

    // Taken and never answered: lost after eleven polls without either file.
    rig.program->swallowNext();
    FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb"), sale(16, 1, 2, "Mlijeko") }, { payment(0, 5) });
    QVERIFY(!rig.print(r));
    QVERIFY(r->lastError().startsWith("Komanda "));
    QVERIFY(r->lastError().endsWith("_S2 uklonjena, provjerite status FLink drajvera"));
    // Its files were taken: the program had the receipt's commands.
    QVERIFY(r->isAnswered());
    QVERIFY(rig.idle());
    QCOMPARE(rig.program->commands().size(), 2);

    // Never taken: given up after the answer time-out, its file deleted.
    rig.fp->setAnswerTimeout(300);
    rig.program->setTaking(false);
    rig.fp->xReport();
    rig.fp->deposit(10);
    QVERIFY(rig.idle());
    QCOMPARE(rig.fp->lastError(), QStringLiteral("FLink ne preuzima komande"));
    QVERIFY(rig.files(QString(), QStringLiteral("*.inp")).isEmpty());
    rig.program->setTaking(true);
    rig.fp->openDrawer();
    QVERIFY(rig.idle());
    QCOMPARE(bodies(rig.program->commands()).last(), QByteArray("L;OpenDrawer"));
}

void TestFLink::receiptTimeoutDeletesUntakenFile()
{
    FLinkRig rig;
    rig.fp->setReceiptTimeout(300);
    rig.program->setTaking(false);
    FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) });
    QVERIFY(!rig.print(r));
    // Never taken: the program never had it.
    QVERIFY(!r->isAnswered());
    QVERIFY(rig.idle());
    // The program cannot print the receipt's line later.
    QVERIFY(rig.files(QString(), QStringLiteral("*.inp")).isEmpty());
    rig.program->setTaking(true);
    QVERIFY(rig.print(rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) })));
    QCOMPARE(rig.program->commands().size(), 2);
}

void TestFLink::lateAnswerTouchesOnlyItsReceipt()
{
    FLinkRig rig;
    rig.fp->setReceiptTimeout(150);
    // The first receipt times out while its sale is in the program's hands; the refusal comes late.
    rig.program->failNext('S', "SErr;Nema papira");
    rig.program->swallowNext(400);
    FPReceipt *first = rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) });
    QVERIFY(!rig.print(first));
    rig.fp->setReceiptTimeout(10000);
    FPReceipt *second = rig.receipt({ sale(16, 1, 2, "Mlijeko") }, { payment(0, 2) });
    QVERIFY(rig.print(second));
    QCOMPARE(second->fiscalId(), 101);
    // The program took the first sale, so that receipt may be open: it is cancelled first, and
    // the program, holding none, refuses the cancel without harm.
    QCOMPARE(bodies(rig.program->commands()),
             QList<QByteArray>(
                 { "S;Hljeb;3.00;1.000;1;1;1;0;15;;;", "N;", "S;Mlijeko;2.00;1.000;1;1;1;0;16;;;", "T;0;2.00;" }));
    QVERIFY(rig.program->answers().contains("NErr;Nema otvorenog racuna\r\n"));

    // An answer after the driver gave up is never read, and the next command has a new name.
    rig.program->swallowNext(1500);
    rig.fp->zReport();
    QVERIFY(rig.idle());
    QVERIFY(rig.fp->lastError().endsWith("uklonjena, provjerite status FLink drajvera"));
    QSignalSpy z(rig.fp.get(), &FiscalPrinter::zReportCompleted);
    QVERIFY(QTest::qWaitFor([&] { return rig.files(QString(), QStringLiteral("*.in$")).size() == 1; }, 5000));
    rig.fp->openDrawer();
    QVERIFY(rig.idle());
    QTest::qWait(200);
    QVERIFY(z.isEmpty());
    QCOMPARE(rig.files(QString(), QStringLiteral("*.in$")).size(), 1);
}

void TestFLink::busyAnswerAndOddLines()
{
    FLinkRig rig;
    rig.program->lockNextAnswer(300);
    rig.fp->openDrawer();
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtWarningMsg, "zauzet"));
    QCOMPARE(rig.files(QStringLiteral("Printed")).size(), 1);

    // Lines after an empty one are never read; garbage sets the error and changes nothing else.
    rig.program->addEmptyLineNext();
    rig.program->failNext('L', "LOk\r\n\r\nTErr");
    rig.fp->setDateTime();
    QVERIFY(rig.idle());
    QVERIFY(!rig.fp->lastError().contains("TErr"));
    rig.program->addGarbageNext({ "bez separatora", QByteArray("\x01\xff;\x02"), "QQQ;1;2" });
    rig.fp->openDrawer();
    QVERIFY(rig.idle());
    QCOMPARE(rig.fp->lastError(), QStringLiteral("Greska komande QQQ;1;2"));
    QVERIFY(rig.log.contains(QtDebugMsg, "Obrada linije odgovora bez separatora"));
    QCOMPARE(rig.files(QStringLiteral("Printed")).size(), 3);
    QVERIFY(rig.print(rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) })));
}

void TestFLink::workingDirectory()
{
    TempWorkDir work;
    QDir().mkdir(QStringLiteral("Printed"));
    LogCapture log;
    log.setQuiet(true);
    FLink fp;
    FLinkProgram program(QStringLiteral("."));
    fp.selfInit();
    fp.openDrawer();
    QVERIFY(QTest::qWaitFor([&] { return QDir(QStringLiteral("Printed")).entryList(QDir::Files).size() == 1; }, 5000));
    QCOMPARE(program.commands(), QList<QByteArray>({ "L,1,______,_,__;OpenDrawer" }));
    fp.workTimer->stop();
}

void TestFLink::missingPrintedFolder()
{
    FLinkRig rig;
    QDir(rig.dir.path()).rmdir(QStringLiteral("Printed"));
    rig.fp->openDrawer();
    rig.fp->test();
    QVERIFY(rig.idle());
    QVERIFY(rig.log.contains(QtWarningMsg, "nije premjesten"));
    // The answers stay where they were and the driver went on.
    QCOMPARE(rig.files(QString(), QStringLiteral("*.in$")).size(), 2);
    QCOMPARE(rig.program->commands().size(), 2);
}

void TestFLink::unwritableCommandFile()
{
    FLinkRig rig;
    rig.fp->setExchangeDir(rig.dir.filePath(QStringLiteral("nema")));
    FPReceipt *r = rig.receipt({ sale(15, 1, 3, "Hljeb") }, { payment(0, 3) });
    QVERIFY(!rig.print(r, 3000));
    QVERIFY(r->lastError().contains("nije upisana"));
    QVERIFY(rig.idle());
}

void TestFLink::items()
{
    FLinkRig rig;
    FPItem item;
    item.id = 15;
    item.name = QString::fromUtf8("Čokolada");
    item.price = 2.5;
    item.tax = 1;
    rig.fp->setItem(item);
    rig.fp->getItem(15);
    QVERIFY(rig.idle());
    // A programming answer too short to carry the id: the id comes from the command.
    rig.program->failNext('U', "UErr;x");
    rig.fp->setItem(item);
    QVERIFY(rig.idle());
    QCOMPARE(rig.program->answers().at(1), QByteArray("JOk;ReadArticle;15;\xC8okolada;2.50;0.000;1;1;1;0\r\n"));
    QCOMPARE(rig.fp->lastError(), QStringLiteral("Greska komande UErr;x"));
    // Not asked for by an item check, the answers reach the framework as manual ones.
    QVERIFY(rig.log.contains(QtWarningMsg, "Izvrseno RUCNO programiranje artikla fp: 15"));
    QVERIFY(rig.log.contains(QtCriticalMsg, "RUCNO programiranje artikla fp: 15 NIJE izvrseno"));
    const QStringList read = rig.log.texts(QtWarningMsg).filter("RUCNO citanje artikla");
    QCOMPARE(read.size(), 1);
    QVERIFY2(read.first().contains(QString::fromUtf8("FPItem:  15 \"Čokolada\" 2.5 'B'")), qPrintable(read.first()));
}

void TestFLink::translation()
{
    FLink fp;
    const QByteArray utf8 = QString::fromUtf8("čćČĆĐđŽžŠš€").toUtf8();
    const QByteArray cp1250("\xE8\xE6\xC8\xC6\xD0\xF0\x8E\x9E\x8A\x9A\x80");
    QCOMPARE(fp.translateToPrinter(utf8), cp1250);
    QCOMPARE(fp.translateFromPrinter(cp1250), utf8);
    QCOMPARE(fp.translateToPrinter("abc"), QByteArray("abc"));
}

QTEST_MAIN(TestFLink)
#include "tst_flink.moc"
