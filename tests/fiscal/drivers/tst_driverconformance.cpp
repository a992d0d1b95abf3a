// What every fiscal printer driver does alike, each on its own simulator: the payments of a
// receipt on the wire, a refund, an empty receipt, a printer that goes silent, refuses every
// frame or runs out of paper, the journal read at start, and a receipt left open on the printer.
// One row per driver the program registers (per driver family for the receipt left open); a
// case that does not fit a driver says why.
#include "conformancerigs.h"
#include "receiptoutcome.h"

#include "app/registration.h"
#include "core/object.h"

#include <QElapsedTimer>

// Named rather than anonymous: the tests of this folder may be compiled as one.
namespace driverconformance {
/// What one case expects of one driver: the receipt's outcome (its start), the payment
/// commands the printer carried out and a line the driver logs, or why the case is not for
/// this driver.
struct ConformanceExpectation
{
    QString outcome;
    QList<QByteArray> payments;
    QString notFor;
    QtMsgType loggedAs = QtDebugMsg;
    QString logged;
    /// Nothing of the receipt reaches the printer.
    bool nothingSent = false;
};

ConformanceExpectation expect(const QString &outcome, QtMsgType loggedAs = QtDebugMsg, const QString &logged = {})
{
    return { outcome, {}, {}, loggedAs, logged };
}

ConformanceExpectation paid(const QList<QByteArray> &payments)
{
    return { QStringLiteral("completed"), payments, {}, QtDebugMsg, {} };
}

ConformanceExpectation notFor(const QString &why)
{
    return { {}, {}, why, QtDebugMsg, {} };
}

/// Failed on the printer's refusal of the payments it carried out.
ConformanceExpectation refusedAfter(const QString &outcome, const QList<QByteArray> &payments)
{
    ConformanceExpectation e = expect(outcome);
    e.payments = payments;
    return e;
}

/// Completed at once without printing: an empty receipt the driver does not send.
ConformanceExpectation skipped()
{
    return { QStringLiteral("completed"), {}, {}, QtWarningMsg, QStringLiteral(", stampa preskocena"), true };
}

/// One registered driver and what each case expects of it.
struct ConformanceDriver
{
    QString className;
    ConformanceRigMaker make;
    /// 17.00 paid with 20.00 cash, 3.00 given back.
    ConformanceExpectation cashWithChange;
    /// 17.00 paid with 10.00 cash, 5.00 by card (type 3) and 2.00 cash, nothing given back.
    ConformanceExpectation cashAndCard;
    /// The same sale as a refund of receipt 17.
    ConformanceExpectation refund;
    /// A receipt without lines or payments, empty receipts not printed.
    ConformanceExpectation emptyReceipt;
    ConformanceExpectation silentPrinter;
    ConformanceExpectation nakStorm;
    ConformanceExpectation paperOut;
    /// "read" when the journal's lines come back, else the error of the read.
    ConformanceExpectation journal;
};

const QString kRefused = QString::fromUtf8("failed Poslat broj storno blok-a, fiskalni ne podržava storniranje 17");
const QString kNoAnswer = QStringLiteral("failed Fiskalni stampac ne odgovara na komandu");
const QString kJournalRead = QStringLiteral("read");
const QString kJournalNotRead = QStringLiteral("Zurnal stampaca nije procitan");

QByteArray hex(const char *bytes)
{
    return QByteArray::fromHex(bytes);
}

ConformanceRig *datecsRig(const QString &model)
{
    return new DatecsConformanceRig(model);
}

ConformanceRig *tremolRig(const QString &model)
{
    return new TremolConformanceRig(model);
}

ConformanceRig *quorionRig(const QString &model)
{
    return new QuorionConformanceRig(model);
}

// The rows read as a table.
// clang-format off
ConformanceDriver datecsRow(const QString &model)
{
    // Set for Montenegro, a model puts a TAB before the payment's letter; FP600 is set for
    // Serbia and the BiH models for Bosnia.
    const QByteArray tab = model == "FP600" || model.contains("BiH") ? "" : "\t";
    const bool printsRefunds = model.contains("BiH");
    return {model,
            datecsRig,
            paid({"5" + tab + "P20.00"}),
            paid({"5" + tab + "D5.00", "5" + tab + "P12.00"}),
            printsRefunds ? paid({"5P"}) : expect(kRefused),
            skipped(),
            expect(kNoAnswer),
            expect("failed Stampac ne razumije komandu "),
            expect("failed Poslata komanda nije dozvoljena", QtCriticalMsg, "NEMA PAPIRA"),
            expect(kJournalRead)};
}

ConformanceDriver tremolRow(const QString &model)
{
    return {model,
            tremolRig,
            paid({"\x35" "0;1;0000020.00;1"}),
            paid({"\x35" "1;1;0000005.00;1", "\x35" "0;1;\";1"}),
            expect(kRefused),
            skipped(),
            expect(kNoAnswer),
            expect(kNoAnswer),
            expect(kNoAnswer),
            expect(kJournalRead)};
}

ConformanceDriver quorionRow(const QString &model)
{
    return {model,
            quorionRig,
            paid({"F2;2;20,00;1"}),
            paid({"F2;2;5,00;3", "F2;2;;1"}),
            expect(kRefused),
            // The register closes a receipt only with a payment.
            paid({"F2;2;"}),
            expect("failed Fiskalni stampac ne odgovara na komande"),
            expect("failed  <- [NAK] - fiskalni nije primio ispravan paket:"),
            expect("failed FP Greska: "),
            expect(kJournalRead)};
}

/// The table: one row per driver the program registers.
const QList<ConformanceDriver> &conformanceDrivers()
{
    static const QList<ConformanceDriver> drivers = {
        datecsRow("Datecs"),
        datecsRow("FP550"),
        datecsRow("FP1000"),
        datecsRow("FP700"),
        datecsRow("FP700BiH"),
        datecsRow("DP55BiH"),
        datecsRow("FP600"),
        tremolRow("Tremol"),
        tremolRow("TremolFP03"),
        tremolRow("TremolFP05"),
        tremolRow("TremolFP15"),
        quorionRow("QUORION"),
        quorionRow("QPrintFM"),
        quorionRow("CR21"),
        {"HCPBest",
         [](const QString &) -> ConformanceRig * { return new HcpConformanceRig; },
         paid({hex("33d007000001")}),
         // Each payment as it comes: the register takes no rest of the bill.
         paid({hex("33e803000001"), hex("33f401000002"), hex("33c800000001")}),
         expect(kRefused),
         // The payment that closes it is refused: the register holds no receipt without a sale.
         refusedAfter(QString::fromUtf8("failed HCP greska 38 Nije započet račun."), {hex("330000000001")}),
         expect("failed Prekidam stampu jer nema odgovora na komandu"),
         expect("failed Prekidam stampu jer nema odgovora na komandu"),
         expect(QString::fromUtf8("failed HCP greska 218 Štampač nema više papira.")),
         expect(kJournalNotRead)},
        {"EpsonTMT81F",
         [](const QString &) -> ConformanceRig * { return new EpsonConformanceRig; },
         paid({hex("2e0900000007d0")}),
         paid({hex("2e0c00000001f4"), hex("2e090000000000")}),
         expect(kRefused),
         // The receipt opens without a sale, and the printer will not close it.
         expect("failed Fiskalni racun nije zatvoren"),
         expect(kNoAnswer),
         notFor("the printer's link has no NAK"),
         // The printer waits for paper and goes on.
         expect("completed", QtWarningMsg, "Nema papira"),
         // Its journal comes as the printer's text, after the request has left the list.
         expect(kJournalNotRead)},
        {"FLink",
         [](const QString &) -> ConformanceRig * { return new FLinkConformanceRig; },
         paid({"T;0;20.00;"}),
         paid({"T;1;5.00;", "T;0;12.00;"}),
         // The refunded receipt's number opens the refund; its payments carry no amounts.
         paid({"T;0;"}),
         skipped(),
         expect("failed FLink ne preuzima komande"),
         notFor("a file exchange has no frames to refuse"),
         notFor("the outside program deals with the printer's paper"),
         expect(kJournalNotRead)},
    };
    return drivers;
}

// clang-format on

const ConformanceDriver *conformanceDriver(const QString &className)
{
    for (const ConformanceDriver &driver : conformanceDrivers()) {
        if (driver.className == className)
            return &driver;
    }
    return nullptr;
}

FPPayment conformancePayment(int type, double received, double change = 0)
{
    FPPayment payment;
    payment.type = type;
    payment.received = received;
    payment.change = change;
    return payment;
}

/// A sale of 2 × 8.50 by operator 1, paid as given.
FPReceipt *conformanceReceipt(QObject *parent, const QList<FPPayment> &payments)
{
    auto *r = new FPReceipt(parent);
    r->id = 77;
    r->user.id = 1;
    r->user.name = QStringLiteral("Operater 1");
    FPSale sale;
    sale.item = 7;
    sale.quantity = 2;
    sale.price = 8.5;
    sale.text = QStringLiteral("Kafa");
    r->sales << sale;
    r->payments = payments;
    return r;
}

/// Prints `r` and waits for its outcome, moving the driver's time on meanwhile.
bool conformancePrint(ConformanceRig &rig, FPReceipt *r, ReceiptOutcome &outcome, int timeoutMs = 60000)
{
    rig.printer()->printReceipt(r);
    return QTest::qWaitFor(
        [&] {
            rig.tick();
            return !outcome.events.isEmpty();
        },
        timeoutMs);
}

/// One driver of each family, for the cases the family's drivers share the code of.
void addFamilyRows()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("notFor");
    QTest::addColumn<QString>("outcome");
    const QString printed = QStringLiteral("completed");
    // Its protocol, as the driver knows it, has no cancel: the next receipt is refused.
    const QString refused = QStringLiteral("failed Na stampacu je ostao otvoren racun");
    const QList<QPair<QString, QString>> families = {
        { "Datecs", printed },  { "Tremol", printed },      { "QUORION", printed },
        { "HCPBest", printed }, { "EpsonTMT81F", refused }, { "FLink", printed },
    };
    for (const auto &family : families)
        QTest::newRow(qPrintable(family.first)) << family.first << QString() << family.second;
}

