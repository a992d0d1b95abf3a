// A sale completed through the POS engine with the e-fiscal SOAP client as the
// installation's fiscaliser, registered with the fake tax service, on SQLite and MariaDB;
// the fiscal day's deposit and withdrawal; a refused registration.
#include "efiservice.h"
#include "enginedatabase.h"
#include "logcapture.h"
#include "net/opensslcipher.h"
#include "sim/fakedocumentprinter.h"
#include "sim/taxservicesim.h"
#include "testcertificate.h"

#include <QDomDocument>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {
QVariantList row(const QString &sql)
{
    return BazaTestDatabase::rows(sql).value(0);
}
} // namespace

class TestEfiSale : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    OpenSSLCipher *m_cipher = nullptr;
    TaxServiceSim *m_service = nullptr;
    std::unique_ptr<LogCapture> m_log;

    void configure(EFIClient &client) { EfiService::configure(client, *m_service); }

private slots:
    void initTestCase()
    {
        EfiService::fixTimeZone();
        m_cipher = EfiService::companySigner(m_dir, this);
        QVERIFY(m_cipher);
        QVERIFY(m_cipher->isValid());
        m_service = EfiService::startService(this);
        QVERIFY(m_service);
        QVERIFY(EngineDatabase::startTestProgram());
        // Message boxes of a failed fiscalisation are answered.
        Baza::setDialogRunner([](QDialog *dialog) {
            return int(qobject_cast<QMessageBox *>(dialog) ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    void init()
    {
        m_service->setMode(TaxServiceSim::Answer);
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
    }
    void cleanup()
    {
        m_log.reset();
        Fiscalizer::one = nullptr;
        Object::objectMap.remove(QStringLiteral("/tickets"));
        SystemClock::setFixed(EngineDatabase::now());
    }
    void cleanupTestCase()
    {
        Baza::setDialogRunner(nullptr);
        SystemClock::reset();
        SyncTables::dropMysqlSchema();
    }

    void saleRegistered_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("sqlite") << TestDatabase::SQLite << int(TaxServiceSim::Answer) << "";
        QTest::newRow("mariadb") << TestDatabase::MariaDB << int(TaxServiceSim::Answer) << "";
        QTest::newRow("sqlite, service fault")
            << TestDatabase::SQLite << int(TaxServiceSim::Fault) << "Neispravan zahtjev: PIB nije registrovan";
        QTest::newRow("sqlite, no answer") << TestDatabase::SQLite << int(TaxServiceSim::Delay) << "NetworkError: ";
    }
    void saleRegistered()
    {
        QFETCH(int, mode);
        QFETCH(QString, error);
        ENGINE_DATABASE();
        QVERIFY(EngineDatabase::openToday());
        EFIClient client;
        configure(client);
        QCOMPARE(Fiscalizer::instance(), &client);
        m_service->setMode(TaxServiceSim::Mode(mode));
        FakeDocumentPrinter tickets;
        Object::registerObject(QStringLiteral("/tickets"), &tickets);
        PosCore core;
        core.setPrinter(QStringLiteral("/tickets"));
        QSignalSpy failed(&core, &PosCore::fiscalReceiptFailed);

        Document document;
        document.init();
        document.setTypeId(1);
        document.setUserId(1);
        document.setSupplierId(EngineDatabase::kStoreId);
        document.documentItemModel->add(EngineDatabase::line(1, 2));
        document.documentItemModel->add(EngineDatabase::line(2, 1));
        document.documentPaymentModel->add(DocumentDatabase::payment(1, 10));
        QVERIFY(document.dbSave());
        QVERIFY(core.completeDocument(&document));

        const QVariantList stored
            = row(QStringLiteral("SELECT d.fiscal_id, f.code, f.signature, f.url, f.number "
                                 "FROM document d LEFT JOIN fiscal f ON f.id = d.id WHERE d.id = %1")
                      .arg(document.id()));
        if (!error.isEmpty()) {
            QVERIFY2(client.lastError().startsWith(error), qPrintable(client.lastError()));
            QVERIFY(stored.value(0).isNull());
            QVERIFY(stored.value(1).toString().isEmpty());
            // Signed locally, the receipt carries its issuer code and is registered later.
            QVERIFY(!stored.value(2).toString().isEmpty());
            QCOMPARE(failed.count(), 0);
            QCOMPARE(tickets.printed.size(), 1);
            return;
        }
        QVERIFY2(client.lastError().isEmpty(), qPrintable(client.lastError()));
        const TaxServiceSim::Received sent = m_service->requests().last();
        QVERIFY2(sent.problems.isEmpty(), qPrintable(sent.problems.join('\n')));
        QCOMPARE(stored.value(0).toInt(), document.id());
        QCOMPARE(stored.value(1).toString(), m_service->lastCode());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(stored.value(2).toString()).hasMatch());
        QVERIFY(stored.value(3).toString().startsWith(QStringLiteral("https://verify.test/ic#verify?iic=")
                                                      + stored.value(2).toString()));
        QCOMPARE(stored.value(4).toString(), QStringLiteral("bb123bb123/%1/2026/cc123cc123").arg(document.number()));
        QCOMPARE(tickets.printed.size(), 1);
    }

    void fiscalDayCashRegistered_data()
    {
        QTest::addColumn<bool>("deposit");
        QTest::newRow("deposit") << true;
        QTest::newRow("withdrawal") << false;
    }
    void fiscalDayCashRegistered()
    {
        QFETCH(bool, deposit);
        ENGINE_SQLITE();
        if (!deposit)
            QVERIFY(EngineDatabase::openToday());
        EFIClient client;
        configure(client);
        PosCore core;
        const int before = m_service->requests().size();
        if (deposit)
            core.startFiscalPeriod(25.5);
        else
            core.stopFiscalPeriod(35.5);
        QCOMPARE(m_service->requests().size(), before + 1);
        const TaxServiceSim::Received sent = m_service->requests().last();
        QVERIFY2(sent.problems.isEmpty(), qPrintable(sent.problems.join('\n')));
        const QDomElement cash = EfiService::requestOf(sent.body).firstChildElement(QStringLiteral("CashDeposit"));
        QCOMPARE(cash.attribute(QStringLiteral("Operation")),
                 deposit ? QStringLiteral("INITIAL") : QStringLiteral("WITHDRAW"));
        QCOMPARE(cash.attribute(QStringLiteral("CashAmt")),
                 deposit ? QStringLiteral("25.50") : QStringLiteral("35.50"));
        const QVariantList stored = row(QStringLiteral("SELECT d.fiscal_id, f.code FROM document d JOIN fiscal f "
                                                       "ON f.id = d.id WHERE d.type_id = %1")
                                            .arg(deposit ? 9 : 10));
        QVERIFY(stored.value(0).toInt() > 0);
        QCOMPARE(stored.value(1).toString(), m_service->lastCode());
    }
};

QTEST_MAIN(TestEfiSale)
#include "tst_efisale.moc"
