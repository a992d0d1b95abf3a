// The templates the program ships, each rendered from the same documents on SQLite and on
// MariaDB (the program's schema brought to its version by the updater, the rows written
// with plain SQL) and read back as a person would: pdftotext for the texts and figures,
// pdftoppm and zbarimg for the QR code. Also the way the POS engine prints a document:
// document type, its report id, the report model, and the preview answered by printing.
#include "core/systemclock.h"
#include "pos/reports/reportengine.h"
#include "pos/reports/reportmodel.h"
#include "schemadatabase.h"
#include "tempworkdir.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kUrl = QStringLiteral("https://mapr.tax.gov.me/ic/#/verify?iic=A1B2C3D4E5F60718293A4B5C6D7E8F90"
                                    "&tin=02345678&crtd=2026-12-01T10:15:00+01:00&ord=17&bu=ab123cd456"
                                    "&cr=xy789zz001&sw=ss111ss111&prc=530.30");
constexpr int kLongLines = 120;

QStringList fixture()
{
    QStringList sql {
        "INSERT INTO subject (id, type, name, address, code, vat) VALUES "
        "(1, 'store', 'Prodavnica Centar', 'Njegoseva 1, Podgorica', 'PC1', NULL), "
        "(2, 'customer', '<b>Kupac</b> & Co', 'Bulevar 5', '02345678', '30/31-12345-6')",
        "INSERT INTO user (id, name, username, password_hash) VALUES "
        "(1, 'Marko Markovic', 'marko', '00000000000000000000000000000000')",
        "INSERT INTO tax (id, name, percent, tax_group) VALUES (1, 'PDV 21%', 21, 1)",
        "INSERT INTO tax_exempt (id, code, name) VALUES (1, 'VAT_CL26', 'Oslobodjeno')",
        "INSERT INTO item (id, type_id, tax_id, code, name, measure, price, warranty) VALUES "
        "(1, 1, 1, 'G1', 'Guma 205/55 R16', 'kom', 121, '24'), (2, 2, 1, 'U1', 'Montaza', 'h', 30.25, NULL), "
        "(3, 1, 1, 'L1', 'Lijek', 'kom', 10, '')",
        "INSERT INTO document_type (id, name, type, customer, stock, item, payment, code, report, fiscal, sync) "
        "VALUES (50, 'Racun', 'invoice', 0, -1, 1, 1, 1, 1, 3, 0), "
        "(51, 'Garantni', 'invoice', 0, -1, 1, 1, 1, 5, 0, 0)",
        "INSERT INTO payment_type (id, name, active, installment) VALUES (1, 'Gotovina', 1, 0), (5, 'Na rate', 1, 1)",
        "INSERT INTO document (id, type_id, number, supplier_id, customer_id, user_id, issue_date, due_date, note, "
        "status) VALUES "
        "(100, 50, 17, 1, 2, 1, '2026-12-01 10:15:00', '2026-12-16 00:00:00', 'Hvala na povjerenju', 'ok'), "
        "(90, 50, 9, 1, 2, 1, '2026-11-20 09:00:00', NULL, NULL, 'ok'), "
        "(101, 50, 18, 1, NULL, 1, '2026-12-02 11:00:00', NULL, NULL, 'ok'), "
        "(102, 50, 19, 1, NULL, 1, '2026-12-03 12:00:00', NULL, NULL, 'ok')",
        "INSERT INTO document_item (id, document_id, item_id, description, quantity, price, discount, tax_id, "
        "tax_percent, tax_amount, tax_exempt_id, batch, dot) VALUES "
        "(1, 100, 1, 'Guma 205/55 R16', 4, 121, 24.2, 1, 21, 79.8, NULL, 'B7', '2325'), "
        "(2, 100, 2, 'Montaza', 2, 30.25, 0, 1, 21, 10.5, NULL, NULL, NULL), "
        "(3, 100, 3, 'Lijek', 1, 10, 0, 1, 21, 1.74, 1, NULL, NULL), "
        "(4, 90, 2, 'Montaza ranije', 1, 30.25, 0, 1, 21, 5.25, NULL, NULL, NULL), "
        "(5, 101, 2, 'Montaza bez fiskala', 1, 30.25, 0, 1, 21, 5.25, NULL, NULL, NULL)",
        "INSERT INTO payment (id, document_id, payment_type_id, type, price, reference, due_date) VALUES "
        "(1, 100, 1, 0, 130.3, NULL, NULL), (2, 100, 5, 1, 400, 'UG-7', '2027-03-01 00:00:00')",
        "INSERT INTO installment (id, document_id, due_date, amount) VALUES "
        "(1, 100, '2027-01-01 00:00:00', 120), (2, 100, '2027-02-01 00:00:00', 120), "
        "(3, 100, '2027-03-01 00:00:00', 120), (4, 100, '2027-04-01 00:00:00', 40)",
        "INSERT INTO fiscal (id, document_id, issue_date, company, store, device, software, number, amount, "
        "signature, url, code, user) VALUES "
        "(100, 100, '2026-12-01 10:15:00', '02345678', 'ab123cd456', 'xy789zz001', 'ss111ss111', "
        "'ab123cd456/17/2026/xy789zz001', 530.3, 'A1B2C3D4E5F60718293A4B5C6D7E8F90', '" + kUrl + "', "
        "'c5f1e2d3-0000-4a4a-9b9b-123456789abc', 'mm123mm123'), "
        "(90, 90, '2026-11-20 09:00:00', '02345678', 'ab123cd456', 'xy789zz001', 'ss111ss111', "
        "'ab123cd456/9/2026/xy789zz001', 30.25, 'FFEE', 'https://example.invalid/90', 'ranijikod', 'mm123mm123')",
        "INSERT INTO document_graph (parent_id, child_id, layer, name, weight, version) VALUES "
        "(100, 90, 'summary', 'PC1-9', 30.25, 1)",
        "INSERT INTO report (id, type, code, name, path) VALUES "
        "(1, 'lime', 'invoice', 'Racun/otpremnica', '/data/report/invoice.lrxml'), "
        "(5, 'lime', 'warranty', 'Garancija', '/data/report/warranty.lrxml')",
    };
    QStringList longLines;
    for (int line = 1; line <= kLongLines; ++line)
        longLines << QStringLiteral("(%1, 102, 2, 'Artikal %2', 1, 1.21, 0, 1, 21, 0.21, NULL, NULL, NULL)")
                         .arg(1000 + line)
                         .arg(line, 3, 10, QLatin1Char('0'));
    sql << QStringLiteral("INSERT INTO document_item (id, document_id, item_id, description, quantity, price, discount, "
                          "tax_id, tax_percent, tax_amount, tax_exempt_id, batch, dot) VALUES ")
            + longLines.join(QStringLiteral(", "));
    return sql;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdfTextInShippedreports(const QString &pdf, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
}

QString qrCodes(const QString &pdf)
{
    const QString prefix = pdf + QStringLiteral("-page");
    run(QStringLiteral("pdftoppm"), { QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                      QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                      QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix });
    return run(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral(".png") })
        .trimmed();
}