/// Prints the sale of 17.00 paid in cash and waits for its outcome, then for the driver to
/// have nothing left to do.
QString printSale(ConformanceRig &rig, int id, FPReceipt **printed = nullptr)
{
    FPReceipt *receipt = conformanceReceipt(rig.printer(), { conformancePayment(0, 17) });
    receipt->id = id;
    if (printed)
        *printed = receipt;
    ReceiptOutcome outcome(receipt);
    if (!conformancePrint(rig, receipt, outcome))
        return QStringLiteral("no outcome");
    const bool idle = QTest::qWaitFor(
        [&] {
            rig.tick();
            return rig.idle();
        },
        30000);
    return idle ? outcome.events.join('|') : QStringLiteral("not idle after ") + outcome.events.join('|');
}

/// The positions of the first cancel and the first sale among `commands`, -1 for none.
QPair<int, int> cancelAndSale(const ConformanceRig &rig, const QList<QByteArray> &commands)
{
    QPair<int, int> at(-1, -1);
    for (int i = commands.size() - 1; i >= 0; --i) {
        if (rig.isCancel(commands.at(i)))
            at.first = i;
        else if (rig.isSale(commands.at(i)))
            at.second = i;
    }
    return at;
}

void addConformanceRows(ConformanceExpectation ConformanceDriver::*kase)
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QList<QByteArray>>("payments");
    QTest::addColumn<QString>("notFor");
    QTest::addColumn<int>("loggedAs");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("nothingSent");
    for (const ConformanceDriver &driver : conformanceDrivers()) {
        const ConformanceExpectation &e = driver.*kase;
        QTest::newRow(qPrintable(driver.className))
            << driver.className << e.outcome << e.payments << e.notFor << int(e.loggedAs) << e.logged << e.nothingSent;
    }
}
} // namespace driverconformance

