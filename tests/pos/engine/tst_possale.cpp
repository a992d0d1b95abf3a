// Completing sales and the fiscal day through the engine: a whole day on the fake fiscal
// printer (deposit, a sale with stock, cash and card, its ticket and report, withdrawal,
// Z report), the refusals, a printer that goes silent, scripted fiscalisers, a save that
// fails, the cash documents, the report rules and the look-ups by id; receipts printed
// before a stop given back from a Datecs printer's journal at the next start.
#include "datecsreceipts.h"
#include "db/fiscal.h"
#include "enginedatabase.h"
#include "gui/modaldialog.h"
#include "pos/backoffice/fiscalclosureform.h"
#include "pos/sync/pushbatch.h"
#include "printedpdf.h"
#include "sim/fakedocumentprinter.h"
#include "sim/fakefiscalizer.h"
#include "sim/fakefiscalprinterrig.h"
#include "tempworkdir.h"
#include "trade/payments/documentpaymentmodel.h"

#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
void knowItems(FakeFiscalPrinterDevice &device)
{
    device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
    device.items.insert(18, { QStringLiteral("Voda"), 1, 3 });
}

std::unique_ptr<Document> sale(int typeId = 1, int customerId = 0)
{
    return EngineDatabase::openSale(typeId, customerId);
}

QVariantList row(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

/// What the program writes before a receipt goes out: the serial of the printer it goes
/// to, in the document's fiscal row (made here for a receipt printed by hand).
bool asSentTo(int documentId, const QString &serial)
{
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO fiscal (id, document_id, device) VALUES (%1, %1, '%2')")
                                      .arg(documentId)
                                      .arg(serial));
}

/// The sale stored closed in the open fiscal day at `issued`, its receipt's number not
/// stored: as a stop between the printer's close answer and the save leaves it.
bool closedUnnumbered(int documentId, const QDateTime &issued)
{
    return BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1, "
                                                 "fiscal_id = 0, issue_date = %1 WHERE id = %2")
                                      .arg(EngineDatabase::written(issued))
                                      .arg(documentId));
}

/// The document's fiscal number, 0 when it has none.
int fiscalIdOf(int documentId)
{
    return EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(documentId))
        .toInt();
}

/// Answers every dialog: message boxes are recorded and accepted, print previews print
/// to `pdf` when one is given, else they are closed.
struct Dialogs
{
    explicit Dialogs(const QString &pdf = QString())
    {
        Baza::setDialogRunner([this, pdf](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->windowTitle() + '|' + box->text() + '|' + box->informativeText();
                return int(QDialog::Accepted);
            }
            const int printed = PrintedPdf::answerPreview(dialog, pdf);
            if (printed >= 0) {
                ++previews;
                return printed;
            }
            return int(QDialog::Rejected);
        });
    }
    ~Dialogs() { Baza::setDialogRunner(nullptr); }
    QStringList boxes;
    int previews = 0;
};
} // namespace

