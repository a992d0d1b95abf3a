// An e-fiscal shop on the shipped scenario "pos-demo": installed through the installer
// wizard on a fresh database, its configuration built by the application in-process with
// the e-fiscal SOAP client as the fiscaliser, pointed at the loopback fake tax service, and
// the receipt printer's port writing into a file. The fiscal day opens with a registered
// deposit; a sale scanned and paid on the sales screen is registered (the request's
// enveloped signature checked by xmlsec1) and printed with its codes and a QR code that
// zbarimg reads back as the verification link; with the service down the next sale is
// kept, signed, printed and listed as not fiscalised; once the service is back, it is
// fiscalised late from the document browser with the cashier's reason. The service is down
// once stopped, once answering with a SOAP fault.
#include "efiservice.h"

#include "app/mainapp.h"
#include "core/job.h"
#include "core/object.h"
#include "core/systemclock.h"
#include "db/baza.h"
#include "fiscal/efi/efithermalprinter.h"
#include "gui/modaldialog.h"
#include "gui/modelselectdialog.h"
#include "gui/numpadlineedit.h"
#include "pos/backoffice/documentsearchform.h"
#include "pos/sales/paymentsform.h"
#include "pos/sales/retail.h"
#include "pos/sync/possync.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemmodel.h"
#include "trade/documents/document.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "trade/users/selectshiftuser.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include "bazatestdatabase.h"
#include "logcapture.h"
#include "scenarioinstall.h"
#include "sim/backofficeserver.h"
#include "sim/escpospaper.h"
#include "tempworkdir.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kShopTin = QStringLiteral("02345678");
const QString kShopStore = QStringLiteral("bb123bb123");
const QString kShopDevice = QStringLiteral("cc123cc123");
const QString kShopSoftware = QStringLiteral("ss123ss123");
const QString kShopVerifyUrl = QStringLiteral("https://verify.test/ic#verify");

QVariantList efiShopRow(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}

/// What zbarimg reads from a printed picture; a missing tool fails the comparison.
QString efiShopQrText(const QImage &image, const QString &dir)
{
    const QString png = dir + QStringLiteral("/receipt-qr.png");
    if (!EscPosPaper::savePng(image, png))
        return QStringLiteral("<picture not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), png });
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not run: %1>").arg(zbar.errorString());
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

/// The receipt printer's device file: the bytes written since the last look, decoded.
struct ReceiptPaperFile
{
    QString path;

    bool clear()
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    EscPosPaper take()
    {
        EscPosPaper paper;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            paper.feed(file.readAll());
        clear();
        return paper;
    }
};

/// Deletes what the configuration built: the objects at the configured `paths` that are no
/// widgets, then the windows with their pages. The models the program keeps for its whole
/// run stay, though they are registered as objects too.
void tearDownEfiShop(const QStringList &paths)
{
    QList<QPointer<QObject>> built;
    for (const QString &path : paths) {
        QObject *object = Object::objectMap.value(path);
        if (object && !object->isWidgetType())
            built << object;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() != Qt::Desktop)
            built << w;
    }
    Object::objectMap.clear();
    Fiscalizer::one = nullptr;
    for (const QPointer<QObject> &object : built)
        delete object.data();
    MainApp::one = nullptr;
}
} // namespace

class TestEfiShop : public QObject
{
    Q_OBJECT

    TaxServiceSim *m_service = nullptr;
    BackOfficeServer m_backOffice;
    // The paths of the objects the installed configuration creates.
    QStringList m_configured;

    // The problems the service found in the one request it got after the first `before`
    // (its checks include the enveloped signature, verified by xmlsec1 against the
    // company's certificate), or why there was not exactly one.
    QStringList newRequestProblems(int before) const
    {
        const QList<TaxServiceSim::Received> all = m_service->requests();
        if (all.size() != before + 1)
            return { QStringLiteral("%1 requests where one was expected").arg(all.size() - before) };
        return all.last().problems;
    }