using namespace driverconformance;

class TestDriverConformance : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemClock::reset(); }

    void everyRegisteredDriverHasARow();
    void cashWithChange_data() { addConformanceRows(&ConformanceDriver::cashWithChange); }
    void cashWithChange() { payments({ conformancePayment(0, 20, 3) }); }
    void cashAndCard_data() { addConformanceRows(&ConformanceDriver::cashAndCard); }
    void cashAndCard() { payments({ conformancePayment(0, 10), conformancePayment(3, 5), conformancePayment(0, 2) }); }
    void refund_data() { addConformanceRows(&ConformanceDriver::refund); }
    void refund();
    void emptyReceipt_data() { addConformanceRows(&ConformanceDriver::emptyReceipt); }
    void emptyReceipt();
    void silentPrinter_data() { addConformanceRows(&ConformanceDriver::silentPrinter); }
    void silentPrinter();
    void nakStorm_data() { addConformanceRows(&ConformanceDriver::nakStorm); }
    void nakStorm() { lineFault(&ConformanceRig::nakStorm); }
    void paperOut_data() { addConformanceRows(&ConformanceDriver::paperOut); }
    void paperOut() { lineFault(&ConformanceRig::paperOut); }
    void journalReadAtStart_data() { addConformanceRows(&ConformanceDriver::journal); }
    void journalReadAtStart();
    void leftReceiptCancelled_data() { addFamilyRows(); }
    void leftReceiptCancelled();
    void nothingLeftOpen_data();
    void nothingLeftOpen();

