// The templates the program ships, each rendered from the same documents on SQLite and on
// MariaDB (the installation the program makes, its rows as shipped, the documents' dates
// written as the program writes them) and read back as a person would: pdftotext for the
// texts and figures, pdftoppm and zbarimg for the QR code. Also the way the POS engine
// prints a document: document type, its report id, the report model, and the preview
// answered by printing.
#include "bazafixture.h"
#include "core/systemclock.h"
#include "shippeddatabase.h"
#include "tempworkdir.h"
#include "trade/reports/reportengine.h"
#include "trade/reports/reportmodel.h"
#include "writtendate.h"

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kUrl = QStringLiteral("https://mapr.tax.gov.me/ic/#/verify?iic=A1B2C3D4E5F60718293A4B5C6D7E8F90"
                                    "&tin=02345678&crtd=2026-12-01T10:15:00+01:00&ord=17&bu=ab123cd456"
                                    "&cr=xy789zz001&sw=ss111ss111&prc=530.30");
constexpr int kLongLines = 120;
// The installation's store and first account, its invoice type (printed with template 1)
// and its 21 % tax.
constexpr int kStoreId = 2;
constexpr int kUserId = 1;
constexpr int kInvoiceTypeId = 1;
constexpr int kTaxId = 1;
// The tests' own customer, above the installation's ids.
constexpr int kCustomerId = 10;

QString at(const QDate &date, const QTime &time = QTime(0, 0))
{
    return QStringLiteral("'%1'").arg(DocumentDates::written(QDateTime(date, time)));
}

/// What the installation's rows need for these documents, changed on top: the store's name,
/// address and code and the first account's name, as the installer and the back office
/// fill them in.
QStringList filledInInstallation()
{
    return {
        QStringLiteral("UPDATE subject SET name = 'Prodavnica Centar', address = 'Njegoseva 1, Podgorica', "
                       "code = 'PC1' WHERE id = %1").arg(kStoreId),
        QStringLiteral("UPDATE user SET name = 'Marko Markovic' WHERE id = %1").arg(kUserId),
    };
}