    // Installs "pos-demo" through the wizard, answering the placeholder form as this shop.
    bool install(const QString &dir, const QString &printerFile, QStringList *asked, QString *error)
    {
        const QMap<QString, QString> answers {
            { QStringLiteral("Fiskalizator"), QStringLiteral("EFIClient") },
            { QStringLiteral("PIB preduzeca"), kShopTin },
            { QStringLiteral("Fiskalni kod magacina"), kShopStore },
            { QStringLiteral("Fiskalni kod kase"), kShopDevice },
            { QStringLiteral("Fiskalni kod softvera"), kShopSoftware },
            { QStringLiteral("Port stampaca racuna"), printerFile },
            { QStringLiteral("Port barkod citaca"), dir + QStringLiteral("/no-device-scanner") },
            { QStringLiteral("Url za sinhronizaciju"), m_backOffice.url(QStringLiteral("/api/pos")) },
            { QStringLiteral("Url poreske uprave"), m_service->url() },
            { QStringLiteral("Url provjere racuna"), kShopVerifyUrl },
            { QStringLiteral("Sertifikat"), dir + QStringLiteral("/data/certificate.p12") },
            { QStringLiteral("Lozinka sertifikata"), QStringLiteral("tajna") },
            { QStringLiteral("Adresa preduzeca"), QStringLiteral("Njegoseva 1, Podgorica") },
        };
        return ScenarioInstall::install(
            QStringLiteral("pos-demo"), QStringLiteral("Sef-2026"),
            [&](const QString &label, const QString &defaultValue) { return answers.value(label, defaultValue); },
            asked, error);
    }

    // Scans `barcodes` on the sales screen, takes `cash` and closes the sale with its
    // button; the id of the closed document, 0 when it did not close.
    int sell(Retail *screen, PosCore *core, const QStringList &barcodes, const QString &cash)
    {
        Document *sale = core->document();
        if (!sale)
            return 0;
        for (const QString &code : barcodes) {
            screen->searchString->setText(code);
            QTest::keyClick(screen->searchString, Qt::Key_Return);
        }
        if (sale->documentItemModel->rowCount() != barcodes.size())
            return 0;
        PaymentsForm *payments = screen->paymentsForm;
        auto *way = payments->findChild<QComboBox *>(QStringLiteral("placanjeComboBox"));
        auto *received = payments->findChild<NumpadLineEdit *>(QStringLiteral("received"));
        PaymentTypeModel *types = PaymentTypeModel::instance();
        way->setCurrentIndex(types->rows.indexOf(types->map.value(1)));
        received->setText(cash);
        if (!payments->addPayment())
            return 0;
        const int id = sale->id();
        screen->findChild<QToolButton *>(QStringLiteral("printDocument"))->click();
        if (!QTest::qWaitFor([&] { return core->document() && core->document()->id() != id; }, 30000))
            return 0;
        return id;
    }

private slots:
    void initTestCase()
    {
        EfiService::fixTimeZone();
        JobCenter::createInstance();
        m_service = EfiService::startService(this);
        QVERIFY(m_service);
        QVERIFY(m_backOffice.listen());
        MainApp::setInstallerRunner([] { return false; });
    }
    void cleanup()
    {
        tearDownEfiShop(m_configured);
        m_configured.clear();
        Baza::setDialogRunner(nullptr);
        ModalDialog::setRunner(nullptr);
        SystemClock::reset();
        m_service->setMode(TaxServiceSim::Answer);
        if (!m_service->isListening())
            m_service->listen(QHostAddress::LocalHost, QUrl(m_service->url()).port());
    }