class TestPosSale : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }
    void init()
    {
        // Each test names its own fiscaliser; a printer of an earlier test is gone.
        Fiscalizer::one = nullptr;
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        Fiscalizer::one = nullptr;
        m_log.reset();
        Object::objectMap.remove(QStringLiteral("/tickets"));
        SystemClock::setFixed(EngineDatabase::now());
    }
    void cleanupTestCase()
    {
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void fiscalDayOnTheFakePrinter_data() { TestDatabase::addDriverRows(); }
    void fiscalDayOnTheFakePrinter()
    {
        ENGINE_DATABASE();
        TempWorkDir dir;
        const QString pdf = dir.filePath(QStringLiteral("racun.pdf"));
        Dialogs dialogs(pdf);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        knowItems(rig.device);
        rig.device.receiptNumber = 41;
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        EngineDatabase::configure(core);
        core.setPrinter(QStringLiteral("/tickets"));
        QCOMPARE(core.documentPrinter(), static_cast<DocumentPrinter *>(&tickets));

        // The day opens with the deposit, booked on the device and as a document.
        core.startFiscalPeriod(100);
        const QVariantList deposit = row(QStringLiteral(
            "SELECT id, status, number, user_id, fiscal_id, company_id, supplier_id FROM document WHERE type_id = 9"));
        QCOMPARE(deposit.mid(1), QVariantList({ "ok", 1, 1, deposit.value(0), EngineDatabase::kCompanyId, EngineDatabase::kStoreId }));
        const QVariantList depositFiscal = row(
            QStringLiteral("SELECT amount, issue_date FROM fiscal WHERE id = %1").arg(deposit.value(0).toInt()));
        QCOMPARE(depositFiscal.value(0).toDouble(), 100.0);
        QVERIFY(depositFiscal.value(1).isValid());
        QCOMPARE(rig.device.cash, 100.0);
        QCOMPARE(tickets.printed.size(), 1);
        const int period = FiscalClosureModel::instance()->currentId();
        QVERIFY(period > 0);

        // A sale with stock lines, cash and card; its type prints its report for a customer.
        auto document = sale(1, 6);
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(document->fiscalId(), 42);
        const QVariantList closed = row(QStringLiteral("SELECT status, number, company_id, supplier_id, fiscal_id, "
                                                       "fiscal_closure_id, due_date, code FROM document WHERE id = %1")
                                            .arg(document->id()));
        QCOMPARE(closed.mid(0, 6), QVariantList({ "ok", 1, EngineDatabase::kCompanyId, EngineDatabase::kStoreId, 42, period }));
        QVERIFY(closed.value(6).isValid());
        QVERIFY(!closed.value(7).toString().isEmpty());
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::quantity(2), 19.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = %1").arg(period))
                     .toDouble(),
                 6.0);
        QCOMPARE(tickets.printed.size(), 2);
        QCOMPARE(tickets.printed.last().fiscalId, 42);
        QVERIFY(tickets.printed.last().force);
        QCOMPARE(dialogs.previews, 1);
        QVERIFY(QFile::exists(pdf));
        if (PrintedPdf::textToolPresent()) {
            const QString printed = PrintedPdf::text(pdf);
            QVERIFY2(printed.contains(QLatin1String("Kafa")) && printed.contains(QLatin1String("Voda")),
                     qPrintable(printed));
        }

        // The day ends with the withdrawal, without user, and the Z report closes it.
        core.stopFiscalPeriod(50);
        const QVariantList withdrawal
            = row(QStringLiteral("SELECT status, user_id, number FROM document WHERE type_id = 10"));
        QCOMPARE(withdrawal, QVariantList({ "ok", QVariant(), 1 }));
        QCOMPARE(rig.device.journal.last(), QStringLiteral("POLOG -50"));
        QCOMPARE(tickets.printed.size(), 3);
        QVERIFY(dialogs.boxes.isEmpty());
        QMetaObject::invokeMethod(rig.printer, "zReport");
        QTRY_VERIFY_WITH_TIMEOUT(
            EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = %1").arg(period))
                .isValid(),
            10000);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("periods");
        QTest::addColumn<bool>("requireStock");
        QTest::addColumn<QString>("logged");
        const QString today = QStringLiteral("(1, '2026-12-17 08:00:00', NULL)");
        QTest::newRow("missing stock") << today << true << "Nisu izabrane ispravne zalihe za ovu prodaju...";
        QTest::newRow("no period") << QString() << false << QString::fromUtf8("Nije započet fiskalni period");
        QTest::newRow("closed period") << QStringLiteral("(1, '2026-12-17 08:00:00', '2026-12-17 09:00:00')") << false
                                       << QString::fromUtf8("Fiskalni period je zaključen, potrebno je započeti novi");
        QTest::newRow("yesterday's open period") << QStringLiteral("(1, '2026-12-16 08:00:00', NULL)") << false
                                                 << QString::fromUtf8("Nije započet fiskalni period");
    }
    // Nothing is written: the sale stays open, unnumbered, and stock and the day unchanged.
    void refusals()
    {
        QFETCH(QString, periods);
        QFETCH(bool, requireStock);
        QFETCH(QString, logged);
        ENGINE_SQLITE();
        if (!periods.isEmpty())
            QVERIFY(BazaTestDatabase::exec(
                QStringLiteral("INSERT INTO fiscal_closure (id, started_at, closed_at) VALUES ") + periods));
        FiscalClosureModel::instance()->load();
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        core.setRequireStock(requireStock);
        auto document = sale();
        QVERIFY(document);
        if (requireStock)
            document->documentItemModel->at(0)->insert(QStringLiteral("quantity"), 20);
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY2(m_log->contains(QtCriticalMsg, logged), qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
        QCOMPARE(document->status(), QStringLiteral("open"));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "open", QVariant() }));
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        if (periods.contains(QLatin1String("2026-12-16")))
            QVERIFY(EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = 1")).isValid());
    }

    // The clock is set back across midnight after the day was opened: the sale is refused
    // until the clock reaches the day's start again, and the day is not closed meanwhile.
    void clockSetBackRefusesUntilTheDayBegins()
    {
        ENGINE_SQLITE();
        const QDateTime midnight(QDate(2026, 12, 18), QTime(0, 0));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO fiscal_closure (id, started_at, total) VALUES (1, %1, 0)")
                                           .arg(EngineDatabase::written(midnight))));
        FiscalClosureModel::instance()->load();
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        EngineDatabase::configure(core);
        auto document = sale();
        QVERIFY(document);
        SystemClock::setFixed(midnight.addSecs(-29));
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY2(m_log->contains(QtCriticalMsg,
                                 QString::fromUtf8("Sat je vraćen unazad: prodaja je moguća od 18.12.2026 00:00:00")),
                 qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
        QVERIFY(!EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = 1")).isValid());
        QCOMPARE(document->status(), QStringLiteral("open"));
        QVERIFY(fiscalizer.fiscalized.isEmpty());

        SystemClock::setFixed(midnight.addSecs(40));
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(row(QStringLiteral("SELECT status, fiscal_closure_id FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 1 }));
        QVERIFY(!EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = 1")).isValid());
    }

    // The clock put a day ahead, then right again: the first look at the period, a day on,
    // closed it at a moment that has not come. Back at today's time that close is undone,
    // once: the sale goes into the period, and a deposit opens no other.
    void clockAheadThenBackReopensTheDay()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        EngineDatabase::configure(core);
        auto document = sale();
        QVERIFY(document);
        const QDateTime ahead = EngineDatabase::now().addDays(1);
        SystemClock::setFixed(ahead);
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = 1")).isValid());

        SystemClock::setFixed(EngineDatabase::now().addSecs(300));
        m_log->clear();
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(
            row(QStringLiteral("SELECT status, fiscal_closure_id FROM document WHERE id = %1").arg(document->id())),
            QVariantList({ "ok", 1 }));
        QVERIFY(EngineDatabase::value(QStringLiteral("SELECT closed_at FROM fiscal_closure WHERE id = 1")).isNull());
        const QString moved = QString::fromUtf8("Sat je bio pomjeren unaprijed: fiskalni period 1 zatvoren u %1, "
                                                "a sada je %2")
                                  .arg(ahead.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                       SystemClock::now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        QVERIFY2(m_log->count(QtCriticalMsg, moved) == 1, qPrintable(m_log->texts(QtCriticalMsg).join('\n')));

        core.startFiscalPeriod(50);
        QCOMPARE(row(QStringLiteral("SELECT COUNT(*), MAX(deposit) FROM fiscal_closure")), QVariantList({ 1, 50 }));
        auto next = sale();
        QVERIFY(next);
        QVERIFY(core.completeDocument(next.get()));
        QCOMPARE(m_log->count(QtCriticalMsg, QString::fromUtf8("Sat je bio pomjeren unaprijed")), 1);
    }

    void closedDocumentIsLeftAlone()
    {
        ENGINE_SQLITE();
        PosCore core;
        core.setCompanyId(5);
        auto document = sale();
        QVERIFY(document);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok' WHERE id = %1").arg(document->id())));
        document->dbSelect(document->id());
        QVERIFY(core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Dokument je vec zakljucen")));
        QCOMPARE(document->companyId(), 5);
        QCOMPARE(row(QStringLiteral("SELECT company_id, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ QVariant(), QVariant() }));
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        core.setCompanyId(1);
    }

    // The receipt fails: the cashier is told which document and why, the sale stays closed
    // without fiscal id, and it is fiscalised later by its id once the device answers.
    void silentPrinterThenLater()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        Dialogs dialogs;
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        rig.device.receiptNumber = 70;
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        QSignalSpy failed(&core, &PosCore::fiscalReceiptFailed);
        rig.printer->setReceiptTimeout(300);
        // The sale waits for the receipt as long as the receipt's and the confirmation's
        // time-outs allow (20 s by default for the confirmation, which the sale does not ask
        // for here) before it gives the receipt up.
        rig.printer->setConfirmTimeout(1000);
        rig.device.beSilentFor(1000);
        auto document = sale();
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(dialogs.boxes.size(), 1);
        const QString error = rig.printer->lastError();
        QVERIFY(!error.isEmpty());
        QVERIFY2(dialogs.boxes.first().startsWith(QString::fromUtf8("Štampa fiskalnog računa|Greška prilikom fiskalizacije "
                                                                    "dokumenta id: %1|\n\n%2\n\nDokument je zaključen")
                                                      .arg(document->id())
                                                      .arg(error)),
                 qPrintable(dialogs.boxes.first()));
        // Said once, by the printer's verdict, with what to do next.
        QCOMPARE(m_log->count(QtCriticalMsg, QStringLiteral("nije odštampan (")), 1);
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("NIJE FISKALIZOVAN ")));
        QVERIFY(tickets.printed.isEmpty());
        QCOMPARE(row(QStringLiteral("SELECT status, fiscal_id FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", QVariant() }));

        // The device answers again; what the printer still resends runs out as time passes.
        rig.device.beSilentFor(0);
        QVERIFY(QTest::qWaitFor([&rig] {
            if (rig.isIdle())
                return true;
            SystemClock::advance(1100);
            QTest::qWait(20);
            return false;
        }, 30000));
        rig.printer->setReceiptTimeout(60000);
        core.fiscalizeDocumentId(document->id());
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document->id())),
                 QVariant(71));
    }

    // A receipt the program never got the printer's answer to (it was stopped between the
    // save and the close answer) is named to the cashier when the engine starts; numbered
    // ones, open sales, other days and a fiscaliser that is no printer are not.
    void unnumberedReceiptsAreNamedAtStart()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        QList<int> ids;
        for (int i = 0; i < 5; ++i) {
            auto document = sale();
            QVERIFY(document);
            ids << document->id();
        }
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1 WHERE id IN "
                                                      "(%1, %2, %3, %4)")
                                           .arg(ids.at(0))
                                           .arg(ids.at(1))
                                           .arg(ids.at(2))
                                           .arg(ids.at(3))));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET fiscal_id = 12 WHERE id = %1").arg(ids.at(1))));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET fiscal_id = 0 WHERE id = %1").arg(ids.at(2))));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET fiscal_closure_id = 7 WHERE id = %1").arg(ids.at(3))));

        {
            Fiscalizer::one = nullptr;
            Dialogs dialogs;
            PosCore core;
            QTest::qWait(50);
            QVERIFY(dialogs.boxes.isEmpty());
        }
        Fiscalizer::one = rig.printer;
        Dialogs dialogs;
        PosCore core;
        QCOMPARE(core.unnumberedReceipts(), QList<int>({ ids.at(0), ids.at(2) }));
        QTRY_COMPARE(dialogs.boxes.size(), 1);
        const QString text = QStringLiteral("Zaključeni dokumenti bez fiskalnog broja: %1, %2").arg(ids.at(0)).arg(ids.at(2));
        QVERIFY2(dialogs.boxes.first().startsWith(QString::fromUtf8("Štampa fiskalnog računa|") + text + '|'),
                 qPrintable(dialogs.boxes.first()));
        QVERIFY(m_log->contains(QtCriticalMsg, text));
    }

    void fiscalisers_data()
    {
        QTest::addColumn<int>("mode"); // -1: none configured
        QTest::addColumn<bool>("ticket");
        QTest::addColumn<QString>("error");
        QTest::newRow("numbers") << int(FakeFiscalizer::Number) << true << "";
        QTest::newRow("printed, number unknown") << int(FakeFiscalizer::NumberUnknown) << true << "";
        QTest::newRow("only signs") << int(FakeFiscalizer::SignOnly) << true << "";
        QTest::newRow("fails") << int(FakeFiscalizer::Fail) << false << "Fiskalizacija odbijena";
        QTest::newRow("none") << -1 << false << "Fiskalizator nije podesen";
    }
    void fiscalisers()
    {
        QFETCH(int, mode);
        QFETCH(bool, ticket);
        QFETCH(QString, error);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        Dialogs dialogs;
        FakeFiscalizer fiscalizer;
        fiscalizer.mode = FakeFiscalizer::Mode(qMax(mode, 0));
        fiscalizer.nextFiscalId = 501;
        // An error of an earlier operation does not count against this sale.
        fiscalizer.setLastError(QStringLiteral("stara greska"));
        Fiscalizer::one = mode < 0 ? nullptr : &fiscalizer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        QSignalSpy failed(&core, &PosCore::fiscalReceiptFailed);
        auto document = sale();
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(tickets.printed.size(), ticket ? 1 : 0);
        QCOMPARE(failed.count(), ticket ? 0 : 1);
        // Printed with its number unknown: the cashier is told not to print it again.
        const bool unknown = mode == int(FakeFiscalizer::NumberUnknown);
        QCOMPARE(dialogs.boxes.size(), ticket && !unknown ? 0 : 1);
        if (unknown) {
            QVERIFY2(dialogs.boxes.first().contains(QString::number(document->id()))
                         && dialogs.boxes.first().contains(QString::fromUtf8("NE ŠTAMPATI PONOVO")),
                     qPrintable(dialogs.boxes.first()));
        }
        if (!ticket) {
            QVERIFY(dialogs.boxes.first().contains(QStringLiteral("\n\n") + error + QStringLiteral("\n\n")));
            QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("NIJE FISKALIZOVAN ")));
        }
        const QVariantList stored = row(QStringLiteral("SELECT d.status, d.fiscal_id, f.signature FROM document d LEFT "
                                                       "JOIN fiscal f ON f.id = d.id WHERE d.id = %1")
                                            .arg(document->id()));
        QCOMPARE(stored.value(0), QVariant("ok"));
        QCOMPARE(stored.value(1).toInt(), mode == int(FakeFiscalizer::Number) ? 501 : unknown ? -2 : 0);
        QCOMPARE(stored.value(2).toString().isEmpty(), mode != int(FakeFiscalizer::SignOnly));
    }

    // The save fails: the sale is open again in memory and a retry closes and numbers it.
    void failedSaveLeavesTheSaleOpen()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        auto document = sale();
        QVERIFY(document);
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE sequence RENAME TO sequence_away")));
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Greska cuvanja dokumenta ")));
        QCOMPARE(document->status(), QStringLiteral("open"));
        QCOMPARE(document->number(), 0);
        QVERIFY(document->code().isEmpty());
        QVERIFY(!document->dueDate().isValid());
        QCOMPARE(document->value(QStringLiteral("fiscal_closure_id")).toInt(), 0);
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        // Saved open again, the sale is not numbered by that save.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("ALTER TABLE sequence_away RENAME TO sequence")));
        QVERIFY(document->dbSave());
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "open", QVariant() }));
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 1 }));
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
    }

    // The stock and the day's cash move in the sale's own save: a save that fails at its
    // commit, after the stock was moved, leaves the sale open and moves nothing. (A deferred
    // foreign key broken by a stock change fails only the commit of a transaction holding it.)
    void stockMovesWithTheSaveOrNotAtAll()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        QVERIFY(BazaTestDatabase::exec("PRAGMA foreign_keys = ON"));
        // The schema's own keys let a sale through.
        auto first = sale();
        QVERIFY(first);
        QVERIFY(core.completeDocument(first.get()));
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        auto document = sale();
        QVERIFY(document);
        QVERIFY(BazaTestDatabase::exec("CREATE TABLE stock_probe_parent (id INTEGER PRIMARY KEY)"));
        QVERIFY(BazaTestDatabase::exec("CREATE TABLE stock_probe (entry_id INT REFERENCES stock_probe_parent (id) "
                                       "DEFERRABLE INITIALLY DEFERRED)"));
        QVERIFY(BazaTestDatabase::exec("CREATE TRIGGER stock_probe_on_update AFTER UPDATE ON item_stock "
                                       "BEGIN INSERT INTO stock_probe (entry_id) VALUES (NEW.id); END"));
        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Greska cuvanja dokumenta ")));
        QCOMPARE(document->status(), QStringLiteral("open"));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "open", QVariant() }));
        QCOMPARE(EngineDatabase::quantity(1), 8.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(FiscalClosureModel::instance()->current()->total(), 6.0);
        QCOMPARE(fiscalizer.fiscalized.size(), 1);

        QVERIFY(BazaTestDatabase::exec("DROP TRIGGER stock_probe_on_update"));
        QVERIFY(BazaTestDatabase::exec("PRAGMA foreign_keys = OFF"));
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 2 }));
        QCOMPARE(EngineDatabase::quantity(1), 6.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 12.0);
    }

    // A write the database refuses inside the close (a trigger stands for a full disk, a
    // lock or a constraint) fails the whole close: nothing is stored, numbered or printed.
    // A line the stock rules skip (a service) is no failure.
    void refusedWriteFailsTheSale_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("withoutEntry");
        const QString refuse = QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'odbijeno'); END");
        QTest::newRow("stock update") << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON item_stock") + refuse
                                      << false;
        QTest::newRow("new stock entry") << QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON item_stock") + refuse
                                         << true;
        QTest::newRow("period") << QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON fiscal_closure") + refuse
                                << false;
    }
    void refusedWriteFailsTheSale()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, withoutEntry);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        EngineDatabase::configure(core);
        auto document = sale();
        QVERIFY(document);
        document->documentItemModel->add(EngineDatabase::line(3, 1));
        if (withoutEntry)
            document->documentItemModel->at(0)->insert(QStringLiteral("item_stock_id"), QVariant());
        QVERIFY(document->dbSave());
        const int entries = ItemStockModel::instance()->rowCount();
        QVERIFY(BazaTestDatabase::exec(trigger));

        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Greska cuvanja dokumenta ")));
        QCOMPARE(document->status(), QStringLiteral("open"));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "open", QVariant() }));
        QCOMPARE(EngineDatabase::quantity(1), 10.0);
        QCOMPARE(EngineDatabase::quantity(2), 20.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM item_stock")).toInt(), 2);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 0.0);
        QCOMPARE(FiscalClosureModel::instance()->current()->total(), 0.0);
        QCOMPARE(ItemStockModel::instance()->rowCount(), entries);
        QVERIFY(fiscalizer.fiscalized.isEmpty());

        // Once the database takes the writes again, the retry closes the sale once.
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TRIGGER refuse")));
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(row(QStringLiteral("SELECT status, number FROM document WHERE id = %1").arg(document->id())),
                 QVariantList({ "ok", 1 }));
        QCOMPARE(EngineDatabase::quantity(2), 19.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(), 6.0);
        QCOMPARE(fiscalizer.fiscalized.size(), 1);
    }

    // A full disk refuses the close: the cashier reads why under the search field, not the
    // database's own text.
    void aFullDiskIsSaidToTheCashier()
    {
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        EngineDatabase::configure(core);
        QSignalSpy notices(&core, &PosCore::cashierNotice);
        auto document = sale();
        QVERIFY(document);
        document->documentItemModel->add(EngineDatabase::line(3, 1));
        QVERIFY(document->dbSave());
        // More lines than the file's free pages hold.
        for (int i = 0; i < 400; ++i)
            document->documentItemModel->add(EngineDatabase::line(3, 1));
        const int pages = EngineDatabase::value(QStringLiteral("PRAGMA page_count")).toInt();
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));

        QVERIFY(!core.completeDocument(document.get()));
        QVERIFY(!notices.isEmpty());
        QVERIFY2(notices.last().at(0).toString().startsWith(QStringLiteral("Disk je pun: ")),
                 qPrintable(notices.last().at(0).toString()));
        QCOMPARE(document->status(), QStringLiteral("open"));
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("PRAGMA max_page_count = 1073741823")));
        QVERIFY(core.completeDocument(document.get()));
    }

    void cashDocuments_data()
    {
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<bool>("fails");
        QTest::newRow("deposit of 0") << true << false;
        QTest::newRow("deposit refused") << true << true;
        QTest::newRow("withdrawal") << false << false;
        QTest::newRow("withdrawal refused") << false << true;
    }
    // The amount lives in the fiscal record; a stale error does not count, a refusal
    // leaves the document saved without fiscal id and without ticket.
    void cashDocuments()
    {
        QFETCH(bool, deposit);
        QFETCH(bool, fails);
        ENGINE_SQLITE();
        FakeFiscalizer fiscalizer;
        fiscalizer.setLastError(QStringLiteral("stara greska"));
        if (fails)
            fiscalizer.mode = FakeFiscalizer::Fail;
        Fiscalizer::one = &fiscalizer;
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        const double amount = deposit ? 0 : 35.5;
        if (deposit)
            core.startFiscalPeriod(amount);
        else
            core.stopFiscalPeriod(amount);
        const int type = deposit ? 9 : 10;
        const QVariantList stored = row(QStringLiteral("SELECT d.status, d.user_id, d.fiscal_id, f.amount FROM document d "
                                                       "JOIN fiscal f ON f.id = d.id WHERE d.type_id = %1")
                                            .arg(type));
        QCOMPARE(stored.value(0), QVariant("ok"));
        QCOMPARE(stored.value(1).toInt(), deposit ? 1 : 0);
        QCOMPARE(stored.value(2).toInt(), fails ? 0 : 1);
        QCOMPARE(stored.value(3).toDouble(), amount);
        QCOMPARE(tickets.printed.size(), fails ? 0 : 1);
        if (fails)
            QVERIFY(m_log->contains(QtCriticalMsg, deposit ? QStringLiteral("Greska fiskalizacije depozita")
                                                           : QStringLiteral("Greska fiskalizacije kraja dana")));
        if (deposit)
            QCOMPARE(FiscalClosureModel::instance()->at(0)->deposit(), amount);
    }

    void reportRules_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<int>("customerId");
        QTest::addColumn<int>("previews");
        QTest::newRow("report 1 without customer") << 1 << 0 << 0;
        QTest::newRow("report 1 with customer") << 1 << 6 << 1;
        QTest::newRow("report 2 always") << 2 << 0 << 1;
        QTest::newRow("report 0, not fiscal") << 4 << 6 << 0;
    }
    void reportRules()
    {
        QFETCH(int, typeId);
        QFETCH(int, customerId);
        QFETCH(int, previews);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        TempWorkDir dir;
        Dialogs dialogs;
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        auto document = sale(typeId, customerId);
        QVERIFY(document);
        QVERIFY(core.completeDocument(document.get()));
        QCOMPARE(dialogs.previews, previews);
        const bool fiscal = typeId != 4;
        QCOMPARE(fiscalizer.fiscalized.size(), fiscal ? 1 : 0);
        QCOMPARE(document->value(QStringLiteral("fiscal_closure_id")).toInt(), fiscal ? 1 : 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT total FROM fiscal_closure WHERE id = 1")).toDouble(),
                 fiscal ? 6.0 : 0.0);
    }

    // The engine's own receipt: its queued state is `busy`, its outcome reaches the
    // handlers; the type's report of a document goes through `doPrintDocumentId`.
    void engineReceiptAndReportSignal()
    {
        ENGINE_SQLITE();
        Dialogs dialogs;
        FakeFiscalizer fiscalizer;
        fiscalizer.setLastError(QStringLiteral("papir"));
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        QSignalSpy completed(&core, &PosCore::fiscalReceiptCompleted);
        QSignalSpy failed(&core, &PosCore::fiscalReceiptFailed);
        FPReceipt *receipt = core.receipt();
        receipt->setQueued(true);
        QVERIFY(core.busy());
        receipt->setQueued(false);
        QVERIFY(!core.busy());
        receipt->id = 5;
        receipt->fiscal = false;
        receipt->notifyCompleted();
        QCOMPARE(completed.count(), 0);
        QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Nefiskalni racun 5 uspjesno zavrsen, dobijen fiskalni id 0 ")));
        receipt->fiscal = true;
        receipt->notifyCompleted();
        QCOMPARE(completed.count(), 1);
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("//TODO Dokument nije pronadjen ni u otvorenim")));
        receipt->notifyFailed();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(dialogs.boxes.size(), 1);
        QVERIFY(dialogs.boxes.first().endsWith(QStringLiteral("Pretraga dokumenata 5")));
        QVERIFY(dialogs.boxes.first().contains(QStringLiteral("|\n\npapir\n\n")));

        TempWorkDir dir;
        auto document = sale(2);
        QVERIFY(document);
        QSignalSpy print(&core, &PosCore::doPrintDocumentId);
        core.autoPrintDocument(document.get());
        QCOMPARE(print.count(), 1);
        QCOMPARE(print.first(), QVariantList({ document->id(), true, false }));
        QCOMPARE(dialogs.previews, 1);
    }

    void unknownIdsOnlyLog()
    {
        ENGINE_SQLITE();
        FakeFiscalizer fiscalizer;
        Fiscalizer::one = &fiscalizer;
        PosCore core;
        core.printDocumentId(4711);
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nema podrazumijevani izvjestaj")));
        core.fiscalizeDocumentId(4711);
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nije pronadjen dokument za fiskalizovanje")));
        QVERIFY(fiscalizer.fiscalized.isEmpty());
        QVERIFY(!core.completeDocument(nullptr));
        // A sale of a type the installation does not know is not closed.
        auto unknown = sale();
        QVERIFY(unknown);
        unknown->insert(QStringLiteral("type_id"), 4711);
        QVERIFY(!core.completeDocument(unknown.get()));
        QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Nepoznata vrsta dokumenta, dokument nije zakljucen")));
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT status FROM document WHERE id = %1").arg(unknown->id())),
                 QVariant("open"));
        core.printTicket(nullptr);
        core.updateStock(nullptr);
        QVERIFY(!core.stockAvailable(nullptr));
    }

    // A fiscal printer reads every line's item back; any other fiscaliser only logs.
    void verifyItems()
    {
        ENGINE_SQLITE();
        auto document = sale();
        QVERIFY(document);
        {
            FakeFiscalizer fiscalizer;
            Fiscalizer::one = &fiscalizer;
            PosCore core;
            core.verifyItems(document.get());
            QVERIFY(m_log->contains(QtDebugMsg, QStringLiteral("Fiskalni stampac nije postavljen, artikli nisu "
                                                               "verifikovani na fiskalnom")));
        }
        FakeFiscalPrinterRig rig;
        knowItems(rig.device);
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        PosCore core;
        const int before = rig.device.codes().count('G');
        core.verifyItems(document.get());
        QTRY_COMPARE_WITH_TIMEOUT(rig.device.codes().count('G') - before, 2, 10000);
    }

    // A receipt the printer never answered fails as unprinted, and the cashier is told the
    // printer is silent. Sent again later, the printer's journal is read first: a receipt the
    // printer did print meanwhile (here printed by hand, its number not stored, as when its
    // answers were lost) gives the sale its number and is not printed again; one it never
    // printed is printed now.
    void silentPrinterIsAskedItsJournalBeforeItPrintsAgain_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::newRow("printed, its answers lost") << true;
        QTest::newRow("never printed") << false;
    }
    void silentPrinterIsAskedItsJournalBeforeItPrintsAgain()
    {
        QFETCH(bool, printed);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        rig.fp->setMaxResends(2);
        Fiscalizer::one = rig.fp.get();
        Dialogs dialogs;
        PosCore core;
        QTest::qWait(50);
        rig.printer.setSilent(true);
        auto document = sale();
        QVERIFY(document);
        withMovingClock([&] { QVERIFY(core.completeDocument(document.get())); });
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1")
                                           .arg(document->id()))
                     .toInt(),
                 0);
        QCOMPARE(dialogs.boxes.size(), 1);
        QVERIFY2(dialogs.boxes.first().contains(QString::fromUtf8("Račun nije odštampan: štampač ne odgovara")),
                 qPrintable(dialogs.boxes.first()));
        QVERIFY(rig.printer.printedReceipts().isEmpty());

        rig.printer.setSilent(false);
        withMovingClock([&] { QVERIFY(rig.idle(10000)); });
        if (printed) {
            QVERIFY(printByHand(rig, document.get()) > 0);
            QCOMPARE(rig.printer.printedReceipts().size(), 1);
        }
        core.fiscalizeDocumentId(document->id());
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(document->id()))
                     .toInt(),
                 rig.printer.printedReceipts().first());
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT device FROM fiscal WHERE id = %1").arg(document->id()))
                     .toString(),
                 QStringLiteral("DT000001"));
    }

    // Two tills on one fiscal day, each printer numbering from 1. After a stop, this printer's
    // receipt goes to this printer's sale: a document the other printer numbered with the same
    // number claims nothing here, and the other till's unnumbered sale of the same total is
    // not offered this printer's receipt.
    void anotherPrintersDocumentsAreLeftAlone_data()
    {
        QTest::addColumn<bool>("otherNumbered");
        QTest::newRow("the other printer's sale holds the number") << true;
        QTest::newRow("the other printer's sale is unnumbered too") << false;
    }
    void anotherPrintersDocumentsAreLeftAlone()
    {
        QFETCH(bool, otherNumbered);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        auto ours = sale();
        auto theirs = sale();
        QVERIFY(ours && theirs);
        const int number = printByHand(rig, ours.get());
        QVERIFY(number > 0);
        QVERIFY(asSentTo(ours->id(), QStringLiteral("DT000001")));
        QVERIFY(asSentTo(theirs->id(), QStringLiteral("DT000002")));
        const QDateTime closed = SystemClock::now();
        for (const auto &closing : { qMakePair(ours->id(), -2), qMakePair(theirs->id(), -1) }) {
            const int fiscalId = closing.first == theirs->id() && otherNumbered ? number : 0;
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1, "
                                                          "fiscal_id = %1, issue_date = %2 WHERE id = %3")
                                               .arg(fiscalId)
                                               .arg(EngineDatabase::written(closed.addSecs(closing.second)))
                                               .arg(closing.first)));
        }

        Fiscalizer::one = rig.fp.get();
        Dialogs dialogs;
        PosCore core;
        QTRY_COMPARE_WITH_TIMEOUT(
            EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(ours->id()))
                .toInt(),
            number, 10000);
        QTest::qWait(100);
        QCOMPARE(EngineDatabase::value(
                     QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(theirs->id()))
                     .toInt(),
                 otherNumbered ? number : 0);
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
    }

    // The printer's serial not known at the start (its question went unanswered, or a killed
    // run's late answer came instead): every sale counts as this printer's, and the receipt
    // is given back to the sale the program sent to it, on either database.
    void receiptIsRecoveredWhileTheSerialIsUnknown_data() { TestDatabase::addDriverRows(); }
    void receiptIsRecoveredWhileTheSerialIsUnknown()
    {
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        auto document = sale();
        QVERIFY(document);
        const int number = printByHand(rig, document.get());
        QVERIFY(number > 0);
        QVERIFY(asSentTo(document->id(), QStringLiteral("DT000001")));
        QVERIFY(closedUnnumbered(document->id(), SystemClock::now().addSecs(-1)));
        // The diagnostic answer names no serial.
        rig.printer.setSerial(QByteArray());
        QVERIFY(rig.fp->serialNumber().isEmpty());

        Fiscalizer::one = rig.fp.get();
        Dialogs dialogs;
        PosCore core;
        QTRY_COMPARE_WITH_TIMEOUT(fiscalIdOf(document->id()), number, 10000);
        QVERIFY(rig.fp->serialNumber().isEmpty());
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
    }

    // The autumn clock change: a stop at 02:59:44 summer time and a start at 02:00:15 winter
    // time, when the wall clock reads an hour earlier. The journal is asked from an hour
    // before the earlier end to an hour after the later one, in the printer's wall time, and
    // the printed receipt is given back.
    void receiptIsRecoveredAcrossTheAutumnClockChange()
    {
        ENGINE_SQLITE();
        const QDateTime printedAt = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 44), Qt::UTC).toLocalTime();
        const QDateTime startedAt = QDateTime(QDate(2026, 10, 25), QTime(1, 0, 15), Qt::UTC).toLocalTime();
        QCOMPARE(printedAt.offsetFromUtc(), 7200);
        QCOMPARE(startedAt.offsetFromUtc(), 3600);
        SystemClock::setFixed(printedAt);
        QVERIFY(BazaTestDatabase::exec(
            QStringLiteral("INSERT INTO fiscal_closure (id, started_at, deposit, total) VALUES (1, %1, 0, 0)")
                .arg(EngineDatabase::written(printedAt.addSecs(-2 * 3600)))));
        FiscalClosureModel::instance()->load();
        QCOMPARE(FiscalClosureModel::instance()->currentId(), 1);
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        auto document = sale();
        QVERIFY(document);
        const int number = printByHand(rig, document.get());
        QVERIFY(number > 0);
        QVERIFY(closedUnnumbered(document->id(), printedAt));

        SystemClock::setFixed(startedAt);
        Fiscalizer::one = rig.fp.get();
        Dialogs dialogs;
        PosCore core;
        QTRY_COMPARE_WITH_TIMEOUT(fiscalIdOf(document->id()), number, 10000);
        QVERIFY2(rig.printer.executed().contains("wR,A,251026014944,251026031015"),
                 qPrintable(QString::fromLatin1(rig.printer.executed().join(' '))));
        QCOMPARE(rig.printer.printedReceipts().size(), 1);
    }

    // A deposit the printer did not book stays a document without a fiscal id. The next start
    // names it in a list of its own, and the cash dialog sends that same document again: no
    // new document, the cash booked on the printer once, the period's deposit unchanged.
    void failedDepositIsSentAgain()
    {
        ENGINE_SQLITE();
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        rig.device.refuse('M');
        std::unique_ptr<PosCore> core(new PosCore);
        EngineDatabase::configure(*core);
        core->startFiscalPeriod(100);
        const int deposit = EngineDatabase::value(QStringLiteral("SELECT id FROM document WHERE type_id = 9")).toInt();
        QVERIFY(deposit > 0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1")
                                           .arg(deposit))
                     .toInt(),
                 0);
        QCOMPARE(rig.device.cash, 0.0);
        QCOMPARE(FiscalClosureModel::instance()->at(0)->deposit(), 100.0);

        {
            Dialogs dialogs;
            core.reset();
            core.reset(new PosCore);
            EngineDatabase::configure(*core);
            QTRY_COMPARE(dialogs.boxes.size(), 1);
            QVERIFY2(dialogs.boxes.first().startsWith(
                         QString::fromUtf8("Uplata/Isplata gotovine|Uplate i isplate gotovine bez fiskalizacije: %1|")
                             .arg(deposit)),
                     qPrintable(dialogs.boxes.first()));
        }
        QCOMPARE(core->unnumberedReceipts(), QList<int>());

        rig.device.refuse('\0');
        FiscalClosureForm form;
        auto *failed = form.findChild<QListWidget *>(QStringLiteral("failedCash"));
        QVERIFY(failed);
        QCOMPARE(failed->count(), 1);
        QCOMPARE(failed->item(0)->text(), QStringLiteral("DEPOZIT %1: 100.00").arg(deposit));
        // "Pošalji ponovo" is in view as the dialog opens, without scrolling.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *scroll = form.findChild<QScrollArea *>(QStringLiteral("scrollArea"));
        auto *resend = form.findChild<QToolButton *>(QStringLiteral("resend"));
        QVERIFY(scroll && resend);
        const QRect shown(resend->mapTo(scroll->viewport(), QPoint(0, 0)), resend->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(scroll->viewport()->width())
                                .arg(scroll->viewport()->height())));
        // This printer cannot tell its cash since the Z report: the cashier is asked to read
        // the printer's report first, and nothing goes until the cashier sends it.
        QStringList boxes;
        int answer = QMessageBox::Cancel;
        ModalDialog::setRunner([&boxes, &answer](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                boxes << box->text() + '|' + box->informativeText();
            return answer;
        });
        resend->click();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(QString::fromUtf8("Prvo odštampajte izvještaj štampača (X izvještaj)")),
                 qPrintable(boxes.first()));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("resendInfo"))->text(),
                 QString::fromUtf8("Dokument %1 nije poslat: prvo odštampajte izvještaj štampača").arg(deposit));
        QCOMPARE(failed->count(), 1);
        QCOMPARE(rig.device.cash, 0.0);
        answer = QMessageBox::Yes;
        resend->click();
        ModalDialog::setRunner(nullptr);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("resendInfo"))->text(),
                 QStringLiteral("Dokument %1 je fiskalizovan").arg(deposit));
        QCOMPARE(failed->count(), 0);
        QCOMPARE(rig.device.cash, 100.0);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT fiscal_id FROM document WHERE id = %1").arg(deposit)).toInt(),
                 deposit);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT COUNT(*) FROM document WHERE type_id = 9")).toInt(), 1);
        QCOMPARE(EngineDatabase::value(QStringLiteral("SELECT deposit FROM fiscal_closure")).toDouble(), 100.0);
        QCOMPARE(FiscalClosureModel::instance()->at(0)->deposit(), 100.0);
        QCOMPARE(core->unfiscalisedCashDocuments(), QList<int>());
    }

    // "Pošalji ponovo" on a real Datecs printer first reads the cash the printer booked in
    // and out since its Z report ('F' without an amount) and compares it with the deposits
    // and withdrawals fiscalised since then. A first send the printer carried out with its
    // answer lost is marked done, not sent again; one that never reached it goes once; a
    // figure that is neither is told to the cashier and nothing is sent.
    void resentCashIsJudgedByThePrinterCash_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        // A deposit fiscalised before, a deposit made on the printer alone (no document), a
        // deposit another till on the same server booked on its own printer.
        QTest::addColumn<double>("booked");
        QTest::addColumn<double>("onPrinterOnly");
        QTest::addColumn<double>("otherTill");
        // The document sent: a withdrawal (else a deposit), and how its first send failed:
        // 'l' carried out, the answer lost; 's' never reached the printer.
        QTest::addColumn<bool>("withdrawal");
        QTest::addColumn<char>("failure");
        // 'b' marked done unsent, 's' sent again, 'n' neither: the cashier is told.
        QTest::addColumn<char>("verdict");
        for (const auto driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("answer lost %s", name) << driver << 0.0 << 0.0 << 0.0 << false << 'l' << 'b';
            QTest::addRow("never reached %s", name) << driver << 0.0 << 0.0 << 0.0 << false << 's' << 's';
            QTest::addRow("neither %s", name) << driver << 0.0 << 30.0 << 0.0 << false << 'l' << 'n';
            QTest::addRow("answer lost after a booked deposit %s", name)
                << driver << 50.0 << 0.0 << 0.0 << false << 'l' << 'b';
            QTest::addRow("never reached after a booked deposit %s", name)
                << driver << 50.0 << 0.0 << 0.0 << false << 's' << 's';
            QTest::addRow("withdrawal answer lost %s", name) << driver << 50.0 << 0.0 << 0.0 << true << 'l' << 'b';
            QTest::addRow("withdrawal never reached %s", name) << driver << 50.0 << 0.0 << 0.0 << true << 's' << 's';
            QTest::addRow("answer lost beside another till's deposit %s", name)
                << driver << 50.0 << 0.0 << 70.0 << false << 'l' << 'b';
            QTest::addRow("never reached beside another till's deposit %s", name)
                << driver << 0.0 << 0.0 << 70.0 << false << 's' << 's';
        }
    }
    void resentCashIsJudgedByThePrinterCash()
    {
        ENGINE_DATABASE();
        QFETCH(double, booked);
        QFETCH(double, onPrinterOnly);
        QFETCH(double, otherTill);
        QFETCH(bool, withdrawal);
        QFETCH(char, failure);
        QFETCH(char, verdict);
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        Fiscalizer::one = rig.fp.get();
        PosCore core;
        EngineDatabase::configure(core);
        // The printer's serial is known, as after the day's first document: each cash
        // document is marked with it before it goes out.
        QMetaObject::invokeMethod(rig.fp.get(), [&rig] { rig.fp->getSerialNumber(); });
        QVERIFY(rig.idle());
        QTRY_COMPARE(rig.fp->serialNumber(), QStringLiteral("DT000001"));
        if (booked > 0)
            core.startFiscalPeriod(booked);
        if (onPrinterOnly > 0)
            rig.fp->deposit(onPrinterOnly);
        const QByteArray command = withdrawal ? "F-40.00" : "F100.00";
        if (failure == 'l')
            rig.printer.loseNextAnswer();
        else
            rig.printer.setSilent(true);
        if (withdrawal)
            core.stopFiscalPeriod(40);
        else
            core.startFiscalPeriod(100);
        const int id = EngineDatabase::value(
                           QStringLiteral("SELECT MAX(id) FROM document WHERE type_id = %1").arg(withdrawal ? 10 : 9))
                           .toInt();
        QVERIFY(id > 0);
        QCOMPARE(fiscalIdOf(id), 0);
        if (otherTill > 0) {
            // Another till's deposit, fiscalised on its own printer: made from this one's
            // rows, with the other printer's serial and amount.
            const int other = id + 100000;
            QVERIFY(EngineDatabase::execAll(
                { QStringLiteral("INSERT INTO document (id, type_id, issue_date, status, fiscal_id) SELECT %1, "
                                 "type_id, issue_date, status, %1 FROM document WHERE id = %2")
                      .arg(other)
                      .arg(id),
                  QStringLiteral("INSERT INTO fiscal (id, document_id, amount, device) VALUES (%1, %1, %2, "
                                 "'DT000002')")
                      .arg(other)
                      .arg(otherTill) }));
        }
        rig.printer.setSilent(false);
        QVERIFY(rig.idle());
        QCOMPARE(rig.printer.executed().count(command), failure == 'l' ? 1 : 0);

        QStringList boxes;
        ModalDialog::setRunner([&boxes](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                boxes << box->text() + '|' + box->informativeText();
            return int(QMessageBox::Ok);
        });
        FiscalClosureForm form;
        auto *failed = form.findChild<QListWidget *>(QStringLiteral("failedCash"));
        QVERIFY(failed);
        QCOMPARE(failed->count(), 1);
        form.findChild<QToolButton *>(QStringLiteral("resend"))->click();
        ModalDialog::setRunner(nullptr);
        const QString info = form.findChild<QLabel *>(QStringLiteral("resendInfo"))->text();
        QVERIFY(rig.idle());

        // The printer carried the document out once in every case but the last.
        QCOMPARE(rig.printer.executed().count(command), 1);
        const qint64 cash = qRound64((booked + onPrinterOnly + (withdrawal ? -40 : 100)) * 100);
        QCOMPARE(rig.printer.cashCents(), cash);
        if (verdict == 'n') {
            QCOMPARE(fiscalIdOf(id), 0);
            QCOMPARE(failed->count(), 1);
            QCOMPARE(info, QString::fromUtf8("Dokument %1 nije poslat: stanje gotovine štampača se ne slaže").arg(id));
            QCOMPARE(boxes.size(), 1);
            QVERIFY2(boxes.first().startsWith(QString::fromUtf8("Stanje gotovine štampača se ne slaže sa uplatama i "
                                                                "isplatama programa: dokument %1 nije poslat.|")
                                                  .arg(id)),
                     qPrintable(boxes.first()));
            QVERIFY2(boxes.first().contains(QString::fromUtf8("štampač uplate 130.00, proknjiženo bez ovog dokumenta "
                                                              "0.00, ovaj dokument 100.00")),
                     qPrintable(boxes.first()));
            return;
        }
        QCOMPARE(boxes, QStringList());
        QCOMPARE(fiscalIdOf(id), id);
        QCOMPARE(failed->count(), 0);
        QCOMPARE(info,
                 verdict == 'b' ? QString::fromUtf8("Dokument %1 je štampač već proknjižio, nije poslat ponovo").arg(id)
                                : QStringLiteral("Dokument %1 je fiskalizovan").arg(id));
        QCOMPARE(core.unfiscalisedCashDocuments(), QList<int>());
    }

    // The program stopped between the printer's close answer and the save of the number:
    // the next start reads the printer's journal and gives each receipt no document claims
    // to the sale without a number closed in its place (between the sales of the claimed
    // receipts around it) with its total; a sale printed with its number unknown gets it the
    // same way. Sales the printer never printed keep no number and are named to the cashier.
    // The sales that reached the back office carry its numbers, which follow the order of the
    // uploads, not of the closing.
    void printedReceiptsAreRecoveredAtStart_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        // The sales, oldest first, by what happened to each: 'p' printed and its number
        // lost, 'u' never printed, 'c' printed and its number stored, 'k' printed with its
        // number unknown (stored as -2), 'o' printed with another total.
        QTest::addColumn<QByteArray>("sales");
        // What each sale holds after the start: 'n' its own receipt's number, '0' none.
        QTest::addColumn<QByteArray>("numbered");
        // The sales were opened in the reverse order of their closing.
        QTest::addColumn<bool>("reversed");
        // Per sale, 'r' when the back office has renumbered it (uploaded before the start).
        QTest::addColumn<QByteArray>("uploaded");
        for (const auto driver : { TestDatabase::SQLite, TestDatabase::MariaDB }) {
            const char *name = driver == TestDatabase::SQLite ? "sqlite" : "mariadb";
            QTest::addRow("printed, number lost %s", name) << driver << QByteArray("p") << QByteArray("n") << false << QByteArray();
            QTest::addRow("never printed %s", name) << driver << QByteArray("u") << QByteArray("0") << false << QByteArray();
            QTest::addRow("older never printed %s", name) << driver << QByteArray("up") << QByteArray("0n") << false << QByteArray();
            QTest::addRow("lost before a stored one %s", name) << driver << QByteArray("pcu") << QByteArray("nn0") << false << QByteArray();
            QTest::addRow("lost between stored ones %s", name) << driver << QByteArray("cupc") << QByteArray("n0nn") << false << QByteArray();
            QTest::addRow("two lost in a row %s", name) << driver << QByteArray("pp") << QByteArray("nn") << false << QByteArray();
            QTest::addRow("another total %s", name) << driver << QByteArray("o") << QByteArray("0") << false << QByteArray();
            QTest::addRow("opened in another order %s", name) << driver << QByteArray("up") << QByteArray("0n") << true << QByteArray();
            QTest::addRow("before one numbered unknown %s", name) << driver << QByteArray("pk") << QByteArray("nn") << false << QByteArray();
            QTest::addRow("only one numbered unknown %s", name) << driver << QByteArray("ck") << QByteArray("nn") << false << QByteArray();
            QTest::addRow("lost after one renumbered %s", name)
                << driver << QByteArray("cp") << QByteArray("nn") << false << QByteArray("r-");
            QTest::addRow("two lost, the older renumbered %s", name)
                << driver << QByteArray("pp") << QByteArray("nn") << false << QByteArray("r-");
            QTest::addRow("renumbered one between lost ones %s", name)
                << driver << QByteArray("pcup") << QByteArray("nn0n") << false << QByteArray("-r--");
        }
    }
    void printedReceiptsAreRecoveredAtStart()
    {
        ENGINE_DATABASE();
        QFETCH(QByteArray, sales);
        QFETCH(QByteArray, numbered);
        QFETCH(bool, reversed);
        QFETCH(QByteArray, uploaded);
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        QList<int> ids;
        QList<int> receipts;
        std::vector<std::unique_ptr<Document>> opened;
        for (int i = 0; i < sales.size(); ++i) {
            opened.push_back(sale());
            QVERIFY(opened.back());
        }
        if (reversed)
            std::reverse(opened.begin(), opened.end());
        // In the order closed, each drawing the next number.
        for (int i = 0; i < sales.size(); ++i) {
            const char what = sales.at(i);
            Document *document = opened.at(size_t(i)).get();
            ids << document->id();
            int number = 0;
            if (what != 'u') {
                number = printByHand(rig, document);
                QVERIFY(number > 0);
            }
            receipts << number;
            // The sale changed after its receipt: the totals differ.
            if (what == 'o')
                QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document_item SET quantity = 3 WHERE document_id = %1")
                                                   .arg(document->id())));
            // Its last change before the close dates it; the back office numbers from 1001.
            const QString issued =
                SystemClock::now().addSecs(i - sales.size()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY(BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1, "
                                                          "fiscal_id = %1, number = %2, issue_date = '%3' WHERE id = %4")
                                               .arg(what == 'c' ? number : what == 'k' ? -2 : 0)
                                               .arg(i < uploaded.size() && uploaded.at(i) == 'r' ? 1001 + i : i + 1)
                                               .arg(issued)
                                               .arg(document->id())));
        }
        // A sale whose receipt was left open in the printer by the stop is not in its journal.
        if (sales.endsWith('u'))
            rig.printer.leaveReceiptOpen(true, 1000);

        Fiscalizer::one = rig.fp.get();
        Dialogs dialogs;
        PosCore core;
        QList<int> left;
        for (int i = 0; i < sales.size(); ++i) {
            const int expected = numbered.at(i) == 'n' || sales.at(i) == 'c' ? receipts.at(i) : 0;
            QTRY_COMPARE_WITH_TIMEOUT(
                EngineDatabase::value(QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(ids.at(i)))
                    .toInt(),
                expected, 10000);
            if (expected == 0)
                left << ids.at(i);
        }
        // Nothing printed twice.
        QCOMPARE(rig.printer.printedReceipts().size(), sales.size() - sales.count('u'));
        if (left.isEmpty()) {
            QTest::qWait(100);
            QVERIFY(dialogs.boxes.isEmpty());
        } else {
            std::sort(left.begin(), left.end());
            QStringList named;
            for (const int id : qAsConst(left))
                named << QString::number(id);
            QTRY_COMPARE(dialogs.boxes.size(), 1);
            QVERIFY2(dialogs.boxes.first().contains(QString::fromUtf8("Zaključeni dokumenti bez fiskalnog broja: ")
                                                    + named.join(QStringLiteral(", ")) + '|'),
                     qPrintable(dialogs.boxes.first()));
        }
    }

    // Which receipts the start-up match reads from the journal: for each unnumbered sale the
    // stretch from the numbered receipt before it to the numbered one after it, however the
    // day's sales lie ('c' numbered, 'p' printed with its number lost, 'u' never printed;
    // each a quarter of an hour after the one before when spaced, further apart than the
    // printer's clock may stray). A receipt printed while the match reads is not taken, and a
    // push meanwhile holds the sales it may number back, though their period closed.
    void journalIsReadAroundEachUnnumberedSale_data()
    {
        QTest::addColumn<QByteArray>("sales");
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<QByteArray>("meanwhile");
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<int>("answerMs");
        QTest::newRow("never printed at the day's start, many after")
            << QByteArray("ucccccccc") << false << QByteArray() << QList<int> { 1 } << 0;
        QTest::newRow("two lost apart") << QByteArray("cpcccpcc") << true << QByteArray()
                                        << QList<int> { 1, 2, 3, 5, 6, 7 } << 0;
        // The request for the line after a stretch's last receipt is answered after the next
        // stretch has asked for its own: that one still reads from its own start.
        QTest::newRow("two lost apart, the printer slow to answer")
            << QByteArray("cpcccpcc") << true << QByteArray() << QList<int> { 1, 2, 3, 5, 6, 7 } << 40;
        QTest::newRow("two lost a second apart")
            << QByteArray("cpcpc") << false << QByteArray() << QList<int> { 1, 2, 3, 4, 5 } << 0;
        QTest::newRow("three lost in a row, none numbered before")
            << QByteArray("ppp") << true << QByteArray() << QList<int> { 1, 2, 3 } << 0;
        QTest::newRow("printed while the match reads")
            << QByteArray("cu") << false << QByteArray("print") << QList<int> { 1, 2 } << 0;
        QTest::newRow("pushed while the match reads, the period closed")
            << QByteArray("cp") << false << QByteArray("push") << QList<int> { 1, 2 } << 0;
    }
    void journalIsReadAroundEachUnnumberedSale()
    {
        ENGINE_SQLITE();
        QFETCH(QByteArray, sales);
        QFETCH(bool, spaced);
        QFETCH(QByteArray, meanwhile);
        QFETCH(QList<int>, read);
        QFETCH(int, answerMs);
        QVERIFY(EngineDatabase::openToday());
        DatecsRig rig;
        QVERIFY(rig.ready());
        rig.fp->setVerifyItems(false);
        QList<int> ids;
        QList<int> expected;
        for (int i = 0; i < sales.size(); ++i) {
            const char what = sales.at(i);
            auto document = sale();
            QVERIFY(document);
            const int number = what == 'u' ? 0 : printByHand(rig, document.get());
            QVERIFY(what == 'u' || number > 0);
            ids << document->id();
            expected << (what == 'u' ? 0 : number);
            QVERIFY(
                BazaTestDatabase::exec(QStringLiteral("UPDATE document SET status = 'ok', fiscal_closure_id = 1, "
                                                      "fiscal_id = %1, number = %2, issue_date = '%3' WHERE id = %4")
                                           .arg(what == 'c' ? number : 0)
                                           .arg(i + 1)
                                           .arg(SystemClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                           .arg(document->id())));
            SystemClock::advance(spaced ? 15 * 60 * 1000 : 1000);
        }
        rig.printer.setDelay(answerMs);
        QStringList lines;
        connect(rig.fp.get(), &FiscalPrinter::receivedKlen, this,
                [&lines](const QString &text) { lines << text.trimmed(); });
        // The screen is open: a new sale with the same total goes to the printer as the match
        // begins, its number not stored yet.
        auto newSale = sale();
        QVERIFY(newSale);
        FPReceipt receipt(nullptr);
        if (meanwhile == "print") {
            rig.fp->documentToReceipt(newSale.get(), &receipt, true);
            rig.print(&receipt);
        }
        QList<int> unnumbered;
        for (int i = 0; i < sales.size(); ++i) {
            if (sales.at(i) != 'c')
                unnumbered << ids.at(i);
        }
        // Read at the journal's first line; the day is closed (a Z report) just before.
        int pushed = -1;
        if (meanwhile == "push")
            connect(rig.fp.get(), &FiscalPrinter::receivedKlen, this, [&pushed, &ids] {
                if (pushed >= 0)
                    return;
                QVERIFY(BazaTestDatabase::exec(
                    QStringLiteral("UPDATE fiscal_closure SET closed_at = '%1' WHERE id = 1")
                        .arg(SystemClock::now().addSecs(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))));
                PushBatch batch(BazaTestDatabase::connection(), false, true, SystemClock::now());
                QString error;
                QVERIFY2(batch.readDocuments({}, &error), qPrintable(error));
                pushed = batch.rows().contains(ids.last()) ? 1 : 0;
            });
        rig.fp->recoverReceipts(unnumbered);
        if (meanwhile == "push")
            QCOMPARE(pushed, 0);
        QList<int> receipts;
        int reads = 0;
        for (const FPJournalReceipt &printed : rig.fp->journalReceipts(lines)) {
            ++reads;
            if (!receipts.contains(printed.number))
                receipts << printed.number;
        }
        std::sort(receipts.begin(), receipts.end());
        QCOMPARE(receipts, read);
        // Each once: the sales between the same two numbered ones are read as one stretch.
        QCOMPARE(reads, receipts.size());
        for (int i = 0; i < sales.size(); ++i)
            QCOMPARE(EngineDatabase::value(
                         QStringLiteral("SELECT COALESCE(fiscal_id, 0) FROM document WHERE id = %1").arg(ids.at(i)))
                         .toInt(),
                     expected.at(i));
        QVERIFY(rig.idle(10000));
    }
};

QTEST_MAIN(TestPosSale)
#include "tst_possale.moc"
