// The e-fiscal fiscaliser against a fake back-office server: what one fiscalisation
// writes, the server's replies good, failed and malformed, and local signing.
#include "efifixture.h"
#include "fiscal/efi/corvalenfiscalizer.h"
#include "fiscal/efi/fiscalcodejournal.h"
#include "logcapture.h"
#include "net/sync.h"
#include "registered.h"
#include "sim/httptestserver.h"
#include "switchablecipher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <ctime>

using namespace EfiFixture;

namespace {
/// A report printer as the receipt printer offers it: records the periods asked for.
class EFIThermalPrinter : public QObject
{
    Q_OBJECT
public:
    QList<QDateTime> asked;
public slots:
    void printReport(QDateTime from, QDateTime to) { asked << from << to; }
};
} // namespace

class TestCorvalenFiscalizer : public QObject
{
    Q_OBJECT

    SwitchableCipher *m_cipher = nullptr;
    HttpTestServer *m_server = nullptr;

    void configure(CorvalenFiscalizer &fiscalizer)
    {
        fiscalizer.setObjectName(QStringLiteral("efi"));
        fiscalizer.setCompany(kTin);
        fiscalizer.setStore(kStore);
        fiscalizer.setDevice(kDevice);
        fiscalizer.setSoftware(kSoftware);
        fiscalizer.setVerifyUrl(QStringLiteral("https://verify.test/ic#verify"));
    }
    QJsonObject lastSent() const { return QJsonDocument::fromJson(m_server->requests().last().body).object(); }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Podgorica");
        tzset();
        m_cipher = new SwitchableCipher;
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->listen());
        Sync::instance()->setUrl(m_server->url(QStringLiteral("/sync")));
        QVERIFY(EfiFixture::loadSharedModels());
        LinesFixture::article(1, 12.10, 21);
        JobCenter::createInstance();
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }
    void cleanup() { m_cipher->setOn(false); }

    void serverReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("fiscalised");
        QTest::newRow("code") << QByteArray(R"({"document":{"note":"sa servera","id":999,"nepostoji":1,
                                 "fiscal":{"code":"JIKR-1","id":999,"nepostoji":2}},"request":"<x/>"})")
                              << "JIKR-1"
                              << "" << true;
        QTest::newRow("fiscal error") << QByteArray(R"({"document":{"fiscal":{"error":"PIB nije registrovan"}}})") << ""
                                      << "Greška fiskalizacije PIB nije registrovan" << false;
        QTest::newRow("document error") << QByteArray(R"({"document":{"error":{"text":"Odbijeno"}}})") << ""
                                        << "Greška fiskalizacije: Odbijeno" << false;
        QTest::newRow("empty reply") << QByteArray("{}") << ""
                                     << "Greška fiskalizacije: Odgovor prazan" << false;
        QTest::newRow("no code, no error") << QByteArray(R"({"document":{"fiscal":{"url":"x"}}})") << ""
                                           << "" << false;
        QTest::newRow("fiscal not an object")
            << QByteArray(R"({"document":{"fiscal":"JIKR-2"}})") << ""
            << "Greška fiskalizacije: fiskalni podaci u odgovoru nisu objekat" << false;
        QTest::newRow("numeric code") << QByteArray(R"({"document":{"fiscal":{"code":17}}})") << ""
                                      << "" << false;
    }
    void serverReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QFETCH(bool, fiscalised);
        EFI_SQLITE_DATABASE();
        m_server->setReply(200, reply, "Content-Type: application/json\r\n");
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 7));
        const int id = document.id();
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        QCOMPARE(lastSent().value(QStringLiteral("command")).toString(), QStringLiteral("fiscalize"));
        const QJsonObject sentFiscal
            = lastSent().value(QStringLiteral("document")).toObject().value(QStringLiteral("fiscal")).toObject();
        QCOMPARE(sentFiscal.value(QStringLiteral("number")).toString(),
                 QStringLiteral("%1/7/%2/%3").arg(kStore).arg(document.issueDate().date().year()).arg(kDevice));
        QCOMPARE(document.fiscal->code(), code);
        QCOMPARE(fiscalizer.lastError(), error);
        QCOMPARE(document.fiscalId(), fiscalised ? id : 0);
        // The reply cannot move the document or its record onto another row.
        QCOMPARE(document.id(), id);
        QVERIFY(document.fiscal->id() == id || document.fiscal->id() == 0);
        if (fiscalised) {
            QCOMPARE(document.note(), QStringLiteral("sa servera"));
            QVERIFY(log.contains(QtWarningMsg, "nepostoji"));
        }
        QVERIFY(!fiscalizer.busy());
    }

    // The scenario's example address (or none) names no server: the fiscalisation, as the
    // deposit's, says the fiscaliser has no server address, and nothing is sent.
    void withoutAServerAddressNothingIsSent_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("the scenario's example") << "https://server.kelvora.me/api/pos";
        QTest::newRow("none") << "";
    }
    void withoutAServerAddressNothingIsSent()
    {
        QFETCH(QString, address);
        EFI_SQLITE_DATABASE();
        Sync *sync = Sync::instance();
        const QString loopbackUrl = sync->url();
        sync->setUrl(address);
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 7));
        const int sent = m_server->requests().size();
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        sync->setUrl(loopbackUrl);
        QCOMPARE(m_server->requests().size(), sent);
        QCOMPARE(fiscalizer.lastError(), QStringLiteral("Greška fiskalizacije: fiskalizator nema adresu servera"));
        QVERIFY(document.fiscal->code().isEmpty());
        QCOMPARE(document.fiscalId(), 0);
        QVERIFY(!fiscalizer.busy());
    }

    // The till's token goes to an HTTPS server only, unless the shop allows plain HTTP: a
    // refused fiscalisation fails with that reason and nothing reaches the server. 0.0.0.0
    // reaches this machine's test server, but it is no loopback address: it stands for a
    // server on the shop's network.
    void aServerWithoutHttpsGetsNoToken_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::newRow("refused") << false;
        QTest::newRow("allowPlainHttp") << true;
    }
    void aServerWithoutHttpsGetsNoToken()
    {
        QFETCH(bool, allowed);
        EFI_SQLITE_DATABASE();
        m_server->setReply(200, R"({"document":{"fiscal":{"code":"JIKR-3"}}})", "Content-Type: application/json\r\n");
        Sync *sync = Sync::instance();
        const QString loopbackUrl = sync->url();
        sync->setUrl(QStringLiteral("http://0.0.0.0:%1/sync").arg(m_server->port()));
        sync->setToken(QStringLiteral("fiksni"));
        sync->setAllowPlainHttp(allowed);
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 7));
        const int sent = m_server->requests().size();
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        sync->setUrl(loopbackUrl);
        sync->setToken(QString());
        sync->setAllowPlainHttp(false);
        QCOMPARE(m_server->requests().size(), sent + (allowed ? 1 : 0));
        QCOMPARE(fiscalizer.lastError(),
                 allowed ? QString() : QStringLiteral("Greška fiskalizacije: Sinhronizacija isključena: server nije HTTPS"));
        QCOMPARE(document.fiscal->code(), allowed ? QStringLiteral("JIKR-3") : QString());
        QCOMPARE(log.contains(QtCriticalMsg, QStringLiteral("server nije HTTPS")), !allowed);
    }

    // The server's code is not lost to a save that fails after its reply: the job fails,
    // the code goes into the journal, and the next attempt stores it without asking the
    // server again.
    void codeSurvivesAFailedSave_data() { TestDatabase::addDriverRows(); }
    void codeSurvivesAFailedSave()
    {
        EFI_DATABASE();
        WorkingFolder folder;
        m_server->setReply(200, R"({"document":{"fiscal":{"code":"JIKR-9"}}})", "Content-Type: application/json\r\n");
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 7));
        QVERIFY(refuseFiscalCodes(true));
        LogCapture log;
        log.setQuiet(true);
        {
            FiscalisationJob job;
            fiscalizer.fiscalize(&document);
            QCOMPARE(fiscalizer.lastError(), QStringLiteral("Fiskalizovan dokument %1 nije sacuvan").arg(document.id()));
            QVERIFY(job);
            QCOMPARE(job->errorCount(), 1);
        }
        QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Fiskalni kod JIKR-9 dokumenta %1 nije sacuvan").arg(document.id())));
        QCOMPARE(FiscalCodeJournal::codeOf(document.id()), QStringLiteral("JIKR-9"));
        QVERIFY(refuseFiscalCodes(false));
        const int asked = m_server->requests().size();
        Document again;
        again.dbSelect(document.id());
        fiscalizer.fiscalize(&again);
        QVERIFY2(fiscalizer.lastError().isEmpty(), qPrintable(fiscalizer.lastError()));
        QCOMPARE(m_server->requests().size(), asked);
        QCOMPARE(storedFiscal(document.id()), QVariantList({ "JIKR-9", document.id() }));
        QVERIFY(FiscalCodeJournal::codeOf(document.id()).isEmpty());
    }

    // A document whose local signature cannot be saved is not registered: its code would
    // have nowhere to go.
    void unsavedSignatureStopsBeforeRegistering()
    {
        EFI_SQLITE_DATABASE();
        m_cipher->setOn(true);
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        QVERIFY(oneLineSale(document, 1, 1, 7));
        QVERIFY(refuseFiscalCodes(true, QStringLiteral("signature")));
        const int asked = m_server->requests().size();
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        QCOMPARE(fiscalizer.lastError(),
                 QStringLiteral("Dokument %1 nije sacuvan, fiskalizacija prekinuta").arg(document.id()));
        QCOMPARE(m_server->requests().size(), asked);
        QVERIFY(!fiscalizer.busy());
    }

    void localSigning_data()
    {
        QTest::addColumn<bool>("signer");
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("signedLocally");
        QTest::newRow("valid signer") << true << kStore << 1 << true;
        QTest::newRow("no valid signer") << false << kStore << 1 << false;
        QTest::newRow("empty issuer-code line") << true << "" << 1 << false;
        QTest::newRow("zero total") << true << kStore << 0 << false;
    }
    void localSigning()
    {
        QFETCH(bool, signer);
        QFETCH(QString, store);
        QFETCH(int, item);
        QFETCH(bool, signedLocally);
        EFI_SQLITE_DATABASE();
        m_cipher->setOn(signer);
        m_server->setReply(200, R"({"document":{"fiscal":{"code":"JIKR-1"}}})", "Content-Type: application/json\r\n");
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        fiscalizer.setStore(store);
        Document document;
        if (item)
            document.documentItemModel->add(line(item, 1));
        QVERIFY(completeSale(document, 1, 7, false));
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        const QString iic = document.fiscal->signature();
        QCOMPARE(!iic.isEmpty(), signedLocally);
        QCOMPARE(!document.fiscal->url().isEmpty(), signedLocally);
        if (signedLocally) {
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(iic).hasMatch());
            QVERIFY(document.fiscal->url().startsWith(QStringLiteral("https://verify.test/ic#verify?iic=") + iic));
            QVERIFY(log.contains(QtDebugMsg, "Dokument lokalno potpisan"));
        }
        if (store.isEmpty())
            QVERIFY(log.contains(QtWarningMsg, "Nedostaje fiskalni kod radnje za kreiranje potpisa"));
        if (!item)
            QVERIFY(!document.fiscal->value(QStringLiteral("amount")).isValid() || document.fiscal->amount() == 0);
    }

    void statusOtherThanOkIsRefused()
    {
        CorvalenFiscalizer fiscalizer;
        configure(fiscalizer);
        Document document;
        document.setStatus(QStringLiteral("open"));
        const int before = m_server->requests().size();
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.fiscalize(&document);
        QVERIFY(log.contains(QtCriticalMsg, "Dokument nema potreban status, fiskalizacija odbijena"));
        QVERIFY(document.fiscal->number().isEmpty());
        QCOMPARE(m_server->requests().size(), before);
    }

    void newestFiscaliserIsTheInstance()
    {
        CorvalenFiscalizer first;
        CorvalenFiscalizer second;
        QCOMPARE(Fiscalizer::instance(), &second);
        QVERIFY(second.is(QStringLiteral("Sync")));
    }

    void summaryReportNeedsExactlyOnePrinter()
    {
        CorvalenFiscalizer fiscalizer;
        const QDateTime from(QDate(2024, 7, 1), QTime(0, 0));
        const QDateTime to(QDate(2024, 7, 31), QTime(23, 59));
        LogCapture log;
        log.setQuiet(true);
        fiscalizer.sumReport(from, to);
        QCOMPARE(log.count(QtCriticalMsg, "Nije projadjen objekat klase EFIThermalPrinter "), 1);
        EFIThermalPrinter printer;
        {
            Registered one(QStringLiteral("/printer"), &printer);
            fiscalizer.sumReport(from, to);
            QCOMPARE(printer.asked, QList<QDateTime>({ from, to }));
            EFIThermalPrinter other;
            Registered two(QStringLiteral("/printer2"), &other);
            fiscalizer.sumReport(from, to);
            QCOMPARE(log.count(QtCriticalMsg, "Nije projadjen objekat klase EFIThermalPrinter "), 2);
            QCOMPARE(printer.asked.size(), 2);
        }
    }
};

QTEST_MAIN(TestCorvalenFiscalizer)
#include "tst_corvalenfiscalizer.moc"