bool toolsPresent()
{
    for (const char *tool : { "pdftotext", "pdftoppm", "zbarimg" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return false;
    }
    return true;
}
} // namespace

class TestShippedReports : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SchemaDatabase> m_database;
    std::unique_ptr<BazaFixture> m_baza;
    std::unique_ptr<TempWorkDir> m_dir;
    /// The texts SQLite gave, by template, for MariaDB's row to compare with.
    QMap<QString, QString> m_sqliteTexts;

    QString render(const QString &name, int documentId, int *pages = nullptr)
    {
        ReportEngine engine;
        if (!engine.loadFromFile(QStringLiteral(":/data/report/") + name))
            return QStringLiteral("load failed: ") + engine.lastError();
        engine.setReportVariable(QStringLiteral("id"), documentId);
        const QString pdf = m_dir->filePath(QStringLiteral("%1-%2.pdf").arg(name).arg(documentId));
        if (!engine.renderPdf(pdf))
            return QStringLiteral("render failed: ") + engine.lastError();
        if (pages)
            *pages = engine.pageCount();
        if (!engine.pageErrors().isEmpty())
            return QStringLiteral("page errors: ") + engine.pageErrors().join('\n');
        return pdf;
    }

    // A database of the driver with the program's schema at its version and the fixture's
    // rows; false when it cannot be had.
    bool open(TestDatabase::Driver driver)
    {
        m_baza.reset();
        m_database = std::make_unique<SchemaDatabase>(driver);
        if (!m_database->isValid())
            return false;
        m_baza = std::make_unique<BazaFixture>(*m_database->db);
        LogCapture quiet;
        quiet.setQuiet(true);
        {
            Updater updater;
        }
        QStringList statements = fixture();
        if (driver == TestDatabase::MariaDB)
            statements.prepend(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
        const QString failed = SchemaDatabase::exec(statements);
        if (!failed.isEmpty())
            m_database->failure = failed;
        return failed.isEmpty();
    }

    // The later tests read the SQLite database the first one left, or make it again.
    bool onSqlite()
    {
        if (m_database && m_database->isValid() && m_database->isSqlite())
            return true;
        return open(TestDatabase::SQLite);
    }

private slots:
    void initTestCase()
    {
        if (!toolsPresent()) {
            if (qgetenv("CI") == "true")
                QFAIL("pdftotext, pdftoppm or zbarimg is missing");
            QSKIP("pdftotext, pdftoppm or zbarimg is missing (poppler-utils, zbar-tools)");
        }
        m_dir = std::make_unique<TempWorkDir>();
        QVERIFY(QDir().mkpath(QStringLiteral("data/report")));
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QVERIFY(logo.save(QStringLiteral("data/report/header.png")));
        QVERIFY(logo.save(QStringLiteral("data/report/logo.png")));
        SystemClock::setFixed(QDateTime(QDate(2026, 12, 5), QTime(8, 30)));
    }

    void cleanupTestCase()
    {
        SystemClock::reset();
        delete ReportModel::one;
        m_baza.reset();
        m_database.reset();
        m_dir.reset();
    }

    void templatesRender_data() { TestDatabase::addDriverRows(); }

    void templatesRender()
    {
        QFETCH(TestDatabase::Driver, driver);
        if (!open(driver))
            REQUIRE_SCHEMA_DATABASE(*m_database);

        // What each template must show of document 100, and what it must not.
        struct Expectation
        {
            const char *name;
            QStringList shows;
            QStringList lacks;
        };
        const QStringList common { "Prodavnica Centar", "Racun PC1-17", "<b>Kupac</b> & Co", "2026-12-01 10:15:00",
                                   "Guma 205/55 R16", "4.000", "121.00", "Strana 1 od 1", "Dokument 100",
                                   "Štampano: 2026-12-05 08:30:00" };
        const QStringList fiscal { "IKOF: A1B2C3D4E5F60718293A4B5C6D7E8F90", "JIKR: c5f1e2d3-0000-4a4a-9b9b-123456789abc",
                                   "ab123cd456/17/2026/xy789zz001", "Operater: mm123mm123", "Softver: ss111ss111" };
        const QStringList plan { "Plan otplate", "(1 rata u iznosu od 40.00, 3 rata u iznosu od 120.00)", "2027-04-01" };
        const QList<Expectation> expectations {
            { "invoice.lrxml",
              common + fiscal + plan
                  + QStringList { "Plaćanja:", "Gotovina", "130.30", "Na rate", "UG-7", "400.00", "459.80", "79.80",
                                  "530.30", "90.30", "440.00", "24.20", "Serija: B7", "DOT:", "2325", "Valuta: 2026-12-16",
                                  "(15 dana)", "Izdao: Marko Markovic", "Povezani računi:", "PC1-9", "Montaza ranije",
                                  "Račun je važeći bez pečata!" },
              {} },
            { "invoice-tax-free.lrxml",
              common.mid(0, 6) + common.mid(7) + fiscal
                  + QStringList { "100.000", "380.00", "20.00", "25.000", "8.264", "438.26", "Ukupno bez PDV-a",
                                  "Račun je važeći bez pečata!" },
              { "Plaćanja:", "(15 dana)", "ab123cd456/9/2026/xy789zz001" } },
            { "return.lrxml", common + plan + QStringList { "Gotovina", "530.30" }, { "IKOF", "Serija: B7" } },
            { "trial.lrxml", common + plan, { "IKOF" } },
            { "item-list.lrxml",
              common + plan + QStringList { "484.00", "84.00", "400.00", "554.50", "Povezani računi:" },
              { "IKOF: A1B2C3D4E5F60718293A4B5C6D7E8F90", "Plaćanja:", "24.20" } },
            { "deposit.lrxml", QStringList { "Racun PC1-17", "2026-12-01 10:15:00", "Gotovina", "130.30" } + fiscal, {} },
            { "installment.lrxml",
              QStringList { "Plan otplate PC1-17", "<b>Kupac</b> & Co", "530.30" } + plan, { "IKOF" } },
            { "warranty.lrxml",
              { "GARANTNI LIST", "<b>Kupac</b> & Co", "Guma 205/55 R16", "2325", "24 mj.", "Marko Markovic",
                "Hvala na povjerenju", "2026-12-01" },
              { "Montaza", "Lijek" } },
        };
        for (const Expectation &expected : expectations) {
            const QString name = QLatin1String(expected.name);
            const QString pdf = render(name, 100);
            QVERIFY2(pdf.endsWith(QLatin1String(".pdf")), qPrintable(name + ": " + pdf));
            const QString text = pdfTextInShippedreports(pdf);
            for (const QString &shown : expected.shows)
                QVERIFY2(text.contains(shown), qPrintable(name + " lacks " + shown + "\n" + text));
            for (const QString &lacking : expected.lacks)
                QVERIFY2(!text.contains(lacking), qPrintable(name + " shows " + lacking + "\n" + text));
            if (driver == TestDatabase::SQLite)
                m_sqliteTexts.insert(name, text);
            else if (m_sqliteTexts.contains(name))
                QCOMPARE(text, m_sqliteTexts.value(name));
            if (text.contains(QLatin1String("IKOF: A1B2")))
                QCOMPARE(qrCodes(pdf), kUrl);
        }
    }

    // The lines' own figures: an exempt line prints 0 tax, the others their stored tax.
    void exemptLinePrintsNoTax()
    {
        if (!onSqlite())
            REQUIRE_SCHEMA_DATABASE(*m_database);
        ReportEngine engine;
        QVERIFY(engine.loadFromFile(QStringLiteral(":/data/report/invoice.lrxml")));
        engine.setReportVariable(QStringLiteral("id"), 100);
        const QString text = engine.bodyText();
        const int lijek = text.indexOf(QLatin1String("Lijek"));
        QVERIFY(lijek > 0);
        // Code, description, quantity, measure, price, price without tax, discount, tax %,
        // tax, base, total: one cell a line.
        QCOMPARE(text.mid(lijek).split('\n').mid(1, 9).join('|'),
                 QStringLiteral("1.000|kom|10.00|8.26|0.00|21.00|0.00|10.00|10.00"));
        const int guma = text.indexOf(QLatin1String("Guma 205/55 R16"));
        QCOMPARE(text.mid(guma).split('\n').mid(1, 9).join('|'),
                 QStringLiteral("4.000|kom|121.00|100.00|24.20|21.00|79.80|380.00|459.80"));
    }

    void noFiscalBlockWithoutFiscalRows()
    {
        if (!onSqlite())
            REQUIRE_SCHEMA_DATABASE(*m_database);
        for (const char *name : { "invoice.lrxml", "invoice-tax-free.lrxml", "deposit.lrxml" }) {
            const QString pdf = render(QLatin1String(name), 101);
            QVERIFY2(pdf.endsWith(QLatin1String(".pdf")), qPrintable(pdf));
            const QString text = pdfTextInShippedreports(pdf);
            QVERIFY2(!text.contains(QLatin1String("IKOF")) && !text.contains(QLatin1String("JIKR")), qPrintable(text));
            QVERIFY(qrCodes(pdf).isEmpty() || qrCodes(pdf).contains(QLatin1String("failed")));
        }
    }

    // Every page carries the header and "Strana N od M", and every line is printed once.
    void longDocumentBreaksPages()
    {
        if (!onSqlite())
            REQUIRE_SCHEMA_DATABASE(*m_database);
        int pages = 0;
        const QString pdf = render(QStringLiteral("invoice.lrxml"), 102, &pages);
        QVERIFY2(pdf.endsWith(QLatin1String(".pdf")), qPrintable(pdf));
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        QString all;
        for (int page = 1; page <= pages; ++page) {
            const QString text = pdfTextInShippedreports(pdf, page);
            QVERIFY2(text.contains(QLatin1String("Prodavnica Centar")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Strana %1 od %2").arg(page).arg(pages)), qPrintable(text));
            all += text;
        }
        for (int line = 1; line <= kLongLines; ++line)
            QCOMPARE(all.count(QStringLiteral("Artikal %1").arg(line, 3, 10, QLatin1Char('0'))), 1);
        QVERIFY(all.contains(QLatin1String("145.20")));
        QVERIFY(pdfTextInShippedreports(pdf, pages + 1).contains(QLatin1String("failed")));
    }

    // What the POS engine does for a completed sale: the document's type names the report,
    // the model gives the row, and its preview is answered by printing to a PDF file.
    void printsADocumentThroughItsType()
    {
        if (!onSqlite())
            REQUIRE_SCHEMA_DATABASE(*m_database);
        const int reportId = SchemaDatabase::value(QStringLiteral(
            "SELECT t.report FROM document d JOIN document_type t ON t.id = d.type_id WHERE d.id = 100")).toInt();
        QCOMPARE(reportId, 1);
        delete ReportModel::one;
        auto *report = static_cast<Report *>(ReportModel::instance()->map.value(reportId));
        QVERIFY(report);
        const QString pdf = m_dir->filePath(QStringLiteral("printed.pdf"));
        m_baza->answer = [&](QDialog *dialog) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
            if (!preview)
                return int(QDialog::Rejected);
            preview->printer()->setOutputFormat(QPrinter::PdfFormat);
            preview->printer()->setOutputFileName(pdf);
            preview->findChild<QPrintPreviewWidget *>()->print();
            return int(QDialog::Accepted);
        };
        report->preview(100);
        m_baza->answer = nullptr;
        QCOMPARE(m_baza->dialogs, QStringList { QStringLiteral("invoice.lrxml") });
        QVERIFY(report->findChildren<QObject *>().isEmpty());
        const QString text = pdfTextInShippedreports(pdf);
        QVERIFY2(text.contains(QLatin1String("Racun PC1-17")) && text.contains(QLatin1String("530.30")), qPrintable(text));
        QCOMPARE(qrCodes(pdf), kUrl);
    }
};

QTEST_MAIN(TestShippedReports)
#include "tst_shippedreports.moc"