private:
    /// The row's outcome, and its log line when it has one.
    static void verifyOutcome(const ConformanceRig &rig, const FPReceipt *receipt, const ReceiptOutcome &result);
    /// The row's driver on its simulator, ready; null (and the test skipped or failed) when
    /// there is none.
    std::unique_ptr<ConformanceRig> rig();
    void payments(const QList<FPPayment> &paid);
    void lineFault(void (ConformanceRig::*fault)(), bool neverAnswered = false);
};

// A driver registered without its row here would go untried: a new driver brings its row.
void TestDriverConformance::everyRegisteredDriverHasARow()
{
    Object::metaObjectMap.clear();
    Printer::registerObjects();
    QStringList registered;
    for (auto it = Object::metaObjectMap.constBegin(); it != Object::metaObjectMap.constEnd(); ++it) {
        if (it.value()->inherits(&FiscalPrinter::staticMetaObject))
            registered << it.key();
    }
    QStringList rows;
    for (const ConformanceDriver &driver : conformanceDrivers())
        rows << driver.className;
    registered.sort();
    rows.sort();
    QCOMPARE(rows, registered);
}

void TestDriverConformance::verifyOutcome(const ConformanceRig &rig, const FPReceipt *receipt,
                                          const ReceiptOutcome &result)
{
    QFETCH(QString, outcome);
    QFETCH(int, loggedAs);
    QFETCH(QString, logged);
    QCOMPARE(result.events.size(), 1);
    QVERIFY2(result.events.value(0).startsWith(outcome), qPrintable(result.events.value(0)));
    if (!logged.isEmpty())
        QVERIFY2(rig.log->contains(QtMsgType(loggedAs), logged), qPrintable(logged));
    if (outcome.startsWith(QLatin1String("failed"))) {
        QCOMPARE(receipt->fiscalId(), 0);
        QVERIFY(rig.log->contains(QtWarningMsg, "Racun nije odstampan " + QString::number(receipt->id)));
    }
}

std::unique_ptr<ConformanceRig> TestDriverConformance::rig()
{
    QFETCH(QString, className);
    QFETCH(QString, notFor);
    if (!notFor.isEmpty()) {
        QTest::qSkip(qPrintable("not for this driver: " + notFor), __FILE__, __LINE__);
        return nullptr;
    }
    const ConformanceDriver *driver = conformanceDriver(className);
    std::unique_ptr<ConformanceRig> made(driver->make(className));
    made->printer()->setPrintEmpty(false);
    if (!made->ready()) {
        QTest::qFail("the driver did not come up on its simulator", __FILE__, __LINE__);
        return nullptr;
    }
    made->stock();
    return made;
}

// The payments go out as the printer takes them: summed by type, highest type first, with
// the printer's own rule for the rest of the bill.
void TestDriverConformance::payments(const QList<FPPayment> &paid)
{
    QFETCH(QList<QByteArray>, payments);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    FPReceipt *receipt = conformanceReceipt(r->printer(), paid);
    ReceiptOutcome result(receipt);
    QVERIFY(conformancePrint(*r, receipt, result));
    verifyOutcome(*r, receipt, result);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(r->payments(), payments);
    QVERIFY(r->idle());
}

void TestDriverConformance::refund()
{
    QFETCH(QString, outcome);
    QFETCH(QList<QByteArray>, payments);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    const int before = r->executed();
    FPReceipt *receipt = conformanceReceipt(r->printer(), { conformancePayment(0, 17) });
    receipt->returnId = 17;
    ReceiptOutcome result(receipt);
    QVERIFY(conformancePrint(*r, receipt, result));
    verifyOutcome(*r, receipt, result);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(r->idle());
    QCOMPARE(r->payments(), payments);
    // A refused refund never reaches the printer.
    if (outcome.startsWith("failed"))
        QCOMPARE(r->executed(), before);
}

void TestDriverConformance::emptyReceipt()
{
    QFETCH(QList<QByteArray>, payments);
    QFETCH(bool, nothingSent);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    const int before = r->executed();
    auto *receipt = new FPReceipt(r->printer());
    receipt->id = 78;
    ReceiptOutcome result(receipt);
    QVERIFY(conformancePrint(*r, receipt, result));
    verifyOutcome(*r, receipt, result);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(r->idle());
    QCOMPARE(r->payments(), payments);
    QCOMPARE(r->executed() == before, nothingSent);
}

// A printer that fails on the line fails the receipt with the driver's error, and the driver
// is left with nothing queued.
void TestDriverConformance::lineFault(void (ConformanceRig::*fault)(), bool neverAnswered)
{
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    ((*r).*fault)();
    FPReceipt *receipt = conformanceReceipt(r->printer(), { conformancePayment(0, 17) });
    ReceiptOutcome result(receipt);
    QVERIFY(conformancePrint(*r, receipt, result));
    verifyOutcome(*r, receipt, result);
    if (QTest::currentTestFailed())
        return;
    if (neverAnswered)
        QVERIFY(!receipt->isAnswered());
    QVERIFY(QTest::qWaitFor(
        [&] {
            r->tick();
            return r->idle();
        },
        30000));
}

