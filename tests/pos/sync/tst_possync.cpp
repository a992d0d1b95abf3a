// The synchroniser against a fake back-office server: the request envelope, what a send
// returns for every kind of broken exchange, the clone and the push on the thread pool
// with the merge of their replies into the local tables.
#include "../engine/enginedatabase.h"
#include "db/baza.h"
#include "net/sync.h"
#include "pos/payments/paymenttypemodel.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"
#include "sim/httptestserver.h"
#include "pos/sync/documentuploader.h"
#include "tempworkdir.h"
#include "pos/catalogue/filemodel.h"
#include "access/cards/card.h"
#include "pos/documents/documenttypemodel.h"
#include "pos/documents/opendocumentmodel.h"
#include "pos/payments/documentpaymentmodel.h"
#include "pos/documents/documentitemmodel.h"

#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TestPosSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<BackOfficeServer> m_server;

    static QVariant scalar(const QString &sql)
    {
        QSqlQuery query(BazaTestDatabase::connection());
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        Sync::instance()->setToken(QString());
    }
    void init()
    {
        m_log.reset(new LogCapture);
        m_log->setQuiet(true);
        m_server.reset(new BackOfficeServer);
        QVERIFY(m_server->listen());
        Sync::instance()->setRequestTimeout(30000);
    }
    void cleanup()
    {
        m_server.reset();
        m_log.reset();
        Baza::setDialogRunner(nullptr);
    }
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    // Query pairs go in as undecoded strings, a later pair wins, and "time" is always the
    // clock's own.
    void envelope_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QVariantMap>("members");
        QTest::newRow("one pair") << "?id=3" << QVariantMap { { "id", "3" } };
        QTest::newRow("later wins") << "?id=3&id=4" << QVariantMap { { "id", "4" } };
        QTest::newRow("pair without value") << "?a=1&b" << QVariantMap { { "a", "1" } };
        QTest::newRow("no query") << "" << QVariantMap {};
        QTest::newRow("two question marks") << "?id=3?x=1" << QVariantMap {};
        QTest::newRow("escapes stay") << "?n=a%20b" << QVariantMap { { "n", "a%20b" } };
        QTest::newRow("login replaced") << "?login=x" << QVariantMap { { "login", "x" } };
    }
    void envelope()
    {
        QFETCH(QString, query);
        QFETCH(QVariantMap, members);
        PosSync sync;
        sync.setUrl(m_server->url("/sync" + query));
        QCOMPARE(Sync::instance()->url(), m_server->url("/sync" + query));
        const QJsonObject envelope = sync.jsonObjectInit();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            QCOMPARE(envelope.value(it.key()).toString(), it.value().toString());
        if (!members.contains("login"))
            QCOMPARE(envelope.value("login").toObject().value("username").toString(), QString("marko"));
        QVERIFY(envelope.value("time").isObject());
        QCOMPARE(envelope.size(), members.size() + (members.contains("login") ? 1 : 2));
    }

    // -1 whenever no usable reply came, with the transport's text; 1 for a refusal; else
    // the error count.
    void syncResult_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("applied") << int(BackOfficeServer::NoFault) << QByteArray("{\"id\":1}") << 0 << "";
        QTest::newRow("empty object") << int(BackOfficeServer::NoFault) << QByteArray("{}") << -1 << "";
        QTest::newRow("refused") << int(BackOfficeServer::NoFault) << QByteArray("{\"error\":{\"text\":\"ne\"}}") << 1 << "ne";
        QTest::newRow("clock error counts")
            << int(BackOfficeServer::NoFault) << QByteArray("{\"time\":{\"error\":{\"text\":\"sat\"}}}") << 1 << "sat";
        QTest::newRow("not json") << int(BackOfficeServer::NotJson) << QByteArray("{}") << -1 << "Primljeni dokument";
        QTest::newRow("http 500") << int(BackOfficeServer::ServerError) << QByteArray("{}") << -1 << "NetworkError: ";
        QTest::newRow("dropped") << int(BackOfficeServer::CloseWithoutAnswer) << QByteArray("{}") << -1 << "NetworkError: ";
        QTest::newRow("cut body") << int(BackOfficeServer::StopMidBody) << QByteArray("{\"id\":1,\"name\":\"x\"}") << -1
                                  << "NetworkError: ";
        QTest::newRow("silent server") << int(BackOfficeServer::Delay) << QByteArray("{}") << -1
                                       << "NetworkError: Server ne odgovara";
    }
    void syncResult()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QFETCH(QString, error);
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync?id=3"));
        m_server->setReply("select", reply);
        m_server->setFault(BackOfficeServer::Fault(fault), 3000);
        Sync::instance()->setRequestTimeout(400);
        QJsonObject request = sync.jsonObjectInit();
        request.insert("command", "select");
        QCOMPARE(sync.sync(request), result);
        if (error.isEmpty())
            QVERIFY2(sync.lastError().isEmpty(), qPrintable(sync.lastError()));
        else
            QVERIFY2(sync.lastError().startsWith(error), qPrintable(sync.lastError()));
        QCOMPARE(m_server->lastRequest().query.value("id"), QString("3"));
        QCOMPARE(m_server->lastRequest().body.value("id").toString(), QString("3"));
    }

    // A clone replaces whole tables, but an empty user list never empties the users.
    void cloneMerge_data() { TestDatabase::addDriverRows(); }
    void cloneMerge()
    {
        ENGINE_DATABASE();
        PosSync sync;
        PaymentTypeModel *types = PaymentTypeModel::instance();
        QJsonArray rows;
        for (Record *record : types->map)
            rows.append(record->toJsonObject());
        rows.append(QJsonObject { { "id", 40 }, { "name", "Cek" }, { "active", 1 } });
        const int users = sync.userModel()->rowCount();
        const QJsonObject reply { { "payment_type", rows }, { "user", QJsonArray() } };
        QCOMPARE(sync.readResponse(reply, "clone"), 1);
        QCOMPARE(scalar("SELECT name FROM payment_type WHERE id = 40").toString(), QString("Cek"));
        QCOMPARE(scalar("SELECT count(*) FROM payment_type").toInt(), 3);
        QCOMPARE(sync.userModel()->rowCount(), users);
        QCOMPARE(scalar("SELECT count(*) FROM user").toInt(), 1);
        types->load();
        types->removeId(40);
    }

    // The clone runs on the pool after the question; a second start meanwhile is dropped,
    // and the engine's thread keeps serving while it waits.
    void cloneOnPool()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        QJsonArray rows;
        for (Record *record : PaymentTypeModel::instance()->map)
            rows.append(record->toJsonObject());
        rows.append(QJsonObject { { "id", 41 }, { "name", "Virman" }, { "active", 1 } });
        m_server->setTable("payment_type", rows);
        m_server->setFault(BackOfficeServer::Delay, 600);
        Baza::setDialogRunner([](QDialog *) { return int(QMessageBox::Ok); });
        sync.pull();
        QVERIFY(sync.backgroundFuture().isRunning());
        sync.push();
        QVERIFY(m_log->contains(QtWarningMsg, "Job is allready running"));
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(m_server->lastRequest().body.value("command").toString(), QString("clone"));
        QCOMPARE(scalar("SELECT name FROM payment_type WHERE id = 41").toString(), QString("Virman"));
        PaymentTypeModel::instance()->load();
        PaymentTypeModel::instance()->removeId(41);
    }

    void declinedPullStartsNothing()
    {
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        Baza::setDialogRunner([](QDialog *dialog) {
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == "Odustani")
                    button->click();
            return 0;
        });
        sync.pull();
        QVERIFY(!sync.backgroundFuture().isRunning());
        QVERIFY(m_server->requests().isEmpty());
    }

    // Confirmed shifts and documents get their remote ids and leave the sent lists; an
    // unconfirmed one counts and goes again with the next push.
    void pushConfirms_data() { TestDatabase::addDriverRows(); }
    void pushConfirms()
    {
        ENGINE_DATABASE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, '2026-12-17 09:00:00', 1, 'ok'), (8, '2026-12-17 09:00:00', 1, 'ok'), "
                                       "(9, '2026-12-17 09:00:00', 1, 'open'), (10, '2026-12-17 09:00:00', 4, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setUnconfirmed("document", { 8 });
        sync.pushJob(false);
        QJsonObject sent = m_server->lastRequest().body;
        QCOMPARE(sent.value("shift").toArray().size(), 1);
        QCOMPARE(sent.value("document").toArray().size(), 2);
        QVERIFY(scalar("SELECT remote_id FROM document WHERE id = 7").toInt() > 0);
        QVERIFY(!scalar("SELECT remote_version FROM shift WHERE id = 1").isNull());
        QVERIFY(scalar("SELECT remote_id FROM document WHERE id = 8").isNull());
        QCOMPARE(sync.sentDocumentIds(), QList<int> { 8 });

        m_server->setUnconfirmed("document", {});
        sync.pushJob(false);
        sent = m_server->lastRequest().body;
        QCOMPARE(sent.value("shift").toArray().size(), 0);
        QCOMPARE(sent.value("document").toArray().size(), 1);
        QVERIFY(scalar("SELECT remote_id FROM document WHERE id = 8").toInt() > 0);
        QVERIFY(sync.sentDocumentIds().isEmpty());
    }

    // The server may number a document, never retarget or reopen it.
    void confirmationWritesOnlyServerMembers()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, '2026-12-17 09:00:00', 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setHandler([](const QJsonObject &) {
            return QJsonObject { { "document", QJsonArray { QJsonObject { { "id", 7 }, { "remote_id", 70 }, { "number", 12 },
                                                                      { "status", "open" }, { "type_id", 4 } } } } };
        });
        sync.setAwaitingPrintId(7);
        // The engine's own printing opens a preview; only the request is checked here.
        disconnect(&sync, &PosCore::doPrintDocumentId, nullptr, nullptr);
        QSignalSpy print(&sync, &PosCore::doPrintDocumentId);
        sync.pushJob(false);
        QCOMPARE(scalar("SELECT number FROM document WHERE id = 7").toInt(), 12);
        QCOMPARE(scalar("SELECT status FROM document WHERE id = 7").toString(), QString("ok"));
        QCOMPARE(scalar("SELECT type_id FROM document WHERE id = 7").toInt(), 1);
        QCOMPARE(print.size(), 1);
        QCOMPARE(sync.awaitingPrintId(), 0);
    }

    // A pulled file lands under data/image/ only with a plain name.
    void pullFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("plain") << "k1.png" << true;
        QTest::newRow("up and out") << "../x" << false;
        QTest::newRow("absolute") << "/etc/x" << false;
    }
    void pullFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, written);
        ENGINE_SQLITE();
        TempWorkDir work;
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setHandler([name](const QJsonObject &request) {
            const int id = request.value("file").toObject().value("id").toInt();
            return QJsonObject { { "file", QJsonObject { { "id", id }, { "name", name }, { "data", QString("AQID") },
                                                         { "modified", 1700000000 } } } };
        });
        QCOMPARE(sync.pullFileJob(77), 0);
        QCOMPARE(QFile::exists(work.filePath("data/image/" + name)), written);
        QCOMPARE(FileModel::instance()->map.contains(77), written);
        QVERIFY(!QFile::exists(work.filePath("x")));
        FileModel::instance()->removeId(77);
    }

    // A card the server cannot give is looked up in the local table.
    void findCardFallsBackOffline()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("INSERT INTO card (id, code, type) VALUES (5, 'C5', 'barcode')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->stopListening();
        sync.findCard("C5");
        QVERIFY(sync.currentCard());
        QCOMPARE(sync.currentCard()->id(), 5);
    }

    // A fiscalisation reply writes only what the server may set; a refusal saves nothing.
    void fiscalizeDocument_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("number");
        QTest::newRow("numbered") << QByteArray("{\"document\":{\"number\":31,\"status\":\"open\",\"type_id\":4}}") << true << 31;
        QTest::newRow("refused") << QByteArray("{\"error\":{\"text\":\"ne\"},\"document\":{\"number\":32}}") << false << 0;
        QTest::newRow("no reply") << QByteArray("{}") << false << 0;
    }
    void fiscalizeDocument()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, applied);
        QFETCH(int, number);
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, '2026-12-17 09:00:00', 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("fiscalize", reply);
        Document document;
        document.dbSelect(7);
        QCOMPARE(sync.fiscalizeDocumentJob(&document), applied);
        QCOMPARE(scalar("SELECT number FROM document WHERE id = 7").toInt(), number);
        QCOMPARE(scalar("SELECT status FROM document WHERE id = 7").toString(), QString("ok"));
        QCOMPARE(scalar("SELECT type_id FROM document WHERE id = 7").toInt(), 1);
    }

    void fiscalizeCash()
    {
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("fiscalize", "{\"deposit\":{\"code\":\"D-1\"}}");
        QCOMPARE(sync.fiscalizeDepositJob(50, EngineDatabase::now()), QString("D-1"));
        QCOMPARE(m_server->lastRequest().body.value("deposit").toObject().value("amount").toDouble(), 50.0);
        QCOMPARE(sync.fiscalizeWithdrawJob(50, EngineDatabase::now()), QString());
    }

    // A refused online check leaves the document unnumbered, unsent and unfiscalised.
    void refusedCheckoutCompletesNothing()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 4 WHERE id = 1"));
        DocumentTypeModel::instance()->map.value(1)->insert("sync", 4);
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("checkout", "{\"error\":{\"text\":\"odbijeno\"}}");
        Document document;
        document.setTypeId(1);
        document.setSupplierId(1);
        document.documentItemModel->add(EngineDatabase::line(1, 1));
        const bool completed = sync.completeDocument(&document);
        DocumentTypeModel::instance()->map.value(1)->insert("sync", 0);
        QVERIFY(!completed);
        QCOMPARE(document.number(), 0);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(sync.lastError(), QString("odbijeno"));
    }

    // A pulled invoice joins the current document once: its id and code are noted, its
    // lines and known payments merged, a differing price warned about.
    void pullInvoice()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        const QByteArray invoice = "{\"invoice\":{\"id\":15,\"type_id\":1,\"code\":\"R-15\",\"customer_id\":6,"
                                   "\"documentItem\":[{\"item_id\":1,\"quantity\":2,\"price\":4},"
                                   "{\"item_id\":99,\"quantity\":1,\"price\":1}],"
                                   "\"documentPayment\":[{\"payment_type_id\":1,\"price\":8},"
                                   "{\"payment_type_id\":77,\"price\":5}]}}";
        m_server->setReply("pull", invoice);
        sync.pullDocumentJob("invoice", 15);
        QCOMPARE(m_server->lastRequest().body.value("invoice").toInt(), 15);
        QVERIFY(current->description().endsWith("#[15]"));
        QVERIFY(current->note().contains("#[R-15]"));
        QCOMPARE(current->customerId(), 6);
        QCOMPARE(current->documentItemModel->rowCount(), 1);
        QVERIFY2(current->documentPaymentModel->rowCount() == 1,
                 qPrintable((m_log->texts(QtWarningMsg) + m_log->texts(QtCriticalMsg)).join("\n")));
        QVERIFY(m_log->contains(QtWarningMsg, "nije ista kao na uvezenom dokumentu"));
        QVERIFY(m_log->contains(QtWarningMsg, "Nepoznata vrsta placanja"));

        sync.pullDocumentJob("invoice", 15);
        QCOMPARE(sync.lastError(), QString("Dokument 15 je već pridružen"));
        QCOMPARE(current->documentItemModel->rowCount(), 1);

        const QJsonObject other { { "id", 16 }, { "type_id", 1 }, { "customer_id", 5 } };
        sync.loadDocumentFromJson(current, other);
        QVERIFY(m_log->contains(QtCriticalMsg, "odbijen, razlicit kupac"));
        QCOMPARE(current->customerId(), 6);
        sync.openDocumentModel()->removeCurrent();
    }

    // Only a compact empty "error" is success; the JSON goes percent-encoded in the field.
    void uploadDocument_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("compact") << QByteArray("{\"error\":\"\"}") << true;
        QTest::newRow("spaced") << QByteArray("{\"error\": \"\"}") << false;
        QTest::newRow("no error member") << QByteArray("{\"ok\":1}") << false;
    }
    void uploadDocument()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, accepted);
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status, note) VALUES "
                                       "(7, '2026-12-17 09:00:00', 1, 'ok', 'a&b=c')"));
        HttpTestServer web;
        QVERIFY(web.listen());
        web.setReply(200, answer);
        DocumentUploader uploader;
        uploader.setProperty("endpoint", web.url("/pos/parsedocs"));
        QCOMPARE(uploader.uploadDocument(7), accepted);
        const QByteArray body = web.requests().value(0).body;
        QVERIFY(body.startsWith("jsonpost=%5B"));
        QVERIFY(!body.contains('&'));
        QVERIFY(QByteArray::fromPercentEncoding(body.mid(9)).contains("a&b=c"));
    }

    // Going away while a push waits on a slow server neither hangs nor crashes.
    void quitWhilePushWaits()
    {
        ENGINE_SQLITE();
        auto sync = std::make_unique<PosSync>();
        sync->setUrl(m_server->url("/sync"));
        m_server->setFault(BackOfficeServer::Delay, 800);
        sync->push();
        QTRY_VERIFY_WITH_TIMEOUT(!m_server->requests().isEmpty() || sync->backgroundFuture().isFinished(), 10000);
        sync.reset();
    }
};

QTEST_MAIN(TestPosSync)
#include "tst_possync.moc"
