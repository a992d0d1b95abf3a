// The summary fiscal report on the receipt printer, over a fiscal day of two stores on
// SQLite and MariaDB: numbers and gaps, receipts without a fiscal code, turnover by type
// and justification, discounts by sign, tax rates, payments and cash with the cash in the
// drawer, the exclusive stop; asked of the e-fiscal fiscaliser and sent after the preview.
#include "fiscal/efi/corvalenfiscalizer.h"
#include "fiscal/efi/efithermalprinter.h"
#include "gui/modaldialog.h"
#include "gui/receiptform.h"
#include "io/serialport.h"
#include "logcapture.h"
#include "periodfixture.h"
#include "sim/escpospaper.h"
#include "sim/ptydevice.h"
#include "trade/users/user.h"

#include <QtTest>

#include <memory>

namespace {
bool reportExtras()
{
    // Numbers 1, 2, 4 and 5 for the day's fiscal sales; two signed receipts without a fiscal
    // code and one with it; a justification; a surcharge beside a discount of one type.
    // The justification is stored before the document that names it (the installed schema
    // keeps the key between them).
    return BazaTestDatabase::exec(QStringLiteral("INSERT INTO document_option (id, name, version) VALUES (2, "
                                                 "'Odustao kupac', 1)"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE document SET number = 1 WHERE id = 4"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE document SET number = 2, document_option_id = 2 WHERE id = 5"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE document SET number = 4 WHERE id = 6"))
        && BazaTestDatabase::exec(QStringLiteral("UPDATE document SET number = 5 WHERE id = 7"))
        && BazaTestDatabase::exec(QStringLiteral("INSERT INTO fiscal (id, document_id, signature, code) VALUES "
                                                 "(4, 4, 'S4', NULL), (5, 5, 'S5', NULL), (6, 6, 'S6', 'C6')"))
        && PeriodFixture::line(6, 1, 5, -1, 1, 1.05);
}
} // namespace

class TestEfiReport : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogCapture> m_log;
    bool m_accept = true;
    int m_previews = 0;

    /// The report of [start, stop) as `printReport` leaves it in the text copy.
    QString report(const QDateTime &start, const QDateTime &stop, QByteArray *bytes = nullptr)
    {
        EFIThermalPrinter printer;
        QObject::connect(&printer, &TicketPrinter::sent, [bytes](const QByteArray &data) {
            if (bytes)
                *bytes = data;
        });
        printer.printReport(start, stop);
        return printer.printedText;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        ModalDialog::setRunner([this](QDialog *dialog) {
            ++m_previews;
            return int(qobject_cast<ReceiptForm *>(dialog) && m_accept ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_accept = true;
        m_previews = 0;
    }
    void cleanup()
    {
        m_log.reset();
        Fiscalizer::one = nullptr;
        Object::objectMap.remove(QStringLiteral("/fp"));
    }
    void cleanupTestCase()
    {
        ModalDialog::setRunner(nullptr);
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    // One day of both stores: every section with its figures.
    void daySections_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::newRow("sqlite") << TestDatabase::SQLite;
        QTest::newRow("mariadb") << TestDatabase::MariaDB;
    }
    void daySections()
    {
        ENGINE_DATABASE();
        QVERIFY(PeriodFixture::insert());
        QVERIFY(reportExtras());
        const QString text = report(PeriodFixture::day(0), PeriodFixture::day(23, 59));
        const auto has = [&](const QString &line) {
            return text.contains(QLatin1Char('\n') + line + QLatin1Char('\n'));
        };
        QVERIFY2(text.contains(QStringLiteral("SUMARNI FISKALNI IZVJEŠTAJ\n\nOd: 2026-12-16T00:00:00\nDo: "
                                              "2026-12-16T23:59:00\nDokumenti 1 - 5\nNedostaje 1 dokumenata\n")),
                 qPrintable(text));
        QVERIFY2(has(QStringLiteral("Nefiskalizovanih računa: 2")), qPrintable(text));
        QVERIFY(has(QStringLiteral("Porez: 4.43, Promet: 43.00")));
        QVERIFY(has(QStringLiteral("Broj Vrsta                       Porez    Promet")));
        // Type 1 without justification: documents 4 and 6 (6 with its surcharged line).
        QVERIFY2(has(QStringLiteral("2    RAČUN                        6.35     93.00")), qPrintable(text));
        QVERIFY(has(QStringLiteral("1    RAČUN Odustao kupac         -0.87     -5.00")));
        QVERIFY(has(QStringLiteral("1    RAČUN BEZ PDV-A              0.00     10.00")));
        QVERIFY(has(QStringLiteral("Ukupno:                           5.48     98.00")));
        // Discounts by sign: two rows of the same label.
        QVERIFY2(has(QStringLiteral("1    RAČUN                                  2.00")), qPrintable(text));
        QVERIFY(has(QStringLiteral("1    RAČUN                                 -1.00")));
        QVERIFY(has(QStringLiteral("Popust:                                     1.00")));
        QVERIFY(has(QStringLiteral("Stopa  EX.                       Porez    Promet")));
        QVERIFY(has(QStringLiteral(" 7.00%                            1.83     28.00")));
        QVERIFY(has(QStringLiteral(" 0.00% VAT_EX                     0.00     39.00")));
        QVERIFY(has(QStringLiteral(" 0.00% VAT_EX2                    0.00     10.00")));
        QVERIFY(has(QStringLiteral("Virman                                     40.00")));
        QVERIFY(has(QStringLiteral("Uplata                                    150.00")));
        QVERIFY(has(QStringLiteral("Prodaja                                    30.00")));
        QVERIFY(has(QStringLiteral("Povrati                                    -5.00")));
        QVERIFY(has(QStringLiteral("Isplate                                   -80.00")));
        QVERIFY(has(QStringLiteral("Gotovina u kasi:                           95.00")));
        // The footer names the signed-in user by the subject of the same id.
        QVERIFY2(has(QStringLiteral("Operater:  Kelvora d.o.o.")), qPrintable(text));
        QCOMPARE(m_previews, 1);
    }

    // The stop is exclusive; a period without sales; one over two dates has no drawer line.
    void periodEdges_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::newRow("sqlite") << TestDatabase::SQLite;
        QTest::newRow("mariadb") << TestDatabase::MariaDB;
    }
    void periodEdges()
    {
        ENGINE_DATABASE();
        QVERIFY(PeriodFixture::insert());
        QVERIFY(reportExtras());
        // Document 5 is issued at 11:00 exactly.
        QString text = report(PeriodFixture::day(0), PeriodFixture::day(11));
        QVERIFY2(text.contains(QStringLiteral("Dokumenti 1 - 1\n")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Povrati")));
        text = report(PeriodFixture::day(21), PeriodFixture::day(22));
        QVERIFY(text.contains(QStringLiteral("Bez prodaje u zadatom periodu\n")));
        QVERIFY(!text.contains(QStringLiteral("Dokumenti ")));
        QVERIFY(text.contains(QStringLiteral("Svi računi su fiskalizovani\n")));
        QVERIFY(text.contains(QStringLiteral("\nIsplate                                     0.00\n")));
        QVERIFY(text.contains(QStringLiteral("Gotovina u kasi:                            0.00")));
        // Nobody signed in: no operator line.
        User *const signedIn = User::one;
        User::one = nullptr;
        text = report(PeriodFixture::day(0), PeriodFixture::day(0, 0, 1));
        User::one = signedIn;
        QVERIFY(!text.contains(QStringLiteral("Gotovina u kasi")));
        QVERIFY(!text.contains(QStringLiteral("500.00")));
        QVERIFY(!text.contains(QStringLiteral("Operater")));
    }

    // A failed statement leaves its section's headings and a zero total, with a warning.
    void failedQuery()
    {
        ENGINE_SQLITE();
        QVERIFY(PeriodFixture::insert());
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("DROP TABLE fiscal")));
        const QString text = report(QDateTime(), PeriodFixture::day(23));
        QVERIFY(text.contains(QStringLiteral("Od: \n")));
        QVERIFY(text.contains(QStringLiteral("Svi računi su fiskalizovani\n")));
        QVERIFY2(text.contains(QStringLiteral("Promet gotovine\n") + QString(48, '.') + QStringLiteral("\n")
                               + QString(48, '-')),
                 qPrintable(text));
        QVERIFY(m_log->contains(QtWarningMsg, QStringLiteral("Greska filtriranja ")));
    }

    // Asked of the e-fiscal fiscaliser: the one receipt printer prints it onto its line
    // once the preview is accepted; a refused preview sends nothing.
    void throughTheFiscaliser()
    {
        ENGINE_SQLITE();
        QVERIFY(PeriodFixture::insert());
        CorvalenFiscalizer efi;
        EFIThermalPrinter printer;
        Object::registerObject(QStringLiteral("/fp"), &printer);
        PtyDevice device;
        QVERIFY(device.create());
        SerialPort serial;
        serial.setAddress(device.portPath());
        serial.open();
        QVERIFY(serial.isOpen());
        connect(&printer, &TicketPrinter::sent, &serial, &SerialPort::write);
        m_accept = false;
        efi.sumReport(PeriodFixture::day(0), PeriodFixture::day(23));
        QCOMPARE(m_previews, 1);
        QVERIFY(printer.printedText.contains(QStringLiteral("SUMARNI FISKALNI IZVJEŠTAJ")));
        QTest::qWait(200);
        QVERIFY(device.received().isEmpty());
        m_accept = true;
        efi.sumReport(PeriodFixture::day(0), PeriodFixture::day(23));
        QVERIFY(device.waitForReceived(QByteArray::fromHex("1b703032c8"), 10000));
        EscPosPaper paper;
        paper.feed(device.received());
        QVERIFY2(paper.unknown.isEmpty(), qPrintable(paper.unknown.join(',')));
        QCOMPARE(paper.partialCuts, 1);
        QVERIFY(paper.lines.contains(QStringLiteral("SUMARNI FISKALNI IZVJEŠTAJ")));
        QVERIFY(paper.boldTexts.join(QString()).contains(QStringLiteral("Gotovina u kasi:")));
    }
};

QTEST_MAIN(TestEfiReport)
#include "tst_efireport.moc"