// A printer that never answers: the receipt fails, and is known not to have been printed.
void TestDriverConformance::silentPrinter()
{
    lineFault(&ConformanceRig::silence, true);
}

// At start the program reads the printer's journal for receipts it printed while the program
// was down: the lines come back, or the read says at once that there is no journal. The
// answer comes late, so a read that stops waiting once its request has been sent, not
// answered, comes back without the lines.
void TestDriverConformance::journalReadAtStart()
{
    QFETCH(QString, outcome);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    r->setJournal("Racun 12");
    r->answerSlowly(300);
    const QDateTime now = SystemClock::now();
    QStringList lines;
    QElapsedTimer took;
    took.start();
    const bool read = r->printer()->readJournal(now.addDays(-1), now, &lines, 10000);
    if (outcome == kJournalRead) {
        QVERIFY2(read, qPrintable(r->printer()->lastError()));
        QVERIFY2(lines.join('\n').contains("Racun 12"), qPrintable(lines.join('|')));
    } else {
        QVERIFY(!read);
        QCOMPARE(r->printer()->lastError(), outcome);
        QVERIFY(took.elapsed() < 5000);
    }
    QVERIFY(r->idle());
}

// A receipt the printer opened and never closed (its payment refused, or the line silent
// after its sale) is cancelled before the next sale's receipt, which then prints on its own;
// a driver that cannot cancel it refuses the next receipt before any of its lines goes out.
void TestDriverConformance::leftReceiptCancelled()
{
    QFETCH(QString, outcome);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    r->failAfterOpening();
    const QString left = printSale(*r, 77);
    QVERIFY2(left.startsWith(QLatin1String("failed")), qPrintable(left));
    QVERIFY2(r->receiptOpen(), "the printer should hold the failed receipt open");
    r->restore();
    const int before = r->carriedOut().size();
    FPReceipt *next = nullptr;
    const QString nextOutcome = printSale(*r, 78, &next);
    QVERIFY2(nextOutcome.startsWith(outcome), qPrintable(nextOutcome));
    const QList<QByteArray> sent = r->carriedOut().mid(before);
    const QPair<int, int> at = cancelAndSale(*r, sent);
    if (outcome.startsWith(QLatin1String("failed"))) {
        QCOMPARE(at.second, -1);
        QVERIFY(r->receiptOpen());
        return;
    }
    QVERIFY(next->fiscalId() != 0);
    QVERIFY(!r->receiptOpen());
    QVERIFY2(at.first >= 0 && at.first < at.second,
             qPrintable("the left receipt was not cancelled first: " + sent.join('|').toHex(' ')));
}

void TestDriverConformance::nothingLeftOpen_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("notFor");
    QTest::addColumn<bool>("refused");
    for (const bool refused : { false, true }) {
        const char *before = refused ? "after a refused opening" : "after a printed receipt";
        for (const char *family : { "Datecs", "Tremol", "QUORION", "HCPBest", "EpsonTMT81F", "FLink" })
            QTest::newRow(qPrintable(QString::fromLatin1(family) + " " + before))
                << QString::fromLatin1(family) << QString() << refused;
    }
}

// With nothing open on the printer the next receipt prints: after a printed receipt no cancel
// goes out; after a receipt refused at its opening, which the driver cannot tell from one left
// open, a cancel the printer refuses for want of an open receipt does not fail it.
void TestDriverConformance::nothingLeftOpen()
{
    QFETCH(bool, refused);
    std::unique_ptr<ConformanceRig> r = rig();
    if (!r)
        return;
    if (refused)
        r->refuseOpening();
    const QString first = printSale(*r, 77);
    QVERIFY2(first.startsWith(QLatin1String(refused ? "failed" : "completed")), qPrintable(first));
    r->restore();
    QVERIFY(!r->receiptOpen());
    const int before = r->carriedOut().size();
    FPReceipt *next = nullptr;
    const QString outcome = printSale(*r, 78, &next);
    QVERIFY2(outcome.startsWith(QLatin1String("completed")), qPrintable(outcome));
    QVERIFY(next->fiscalId() != 0);
    QVERIFY(!r->receiptOpen());
    if (!refused)
        QCOMPARE(cancelAndSale(*r, r->carriedOut().mid(before)).first, -1);
}

QTEST_MAIN(TestDriverConformance)
#include "tst_driverconformance.moc"