/// The tests' own rows: a customer, an exemption, three articles, and documents 90, 100,
/// 101 and 102 of the installation's invoice type in its store, issued by its first
/// account, paid in its cash (`cash`) and by its first way of paying off in instalments
/// (`instalments`).
QStringList fixture(int cash, int instalments)
{
    QStringList sql {
        QStringLiteral("INSERT INTO subject (id, type, name, address, code, vat) VALUES "
                       "(%1, 'customer', '<b>Kupac</b> & Co', 'Bulevar 5', '02345678', '30/31-12345-6')")
            .arg(kCustomerId),
        "INSERT INTO tax_exempt (id, code, name) VALUES (1, 'VAT_CL26', 'Oslobodjeno')",
        QStringLiteral("INSERT INTO item (id, type_id, tax_id, code, name, measure, price, warranty) VALUES "
                       "(1, 1, %1, 'G1', 'Guma 205/55 R16', 'kom', 121, '24'), "
                       "(2, 2, %1, 'U1', 'Montaza', 'h', 30.25, NULL), (3, 1, %1, 'L1', 'Lijek', 'kom', 10, '')")
            .arg(kTaxId),
        QStringLiteral("INSERT INTO document (id, type_id, number, supplier_id, customer_id, user_id, issue_date, "
                       "due_date, note, status) VALUES "
                       "(100, %1, 17, %2, %3, %4, %5, %6, 'Hvala na povjerenju', 'ok'), "
                       "(90, %1, 9, %2, %3, %4, %7, NULL, NULL, 'ok'), "
                       "(101, %1, 18, %2, NULL, %4, %8, NULL, NULL, 'ok'), "
                       "(102, %1, 19, %2, NULL, %4, %9, NULL, NULL, 'ok')")
            .arg(kInvoiceTypeId)
            .arg(kStoreId)
            .arg(kCustomerId)
            .arg(kUserId)
            .arg(at(QDate(2026, 12, 1), QTime(10, 15)), at(QDate(2026, 12, 16)), at(QDate(2026, 11, 20), QTime(9, 0)),
                 at(QDate(2026, 12, 2), QTime(11, 0)), at(QDate(2026, 12, 3), QTime(12, 0))),
        QStringLiteral("INSERT INTO document_item (id, document_id, item_id, description, quantity, price, discount, "
                       "tax_id, tax_percent, tax_amount, tax_exempt_id, batch, dot) VALUES "
                       "(1, 100, 1, 'Guma 205/55 R16', 4, 121, 24.2, %1, 21, 79.8, NULL, 'B7', '2325'), "
                       "(2, 100, 2, 'Montaza', 2, 30.25, 0, %1, 21, 10.5, NULL, NULL, NULL), "
                       "(3, 100, 3, 'Lijek', 1, 10, 0, %1, 21, 1.74, 1, NULL, NULL), "
                       "(4, 90, 2, 'Montaza ranije', 1, 30.25, 0, %1, 21, 5.25, NULL, NULL, NULL), "
                       "(5, 101, 2, 'Montaza bez fiskala', 1, 30.25, 0, %1, 21, 5.25, NULL, NULL, NULL)")
            .arg(kTaxId),
        QStringLiteral("INSERT INTO payment (id, document_id, payment_type_id, type, price, reference, due_date) VALUES "
                       "(1, 100, %1, 0, 130.3, NULL, NULL), (2, 100, %2, 1, 400, 'UG-7', %3)")
            .arg(cash)
            .arg(instalments)
            .arg(at(QDate(2027, 3, 1))),
        QStringLiteral("INSERT INTO installment (id, document_id, due_date, amount) VALUES "
                       "(1, 100, %1, 120), (2, 100, %2, 120), (3, 100, %3, 120), (4, 100, %4, 40)")
            .arg(at(QDate(2027, 1, 1)), at(QDate(2027, 2, 1)), at(QDate(2027, 3, 1)), at(QDate(2027, 4, 1))),
        QStringLiteral("INSERT INTO fiscal (id, document_id, issue_date, company, store, device, software, number, "
                       "amount, signature, url, code, user) VALUES "
                       "(100, 100, %1, '02345678', 'ab123cd456', 'xy789zz001', 'ss111ss111', "
                       "'ab123cd456/17/2026/xy789zz001', 530.3, 'A1B2C3D4E5F60718293A4B5C6D7E8F90', '%2', "
                       "'c5f1e2d3-0000-4a4a-9b9b-123456789abc', 'mm123mm123'), "
                       "(90, 90, %3, '02345678', 'ab123cd456', 'xy789zz001', 'ss111ss111', "
                       "'ab123cd456/9/2026/xy789zz001', 30.25, 'FFEE', 'https://example.invalid/90', 'ranijikod', "
                       "'mm123mm123')")
            .arg(at(QDate(2026, 12, 1), QTime(10, 15)), kUrl, at(QDate(2026, 11, 20), QTime(9, 0))),
        "INSERT INTO document_graph (parent_id, child_id, layer, name, weight, version) VALUES "
        "(100, 90, 'summary', 'PC1-9', 30.25, 1)",
    };
    QStringList longLines;
    for (int line = 1; line <= kLongLines; ++line)
        longLines << QStringLiteral("(%1, 102, 2, 'Artikal %2', 1, 1.21, 0, %3, 21, 0.21, NULL, NULL, NULL)")
                         .arg(1000 + line)
                         .arg(line, 3, 10, QLatin1Char('0'))
                         .arg(kTaxId);
    sql << QStringLiteral("INSERT INTO document_item (id, document_id, item_id, description, quantity, price, discount, "
                          "tax_id, tax_percent, tax_amount, tax_exempt_id, batch, dot) VALUES ")
            + longLines.join(QStringLiteral(", "));
    return sql;
}

