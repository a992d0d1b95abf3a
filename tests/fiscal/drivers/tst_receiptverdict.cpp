// What a sale's document is left with when its receipt ends badly, through the sales engine and
// a real driver: the Datecs driver on its simulator with the wire cut at a chosen point, and
// the FLink program taking the receipt and never answering. Decided by what the printer said:
// a close that went out unanswered is the journal's to decide (or printed with its number
// unknown), never printed again; a receipt refused, or cut before its close, is unprinted and
// prints once later; a printer that never answered is named as silent.
#include "core/job.h"
#include "core/systemclock.h"
#include "datecsrig.h"
#include "enginedatabase.h"
#include "flinkrig.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
/// Runs `call` while the clock moves on, a second every 20 ms: command deadlines pass.
template <typename Call>
void withMovingClock(Call call)
{
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [] { SystemClock::advance(1100); });
    clock.start(20);
    call();
    clock.stop();
}

int storedFiscalId(int documentId)
{
    return EngineDatabase::value(
               QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(documentId))
        .toInt();
}

/// Answers every message box, keeping its texts.
struct Boxes
{
    Boxes()
    {
        Baza::setDialogRunner([this](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                texts << box->text() + '|' + box->informativeText();
            return int(QDialog::Accepted);
        });
    }
    ~Boxes() { Baza::setDialogRunner(nullptr); }
    QStringList texts;
};

enum class Verdict { Unprinted, NumberUnknown, FromJournal };
} // namespace
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(DatecsPrinterDevice::Cut)