    void eFiscalShop_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        // How the service is down for a while: stopped, or answering with a SOAP fault.
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("outageError");
        QTest::newRow("sqlite") << TestDatabase::SQLite << true << "NetworkError: ";
        QTest::newRow("mariadb") << TestDatabase::MariaDB << true << "NetworkError: ";
        QTest::newRow("sqlite, service faults")
            << TestDatabase::SQLite << false << "Neispravan zahtjev: PIB nije registrovan";
    }
    void eFiscalShop()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(bool, stopped);
        QFETCH(QString, outageError);
        KELVORA_TEST_DATABASE(db, driver);
        TempWorkDir work;
        SystemClock::setFixed(QDateTime(QDate::currentDate(), QTime(10, 0)));
        LogCapture log;
        log.setQuiet(true);

        // A fresh database with the schema, the company's certificate, the printer's node.
        Record::resetSchemaCache();
        QVERIFY(ScenarioInstall::prepareDatabase(db));
        QVERIFY(QDir(work.path()).mkpath(QStringLiteral("data")));
        QVERIFY(TestCertificate::instance().writePkcs12(work.filePath(QStringLiteral("data/certificate.p12")),
                                                        QStringLiteral("tajna")));
        ReceiptPaperFile paperFile { work.filePath(QStringLiteral("lp0")) };
        QVERIFY(paperFile.clear());

        QStringList asked;
        QString error;
        QVERIFY2(install(work.path(), paperFile.path, &asked, &error), qPrintable(error));
        QVERIFY2(asked.contains(QStringLiteral("Url provjere racuna")), qPrintable(asked.join(',')));
        for (const QVariantList &row : BazaTestDatabase::rows(QStringLiteral("SELECT path FROM object")))
            m_configured << row.value(0).toString();
        // The shop's catalogue as the back office delivers it.
        for (const char *sql :
             { "INSERT INTO item (id, type_id, tax_id, code, name, measure, price) VALUES "
               "(1, 1, 1, 'K1', 'Kafa', 'kom', 3.5), (2, 1, 2, 'V1', 'Voda', 'kom', 3)",
               "INSERT INTO item_barcode (id, item_id, barcode, quantity) VALUES "
               "(1, 1, '3890001000017', 1), (2, 2, '3890001000024', 1)",
               "INSERT INTO item_stock (id, subject_id, item_id, quantity) VALUES (1, 2, 1, 10), (2, 2, 2, 20)" })
            QVERIFY(BazaTestDatabase::exec(QString::fromLatin1(sql)));

        // The program builds the configured shop.
        Object::objectMap.clear();
        MainApp::one = nullptr;
        MainApp app(nullptr);
        app.init();
        QVERIFY2(!app.property("error").isValid(), qPrintable(app.property("error").toString()));
        // The models the program keeps for its whole run may come from an earlier row's
        // database: read afresh, as a new process would.
        ItemModel::instance()->loadTable();
        ItemBarcodeModel::instance()->load();
        ItemStockModel::instance()->load(0);
        FiscalClosureModel::instance()->load();

        auto *client = qobject_cast<EFIClient *>(Object::findObject(QStringLiteral("/efi")));
        QVERIFY(client);
        QCOMPARE(Fiscalizer::instance(), client);
        QCOMPARE(client->serviceUrl(), m_service->url());
        auto *core = qobject_cast<PosSync *>(Object::findObject(QStringLiteral("/pos-sync")));
        QVERIFY(core);
        QCOMPARE(core->documentPrinter(),
                 static_cast<DocumentPrinter *>(qobject_cast<EFIThermalPrinter *>(Object::findObject("/fp"))));
        auto *screen = qobject_cast<Retail *>(Object::findObject(QStringLiteral("/gui/tab/1h/1retail")));
        QVERIFY(screen);
        QVERIFY(Cipher::instance() && Cipher::instance()->isValid());

        // No message box or preview may wait for a person; none is expected.
        QStringList shown;
        Baza::setDialogRunner([&](QDialog *dialog) {
            shown << QString::fromLatin1(dialog->metaObject()->className()) + QLatin1Char(' ') + dialog->windowTitle();
            return int(QDialog::Rejected);
        });
        // The cashier on the shift closes each sale; a late fiscalisation asks its reason:
        // the service was not available (row 2).
        QStringList reasonTitles;
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *chooser = qobject_cast<SelectShiftUser *>(dialog)) {
                chooser->selectedUser = static_cast<User *>(UserModel::instance()->map.value(1));
                return int(QDialog::Accepted);
            }
            auto *select = qobject_cast<ModelSelectDialog *>(dialog);
            auto *view = select ? select->findChild<QAbstractItemView *>() : nullptr;
            if (!view)
                return int(QDialog::Rejected);
            reasonTitles << select->windowTitle();
            select->setProperty("index", view->model()->index(2, 0));
            return int(QDialog::Accepted);
        });

        // The fiscal day opens with a deposit registered with the service and printed.
        int requests = m_service->requests().size();
        core->startFiscalPeriod(100);
        QVERIFY2(newRequestProblems(requests).isEmpty(), qPrintable(newRequestProblems(requests).join('\n')));
        const QString depositCode = efiShopRow(QStringLiteral("SELECT f.code FROM document d JOIN fiscal f ON "
                                                              "f.id = d.id WHERE d.type_id = 9 AND d.fiscal_id = d.id"))
                                        .value(0)
                                        .toString();
        QCOMPARE(depositCode, m_service->lastCode());
        EscPosPaper depositPaper = paperFile.take();
        QVERIFY2(depositPaper.lines.contains(QStringLiteral("FCDC: ") + depositCode),
                 qPrintable(depositPaper.lines.join('\n')));

        // A sale scanned and paid in cash on the sales screen.
        requests = m_service->requests().size();
        const int saleId = sell(screen, core, { "3890001000017", "3890001000024" }, QStringLiteral("10"));
        QVERIFY2(saleId > 0, qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QVERIFY2(client->lastError().isEmpty(), qPrintable(client->lastError()));
        QVERIFY2(newRequestProblems(requests).isEmpty(), qPrintable(newRequestProblems(requests).join('\n')));
        QVERIFY(m_service->requests().last().body.contains("RegisterInvoiceRequest"));
        const QVariantList sale
            = efiShopRow(QStringLiteral("SELECT d.status, d.number, d.fiscal_id, f.code, f.signature, f.url, f.number "
                                        "FROM document d JOIN fiscal f ON f.id = d.id WHERE d.id = %1")
                             .arg(saleId));
        QCOMPARE(sale.mid(0, 3), QVariantList({ "ok", 1, saleId }));
        QCOMPARE(sale.value(3).toString(), m_service->lastCode());
        const QString iic = sale.value(4).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(iic).hasMatch());
        QVERIFY(m_service->requests().last().body.contains("IIC=\"" + iic.toLatin1() + '"'));
        const QString link = sale.value(5).toString();
        QVERIFY2(link.startsWith(kShopVerifyUrl + QStringLiteral("?iic=") + iic + QStringLiteral("&tin=") + kShopTin),
                 qPrintable(link));

        // The receipt on paper: its codes, and the QR code reads back as the link.
        EscPosPaper salePaper = paperFile.take();
        QVERIFY2(salePaper.unknown.isEmpty(), qPrintable(salePaper.unknown.join(',')));
        QVERIFY(salePaper.lines.contains(QStringLiteral("BROJ: ") + sale.value(6).toString()));
        QVERIFY(salePaper.lines.contains(QStringLiteral("IKOF: ") + iic));
        QVERIFY(salePaper.lines.contains(QStringLiteral("JIKR: ") + sale.value(3).toString()));
        QCOMPARE(salePaper.images.size(), 1);
        QCOMPARE(efiShopQrText(salePaper.images.first(), work.path()), link);
        QCOMPARE(salePaper.partialCuts, 1);

        // The service goes down: the next sale is closed, signed and printed without its
        // fiscal code, and the browser lists it among the documents not fiscalised.
        const quint16 servicePort = m_service->serverPort();
        if (stopped)
            m_service->close();
        else
            m_service->setMode(TaxServiceSim::Fault);
        const int lateId = sell(screen, core, { "3890001000024" }, QStringLiteral("3"));
        QVERIFY2(lateId > 0, qPrintable(log.texts(QtCriticalMsg).join('\n')));
        QVERIFY2(client->lastError().startsWith(outageError), qPrintable(client->lastError()));
        const QVariantList kept
            = efiShopRow(QStringLiteral("SELECT d.status, d.number, d.fiscal_id, f.code, f.signature FROM document d "
                                        "JOIN fiscal f ON f.id = d.id WHERE d.id = %1")
                             .arg(lateId));
        QCOMPARE(kept.value(0).toString(), QStringLiteral("ok"));
        QCOMPARE(kept.value(1).toInt(), 2);
        QVERIFY(kept.value(2).toInt() == 0);
        QVERIFY(kept.value(3).toString().isEmpty());
        const QString lateIic = kept.value(4).toString();
        QVERIFY(!lateIic.isEmpty());
        EscPosPaper keptPaper = paperFile.take();
        QVERIFY(keptPaper.lines.contains(QStringLiteral("IKOF: ") + lateIic));
        QVERIFY(keptPaper.lines.contains(QStringLiteral("JIKR: ")));

        // Twenty minutes on, the service is back; the document is fiscalised from the
        // browser's list of documents not fiscalised, and the cashier names the reason.
        if (stopped)
            QVERIFY(m_service->listen(QHostAddress::LocalHost, servicePort));
        m_service->setMode(TaxServiceSim::Answer);
        SystemClock::advance(20 * 60 * 1000);
        QVERIFY(reasonTitles.isEmpty());
        // The sales screen's menu entry "Pretraga dokumenata".
        screen->showDocumentSearch();
        DocumentSearchForm *browser = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            browser = browser ? browser : qobject_cast<DocumentSearchForm *>(w);
        QVERIFY(browser);
        browser->findChild<QRadioButton *>(QStringLiteral("radioButton_3"))->setChecked(true);
        browser->on_filter_clicked();
        auto *table = browser->findChild<QTableView *>();
        QVERIFY(table);
        // Listed there (beside the next sale, still open), the registered sale is not.
        QList<int> listed;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            table->selectRow(row);
            listed << browser->selected();
        }
        QVERIFY2(listed.contains(lateId) && !listed.contains(saleId), qPrintable(QString::number(listed.size())));
        table->selectRow(listed.indexOf(lateId));
        QCOMPARE(browser->selected(), QList<int>({ lateId }));
        requests = m_service->requests().size();
        QTest::mouseClick(browser->findChild<QToolButton *>(QStringLiteral("printReceipt")), Qt::LeftButton);
        QCOMPARE(reasonTitles, QStringList({ "Odaberi razlog za naknadnu fiskalizaciju" }));
        QVERIFY2(newRequestProblems(requests).isEmpty(), qPrintable(newRequestProblems(requests).join('\n')));
        // Sent late with its reason, under the issuer code the customer's receipt carries.
        QVERIFY(m_service->requests().last().body.contains("SubseqDelivType=\"SERVICE\""));
        QVERIFY(m_service->requests().last().body.contains("IIC=\"" + lateIic.toLatin1() + '"'));
        const QVariantList sent
            = efiShopRow(QStringLiteral("SELECT d.fiscal_id, f.code, f.signature, f.subsequent FROM document d "
                                        "JOIN fiscal f ON f.id = d.id WHERE d.id = %1")
                             .arg(lateId));
        QCOMPARE(sent.value(0).toInt(), lateId);
        QCOMPARE(sent.value(1).toString(), m_service->lastCode());
        QCOMPARE(sent.value(2).toString(), lateIic);
        QCOMPARE(sent.value(3).toString(), QStringLiteral("SERVICE"));

        // Both sales reach the back office, which numbers what it gets; they keep the
        // numbers they were fiscalised under.
        // The number saved late asked for a push of its own: the till runs one at a time,
        // so the one pushed here comes after it.
        QTRY_VERIFY_WITH_TIMEOUT(!core->backgroundFuture().isRunning(), 30000);
        core->pushJob(false);
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT number, remote_id > 0 FROM document WHERE id IN "
                                                       "(%1, %2) ORDER BY id")
                                            .arg(saleId)
                                            .arg(lateId)),
                 QList<QVariantList>({ { 1, 1 }, { 2, 1 } }));

        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
        // Nothing went wrong but what is not there: the tray of a screen without one, and
        // the service while it was down.
        QString critical;
        for (const QString &text : log.texts(QtCriticalMsg)) {
            if (!text.contains(outageError))
                critical += QStringLiteral("ERROR\t") + text + QLatin1Char('\n');
        }
        QVERIFY2(ScenarioInstall::criticalLines(critical).isEmpty(),
                 qPrintable(ScenarioInstall::criticalLines(critical).join('\n')));
    }
};

QTEST_MAIN(TestEfiShop)
#include "tst_efishop.moc"