/// One value of the manager's database, as text.
QString value(const QString &sql)
{
    const QList<QVariantList> rows = BazaTestDatabase::rows(sql);
    return rows.isEmpty() ? QString() : rows.first().value(0).toString();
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

/// Skips a MariaDB case when no test server is configured (fails under CI=true), fails the
/// test when the database could not be had.
#define REQUIRE_DATABASE()                                                                                             \
    do {                                                                                                               \
        if (m_db && m_db->driver() == TestDatabase::MariaDB && !TestDatabase::mariaDbConfigured()                      \
            && qgetenv("CI") != "true")                                                                                \
            QSKIP(qPrintable(m_failure));                                                                              \
        QFAIL(qPrintable(m_failure));                                                                                  \
    } while (false)

class TestShippedReports : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<BazaFixture> m_baza;
    std::unique_ptr<TempWorkDir> m_dir;
    /// Why the current database could not be had; empty when it is ready.
    QString m_failure;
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

    // The installation of the driver with the rows above on it; false when it cannot be had.
    bool open(TestDatabase::Driver driver)
    {
        m_baza.reset();
        m_db = std::make_unique<TestDatabase>(driver);
        m_failure = m_db->unavailableReason();
        if (!m_db->isValid())
            return false;
        m_baza = std::make_unique<BazaFixture>(*m_db);
        LogCapture quiet;
        quiet.setQuiet(true);
        if (!ShippedDatabase::prepare(QStringLiteral("pos"))) {
            m_failure = QStringLiteral("the installation could not be made");
            return false;
        }
        const int cash = value(QStringLiteral("SELECT MIN(id) FROM payment_type WHERE fiscal_id = 0")).toInt();
        const int instalments = value(QStringLiteral("SELECT MIN(id) FROM payment_type WHERE installment = 1")).toInt();
        for (const QString &sql : filledInInstallation() + fixture(cash, instalments)) {
            if (!BazaTestDatabase::exec(sql)) {
                m_failure = sql;
                return false;
            }
        }
        m_failure.clear();
        return true;
    }

    // The later tests read the SQLite database the first one left, or make it again.
    bool onSqlite()
    {
        if (m_db && m_failure.isEmpty() && m_db->driver() == TestDatabase::SQLite)
            return true;
        return open(TestDatabase::SQLite);
    }

    /// The names the documents print of the installation's rows: the invoice type's, the
    /// cash's and the first way of paying off in instalments'.
    static QString invoiceTypeName()
    {
        return value(QStringLiteral("SELECT name FROM document_type WHERE id = %1").arg(kInvoiceTypeId));
    }
    static QString cashName()
    {
        return value(QStringLiteral("SELECT name FROM payment_type WHERE fiscal_id = 0 ORDER BY id"));
    }
    static QString instalmentsName()
    {
        return value(QStringLiteral("SELECT name FROM payment_type WHERE installment = 1 ORDER BY id"));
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
        m_db.reset();
        m_dir.reset();
    }

    void templatesRender_data() { TestDatabase::addDriverRows(); }

    void templatesRender()
    {
        QFETCH(TestDatabase::Driver, driver);
        if (!open(driver))
            REQUIRE_DATABASE();

        // What each template must show of document 100, and what it must not.
        struct Expectation
        {
            const char *name;
            QStringList shows;
            QStringList lacks;
        };
        const QString numbered = invoiceTypeName() + QStringLiteral(" PC1-17");
        const QString cash = cashName();
        const QString instalments = instalmentsName();
        const QStringList common { "Prodavnica Centar", numbered, "<b>Kupac</b> & Co", "2026-12-01 10:15:00",
                                   "Guma 205/55 R16", "4.000", "121.00", "Strana 1 od 1", "Dokument 100",
                                   "Štampano: 2026-12-05 08:30:00" };
        const QStringList fiscal { "IKOF: A1B2C3D4E5F60718293A4B5C6D7E8F90", "JIKR: c5f1e2d3-0000-4a4a-9b9b-123456789abc",
                                   "ab123cd456/17/2026/xy789zz001", "Operater: mm123mm123", "Softver: ss111ss111" };
        const QStringList plan { "Plan otplate", "(1 rata u iznosu od 40.00, 3 rata u iznosu od 120.00)", "2027-04-01" };
        // Due at midnight of the 16th, issued on the 1st: 15 days, also where the dates carry
        // their offset.
        const QString due = QStringLiteral("Valuta: 2026-12-16 (15 dana)");
        const QList<Expectation> expectations {
            { "invoice.lrxml",
              common + fiscal + plan
                  + QStringList { "Plaćanja:", cash, "130.30", instalments, "UG-7", "400.00", "459.80", "79.80",
                                  "530.30", "90.30", "440.00", "24.20", "Serija: B7", "DOT:", "2325", due, "Izdao: Marko Markovic", "Povezani računi:", "PC1-9", "Montaza ranije",
                                  "Račun je važeći bez pečata!" },
              {} },
            { "invoice-tax-free.lrxml",
              common.mid(0, 6) + common.mid(7) + fiscal
                  + QStringList { "100.000", "380.00", "20.00", "25.000", "8.264", "438.26", "Ukupno bez PDV-a",
                                  "Račun je važeći bez pečata!" },
              { "Plaćanja:", "(15 dana)", "ab123cd456/9/2026/xy789zz001" } },
            { "return.lrxml", common + plan + QStringList { cash, "530.30", due }, { "IKOF", "Serija: B7" } },
            { "trial.lrxml", common + plan + QStringList { due }, { "IKOF" } },
            { "item-list.lrxml",
              common + plan + QStringList { "484.00", "84.00", "400.00", "554.50", "Povezani računi:", due },
              { "IKOF: A1B2C3D4E5F60718293A4B5C6D7E8F90", "Plaćanja:", "24.20" } },
            { "deposit.lrxml", QStringList { numbered, "2026-12-01 10:15:00", cash, "130.30" } + fiscal, {} },
            { "installment.lrxml",
              QStringList { "Plan otplate PC1-17", "<b>Kupac</b> & Co", "530.30", due } + plan, { "IKOF" } },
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
            REQUIRE_DATABASE();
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
            REQUIRE_DATABASE();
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
            REQUIRE_DATABASE();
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
            REQUIRE_DATABASE();
        const int reportId = value(QStringLiteral(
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
        QVERIFY2(text.contains(invoiceTypeName() + QStringLiteral(" PC1-17")) && text.contains(QLatin1String("530.30")),
                 qPrintable(text));
        QCOMPARE(qrCodes(pdf), kUrl);
    }
};

QTEST_MAIN(TestShippedReports)
#include "tst_shippedreports.moc"