class TestReceiptVerdict : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        Fiscalizer::one = nullptr;
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        m_log.reset();
        SystemClock::setFixed(EngineDatabase::now());
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void datecsWireCut_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<char>("at");
        QTest::addColumn<DatecsPrinterDevice::Cut>("cut");
        QTest::addColumn<int>("maxResends");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("reason");
        // The printer printed the receipt; its answer to the close is lost and the line stays
        // dead, the journal with it.
        QTest::newRow("close carried out, line dead")
            << "cut" << '8' << DatecsPrinterDevice::Cut::AfterSilent << 2 << Verdict::NumberUnknown << QString();
        // The close's answer is lost and its resend drowns in NAKs; the journal, read once the
        // driver gave up, holds the receipt.
        QTest::newRow("close carried out, NAK storm on its resend")
            << "cut" << '8' << DatecsPrinterDevice::Cut::AfterNaks << 12 << Verdict::FromJournal << QString();
        // The close is carried out and answered as another command; sent again, it finds no
        // receipt open and is refused: a refusal that does not unprint the receipt.
        QTest::newRow("close answered as another command")
            << "wrong code" << '8' << DatecsPrinterDevice::Cut::Before << 2 << Verdict::FromJournal << QString();
        // The line dies on the payment: the close never goes out.
        QTest::newRow("cut before the close")
            << "cut" << '5' << DatecsPrinterDevice::Cut::Before << 2 << Verdict::Unprinted
            << QString::fromUtf8("Račun nije odštampan: štampač ne odgovara");
        QTest::newRow("open refused") << "password" << '0' << DatecsPrinterDevice::Cut::Before << 2
                                      << Verdict::Unprinted << QStringLiteral("Ne moze se otvoriti fiskalni blok");
        QTest::newRow("never answers") << "silent" << '0' << DatecsPrinterDevice::Cut::Before << 2 << Verdict::Unprinted
                                       << QString::fromUtf8("Račun nije odštampan: štampač ne odgovara");
    }
    // The sale's receipt ends badly, and the document is left as the printer's answers say.
    // Once the line is whole again, fiscalising it from the browser prints it only if it was
    // never printed: the printer ends up with one receipt for the sale, and the document
    // with that receipt's number (or, printed with its number unknown, with the one the
    // journal gives it at the next start).
    void datecsWireCut()
    {
        QFETCH(QString, fault);
        QFETCH(char, at);
        QFETCH(DatecsPrinterDevice::Cut, cut);
        QFETCH(int, maxResends);
        QFETCH(Verdict, verdict);
        QFETCH(QString, reason);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        rig.fp->setMaxResends(maxResends);
        Fiscalizer::one = rig.fp.get();
        Boxes boxes;
        PosCore core;
        QTest::qWait(50);
        if (fault == QLatin1String("cut"))
            rig.printer.cutAt(at, cut, 6);
        else if (fault == QLatin1String("wrong code"))
            connect(&rig.printer, &DatecsPrinterDevice::commandAnswered, this, [&rig](const QByteArray &command) {
                // After the sale's second payment comes its close, whose answer then names
                // another command.
                const QList<QByteArray> done = rig.printer.executed();
                if (command.startsWith('5')
                    && std::count_if(done.cbegin(), done.cend(), [](const QByteArray &c) { return c.startsWith('5'); })
                        == 2)
                    rig.printer.wrongCodeNext();
            });
        else if (fault == QLatin1String("password"))
            rig.printer.setPassword("1234");
        else
            rig.printer.setSilent(true);
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        withMovingClock([&] { QVERIFY(core.completeDocument(document.get())); });
        const int id = document->id();
        const QList<int> printed = rig.printer.printedReceipts();
        switch (verdict) {
        case Verdict::Unprinted:
            QVERIFY(printed.isEmpty());
            QCOMPARE(storedFiscalId(id), 0);
            QVERIFY2(rig.fp->lastError().startsWith(reason), qPrintable(rig.fp->lastError()));
            QCOMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts.first().contains(reason), qPrintable(boxes.texts.first()));
            break;
        case Verdict::NumberUnknown:
            QCOMPARE(printed.size(), 1);
            QCOMPARE(storedFiscalId(id), kFiscalNumberUnknown);
            break;
        case Verdict::FromJournal:
            QCOMPARE(printed.size(), 1);
            QCOMPARE(storedFiscalId(id), printed.first());
            break;
        }

        rig.printer.mend();
        rig.printer.setPassword(QByteArray());
        withMovingClock([&] { QVERIFY(rig.idle(10000)); });
        withMovingClock([&] { core.fiscalizeDocumentId(id); });
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
        if (verdict == Verdict::NumberUnknown) {
            QCOMPARE(storedFiscalId(id), kFiscalNumberUnknown);
            // The start-up journal match numbers it.
            withMovingClock([&] { QCOMPARE(rig.fp->recoverReceipts({ id }), QList<int> { id }); });
        }
        QCOMPARE(storedFiscalId(id), rig.printer.printedReceipts().first());
        QVERIFY(!rig.printer.fiscalOpen());
    }

    // The receipt's own time-out ends a receipt whose printer went quiet before any of its
    // deadlines passed (the printer has said nothing wrong): the cashier is still told why,
    // and the receipt, never closed, prints once later, the one left open cancelled first.
    void receiptTimeOutSaysWhy()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        rig.fp->setReceiptTimeout(500);
        Fiscalizer::one = rig.fp.get();
        Boxes boxes;
        PosCore core;
        QTest::qWait(50);
        rig.printer.cutAt('5', DatecsPrinterDevice::Cut::Before);
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(storedFiscalId(document->id()), 0);
        QCOMPARE(rig.fp->lastError(), QStringLiteral("Isteklo vrijeme za stampu racuna"));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains(QStringLiteral("Isteklo vrijeme za stampu racuna")),
                 qPrintable(boxes.texts.first()));
        QVERIFY(rig.printer.fiscalOpen());
        rig.printer.mend();
        rig.fp->setReceiptTimeout(60000);
        core.fiscalizeDocumentId(document->id());
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
        QCOMPARE(storedFiscalId(document->id()), rig.printer.printedReceipts().first());
    }

    void cashierCancels_data()
    {
        QTest::addColumn<char>("at");
        QTest::addColumn<DatecsPrinterDevice::Cut>("cut");
        QTest::addColumn<bool>("printedFirst");
        // The printer holds the receipt open, unpaid: the cancel voids it.
        QTest::newRow("before the close") << '5' << DatecsPrinterDevice::Cut::Before << false;
        // The printer printed it, its answer lost: the cancel finds nothing open and is
        // refused, and the journal shows the receipt.
        QTest::newRow("after the close") << '8' << DatecsPrinterDevice::Cut::AfterSilent << true;
    }
    // The printer goes quiet on the receipt and the cashier cancels it in the fiscalisation's
    // window: the printer is told to cancel it. Carried out, the sale is unprinted and prints
    // once later; refused, the close may have gone through, and the journal decides.
    void cashierCancels()
    {
        QFETCH(char, at);
        QFETCH(DatecsPrinterDevice::Cut, cut);
        QFETCH(bool, printedFirst);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        rig.fp->setReceiptTimeout(3000);
        Fiscalizer::one = rig.fp.get();
        Boxes boxes;
        PosCore core;
        JobCenter::createInstance();
        QPointer<Job> fiscalising;
        QObject context;
        connect(JobCenter::instance(), &JobCenter::jobCreated, &context, [&fiscalising](Job *job) {
            if (job->name().startsWith(QStringLiteral("Fiskalizacija dokumenta")))
                fiscalising = job;
        });
        QTest::qWait(50);
        rig.printer.cutAt(at, cut);
        // The cashier presses cancel once the line is quiet; the wire is whole again by then.
        QTimer cashier;
        connect(&cashier, &QTimer::timeout, this, [&] {
            if (!rig.printer.isSilent() || !fiscalising)
                return;
            rig.printer.mend();
            fiscalising->setTerminate(true);
            cashier.stop();
        });
        cashier.start(5);
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        const int id = document->id();
        QVERIFY(!rig.printer.fiscalOpen());
        QCOMPARE(rig.printer.printedReceipts().size(), printedFirst ? 1 : 0);
        if (printedFirst) {
            QCOMPARE(storedFiscalId(id), rig.printer.printedReceipts().first());
        } else {
            QCOMPARE(storedFiscalId(id), 0);
            QCOMPARE(rig.fp->lastError(), QStringLiteral("Racun otkazan, nije odstampan"));
            core.fiscalizeDocumentId(id);
        }
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
        QCOMPARE(storedFiscalId(id), rig.printer.printedReceipts().first());
    }

    // The FLink program takes the file that settles the bill, prints, and never answers. It
    // keeps no journal the program can read: the sale counts as printed with its number
    // unknown, and fiscalising it again sends nothing.
    void flinkSilentAfterTheClose()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FLinkRig rig;
        rig.fp->setVerifyItems(false);
        Fiscalizer::one = rig.fp.get();
        Boxes boxes;
        PosCore core;
        rig.program->swallowSettling();
        auto document = EngineDatabase::openSale();
        QVERIFY(document);
        withMovingClock([&] { QVERIFY(core.completeDocument(document.get())); });
        QCOMPARE(rig.program->receiptNumber(), 101);
        QCOMPARE(storedFiscalId(document->id()), kFiscalNumberUnknown);
        QVERIFY(rig.idle());
        const int taken = rig.program->commands().size();
        core.fiscalizeDocumentId(document->id());
        QTest::qWait(200);
        QCOMPARE(rig.program->commands().size(), taken);
        QCOMPARE(rig.program->receiptNumber(), 101);
    }
};

QTEST_MAIN(TestReceiptVerdict)
#include "tst_receiptverdict.moc"
