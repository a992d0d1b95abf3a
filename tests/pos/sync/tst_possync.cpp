// The synchroniser against a fake back-office server: the request envelope, what a send
// returns for every kind of broken exchange, the clone and the push on the thread pool
// with the merge of their replies into the local tables.
#include "app/registration.h"
#include "db/baza.h"
#include "enginedatabase.h"
#include "gui/modaldialog.h"
#include "net/sync.h"
#include "pos/sync/documentuploader.h"
#include "pos/sync/possync.h"
#include "pos/sync/pushbatch.h"
#include "pos/sync/unsentbarcodes.h"
#include "sim/backofficeserver.h"
#include "sim/httptestserver.h"
#include "tempworkdir.h"
#include "trade/cards/card.h"
#include "trade/catalogue/filemodel.h"
#include "trade/documents/documentitem.h"
#include "trade/documents/documentitemdiscount.h"
#include "trade/documents/documentitemdiscountmodel.h"
#include "trade/documents/documentitemmodel.h"
#include "trade/documents/documenttypemodel.h"
#include "trade/documents/fiscalclosuremodel.h"
#include "trade/documents/opendocumentmodel.h"
#include "trade/partners/subjecteditform.h"
#include "trade/partners/subjectsearchform.h"
#include "trade/payments/documentpayment.h"
#include "trade/payments/documentpaymentmodel.h"
#include "trade/payments/paymenttypemodel.h"

#include "core/job.h"
#include "core/systemclock.h"
#include "db/synctabletemplate.h"
#include "fiscal/framework/fiscalizer.h"
#include "gui/activeicon.h"
#include "gui/jsonselector.h"
#include "sim/fakefiscalizer.h"
#include "sim/fakefiscalprinterrig.h"
#include "trade/catalogue/collectionmodel.h"
#include "trade/catalogue/itembarcode.h"
#include "trade/catalogue/itembarcodemodel.h"
#include "trade/catalogue/itemimage.h"
#include "trade/catalogue/itemimagemodel.h"
#include "trade/documents/discount.h"
#include "trade/documents/discountmodel.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/localsubjects.h"
#include "trade/partners/subject.h"
#include "trade/partners/subjectmodel.h"
#include "trade/users/shift.h"
#include "trade/users/user.h"
#include "trade/users/usermodel.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
/// The jobs made while it lives, as they were when they finished.
struct FinishedJobs
{
    struct Seen
    {
        QString name;
        int errorCount = 0;
        QString lastError;
    };
    FinishedJobs()
    {
        if (!JobCenter::instance())
            JobCenter::createInstance();
        connection = QObject::connect(JobCenter::instance(), &JobCenter::jobCreated, [this](Job *job) {
            QObject::connect(job, &Job::finished, job, [this, job] {
                seen.append({ job->name(), job->errorCount(), job->lastError() });
            }, Qt::DirectConnection);
        });
    }
    ~FinishedJobs() { QObject::disconnect(connection); }
    Seen named(const QString &start) const
    {
        for (const Seen &job : seen)
            if (job.name.startsWith(start))
                return job;
        return { QStringLiteral("(none)"), -99, QString() };
    }
    Seen ending(const QString &end) const
    {
        for (const Seen &job : seen)
            if (job.name.endsWith(end))
                return job;
        return { QStringLiteral("(none)"), -99, QString() };
    }
    QList<Seen> seen;
    QMetaObject::Connection connection;
};

/// The shared subject model, loaded once for the program, as it was: when it goes, every
/// row added since leaves the model again, whatever became of the test.
struct SubjectsRestored
{
    SubjectsRestored()
        : ids(SubjectModel::instance()->map.keys())
    {
    }
    ~SubjectsRestored()
    {
        for (int id : SubjectModel::instance()->map.keys())
            if (!ids.contains(id))
                SubjectModel::instance()->removeId(id);
    }
    const QList<int> ids;
};

/// The shared barcode model as it was: rows added since leave it again, whatever became of
/// the test.
struct BarcodesRestored
{
    BarcodesRestored()
        : ids(ItemBarcodeModel::instance()->map.keys())
    {
    }
    ~BarcodesRestored()
    {
        for (int id : ItemBarcodeModel::instance()->map.keys())
            if (!ids.contains(id))
                ItemBarcodeModel::instance()->removeId(id);
    }
    const QList<int> ids;
};

/// The back office's subject table as a clone serves it (`table`). A pushed partner is
/// refused while `accepted` is false, else it gets the next of `ids` and joins the table;
/// pushed shifts and documents are confirmed. Answers on the server's thread.
struct ServerSubjects
{
    ServerSubjects(const bool *accepted, const QList<int> &ids)
        : accepted(accepted)
        , ids(ids)
    {
        for (Record *record : qAsConst(SubjectModel::instance()->map))
            table.append(record->toJsonObject());
    }
    QJsonObject answer(const QJsonObject &request)
    {
        QMutexLocker locker(&lock);
        const QString command = request.value("command").toString();
        if (command == "clone")
            return { { "subject", table } };
        if (command == "push" && !request.contains("subject"))
            return confirmed(request);
        if (command != "push")
            return {};
        if (!*accepted)
            return { { "subject", QJsonObject { { "error", QJsonObject { { "text", "PIB vec postoji" } } } } } };
        QJsonObject row = request.value("subject").toArray().first().toObject();
        pushed.append(row);
        row.insert("id", ids.value(pushed.size() - 1));
        row.insert("version", 1);
        table.append(row);
        return { { "subject", row } };
    }
    // The push of a till's shifts and documents: each confirmed under a remote id of its own.
    static QJsonObject confirmed(const QJsonObject &request)
    {
        QJsonObject reply;
        for (const char *table : { "shift", "document" }) {
            QJsonArray confirmations;
            for (const QJsonValue &row : request.value(table).toArray()) {
                const int id = row.toObject().value("id").toInt();
                confirmations.append(QJsonObject { { "id", id }, { "remote_id", 1000 + id } });
            }
            reply.insert(table, confirmations);
        }
        return reply;
    }
    const bool *accepted;
    QList<int> ids;
    QMutex lock;
    QJsonArray table;
    QList<QJsonObject> pushed;
};

/// A fiscal device that keeps the record on its own side (the Serbian one): no number on
/// the document.
class LeavesNoMark : public FakeFiscalizer
{
public:
    bool marksDocument() const override { return false; }
};

/// A fiscaliser that takes a printer's time: a receipt's number comes `printMs` after it
/// was asked for, and the engine's events flow meanwhile, as they do while a printer prints.
class PrintingFiscalizer : public FakeFiscalizer
{
public:
    int printMs = 80;
    void fiscalize(Document *document) override
    {
        QEventLoop printing;
        QTimer::singleShot(printMs, &printing, &QEventLoop::quit);
        printing.exec();
        FakeFiscalizer::fiscalize(document);
    }
};

/// True when `icon` shows what a fresh icon of the picture `base` shows in `state`.
bool iconShows(ActiveIcon *icon, const char *base, void (ActiveIcon::*state)())
{
    ActiveIcon expected;
    expected.setIcon(QIcon(QLatin1String(base)));
    (expected.*state)();
    return icon->icon().pixmap(32).toImage() == expected.icon().pixmap(32).toImage();
}

/// Answers a JSONSelector by choosing `rows` (none: cancel); notes the second column's title.
void chooseRows(const QList<int> &rows, QString *secondTitle)
{
    Baza::setDialogRunner([rows, secondTitle](QDialog *dialog) {
        auto *selector = qobject_cast<JSONSelector *>(dialog);
        if (!selector)
            return int(QDialog::Rejected);
        auto *view = selector->findChild<QTableView *>();
        *secondTitle = view->model()->headerData(1, Qt::Horizontal).toString();
        if (rows.isEmpty())
            return int(QDialog::Rejected);
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QMetaObject::invokeMethod(selector, "on_buttonBox_accepted");
        return selector->result();
    });
}
} // namespace

class TestPosSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<BackOfficeServer> m_server;

    /// The tests' morning as the program writes it into a date-time column.
    static QString morning() { return EngineDatabase::written(EngineDatabase::now().addSecs(-3600)); }

    static QVariant scalar(const QString &sql)
    {
        QSqlQuery query(BazaTestDatabase::connection());
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

    /// The estimate the installation ships: synchronised, not fiscalised, no stock moved.
    static constexpr int kEstimate = 4;

    /// An estimate of one coffee, ready to be completed.
    static Document *estimate()
    {
        auto *document = new Document;
        document->setTypeId(kEstimate);
        document->setUserId(1);
        document->documentItemModel->add(EngineDatabase::line(1, 1));
        return document;
    }

    /// A customer saved as the partner search saves it while synchronisation is off (the
    /// scenario's example address), with its tax number `code` (unique among subjects); its
    /// id, 0 when it was not saved.
    static int savedOffline(PosSync &engine, const char *name, const char *code = nullptr)
    {
        engine.setUrl(QStringLiteral("https://server.kelvora.me/api/pos?id=1"));
        auto *customer = new Subject;
        customer->setName(name);
        if (code)
            customer->insert(QStringLiteral("code"), QLatin1String(code));
        if (!engine.insertSubject(customer)) {
            delete customer;
            return 0;
        }
        return customer->id();
    }

    /// Both drivers, with a server that takes a pushed partner ("accepted") or refuses it.
    static void addServerTakesRows()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("sqlite") << TestDatabase::SQLite << true;
        QTest::newRow("mariadb") << TestDatabase::MariaDB << true;
        QTest::newRow("sqlite refused") << TestDatabase::SQLite << false;
        QTest::newRow("mariadb refused") << TestDatabase::MariaDB << false;
    }

    /// How many pushes the server got that carried the row `id` of `table`.
    int uploadsOf(const QString &table, int id) const
    {
        int uploads = 0;
        for (const BackOfficeServer::Request &request : m_server->requests()) {
            if (request.body.value("command").toString() != "push")
                continue;
            for (const QJsonValue &row : request.body.value(table).toArray())
                uploads += row.toObject().value("id").toInt() == id;
        }
        return uploads;
    }

    /// The records the wire test sends, each as its operation gets it.
    static Subject *wireSubject()
    {
        auto *subject = new Subject;
        subject->setName("Novi kupac");
        return subject;
    }
    static ItemBarcode *wireBarcode()
    {
        auto *barcode = new ItemBarcode;
        barcode->insert("item_id", 1);
        barcode->insert("barcode", "389");
        return barcode;
    }
    static Discount *wireDiscount()
    {
        auto *discount = new Discount;
        discount->insert("id", 3);
        discount->setReference("VIP-7");
        return discount;
    }
    /// The closed sale of row 7 as a push reads it.
    static Document *wireDocument()
    {
        auto *document = new Document;
        document->dbSelect(7);
        return document;
    }
    /// Each record's JSON form, compact, by the name the wire test gives it.
    static QMap<QString, QByteArray> recordForms()
    {
        const auto compact = [](Record *record) {
            const std::unique_ptr<Record> owned(record);
            return QJsonDocument(record->toJsonObject()).toJson(QJsonDocument::Compact);
        };
        auto *shift = new Shift;
        shift->dbSelect(1);
        return { { "subject", compact(wireSubject()) },
                 { "barcode", compact(wireBarcode()) },
                 { "discount", compact(wireDiscount()) },
                 { "document", compact(wireDocument()) },
                 { "shift", compact(shift) } };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(EngineDatabase::startTestProgram());
        // The modules' steps and the columns naming a partner, as the program adds them.
        Registration::addSchemaSteps();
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
        // Whatever a test had the synchroniser send is in the back office's vocabulary.
        const QStringList strays = m_server ? m_server->strayMembers() : QStringList();
        m_server.reset();
        m_log.reset();
        Baza::setDialogRunner(nullptr);
        // A pool thread keeps its SQLite connection for the life of the program; the next
        // test's database is another file, so the thread must open a new one.
        QThreadPool::globalInstance()->waitForDone();
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name != QLatin1String(QSqlDatabase::defaultConnection))
                QSqlDatabase::removeDatabase(name);
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(", ")));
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
            QCOMPARE(envelope.value("login").toObject().value("username").toString(), QString("kelvora"));
        QVERIFY(envelope.value("time").isObject());
        QCOMPARE(envelope.size(), members.size() + (members.contains("login") ? 1 : 2));
    }

    // A shift whose user is unknown: the request goes without "login", the engine says why
    // until the exchange's own outcome replaces it.
    void envelopeWithoutTheShiftsUser()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("select", "{\"id\":1}");
        Shift *shift = Shift::instance();
        const QVariant userId = shift->value("user_id");
        shift->insert("user_id", 999);
        QJsonObject request = sync.jsonObjectInit();
        const QString error = sync.lastError();
        request.insert("command", "select");
        const int result = sync.sync(request);
        shift->insert("user_id", userId);
        QVERIFY(shift->user());
        QVERIFY(!request.contains("login"));
        QVERIFY2(error.startsWith("Nije pronadjen korisnik za sinhronizaciju"), qPrintable(error));
        QCOMPARE(result, 0);
        QVERIFY(sync.lastError().isEmpty());
        QVERIFY(!m_server->lastRequest().body.contains("login"));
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

    // What each operation puts on the wire: the envelope around the command and its body,
    // member for member. A record travels in its own JSON form (@name below stands for it).
    void requestsOnTheWire_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("clone") << "clone" << QByteArray(R"({"command":"clone"})");
        QTest::newRow("push") << "push" << QByteArray(R"({"command":"push","document":[@document],"shift":[@shift]})");
        QTest::newRow("push partner") << "push partner" << QByteArray(R"({"command":"push","subject":[@subject]})");
        QTest::newRow("push barcode") << "push barcode" << QByteArray(R"({"command":"push","item_barcode":@barcode})");
        QTest::newRow("pull by kind") << "pull invoice" << QByteArray(R"({"command":"pull","invoice":15})");
        QTest::newRow("pull by filter") << "pull documents"
                                        << QByteArray(
                                               R"({"command":"pull","document":{"customer_id":6,"id":5,"type":1}})");
        QTest::newRow("pull unfiltered") << "pull all" << QByteArray(R"({"command":"pull","document":{}})");
        QTest::newRow("pull card") << "pull card"
                                   << QByteArray(R"({"card":{"code":"K9","type":"barcode"},"command":"pull"})");
        QTest::newRow("pull file") << "pull file" << QByteArray(R"({"command":"pull","file":{"id":77}})");
        QTest::newRow("pull stock") << "pull stock" << QByteArray(R"({"command":"pull","item_stock":[1]})");
        QTest::newRow("checkout discount")
            << "checkout discount" << QByteArray(R"({"command":"checkout","discount":@discount})");
        QTest::newRow("checkout document")
            << "checkout document" << QByteArray(R"({"command":"checkout","document":@document})");
        QTest::newRow("fiscalize document")
            << "fiscalize document" << QByteArray(R"({"command":"fiscalize","document":@document})");
        QTest::newRow("fiscalize deposit")
            << "fiscalize deposit"
            << QByteArray(R"({"command":"fiscalize","deposit":{"amount":50.5,"datetime":1700000000}})");
        QTest::newRow("fiscalize withdraw")
            << "fiscalize withdraw"
            << QByteArray(R"({"command":"fiscalize","withdraw":{"amount":7,"datetime":1700000000}})");
    }
    void requestsOnTheWire()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, "
                                       + morning() + ", 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync?id=3"));
        const QMap<QString, QByteArray> forms = recordForms();
        for (auto it = forms.cbegin(); it != forms.cend(); ++it)
            body.replace('@' + it.key().toUtf8(), it.value());
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000);
        if (operation == "clone")
            sync.cloneJob();
        else if (operation == "push")
            sync.pushJob(false);
        else if (operation == "push partner")
            sync.pushSubjectJob(std::unique_ptr<Subject>(wireSubject()).get());
        else if (operation == "push barcode")
            sync.pushItemBarcodeJob(std::unique_ptr<ItemBarcode>(wireBarcode()).get());
        else if (operation == "pull invoice")
            sync.pullDocumentJob("invoice", 15);
        else if (operation == "pull documents")
            sync.pullDocumentJob(QString(), 5, 1, 6);
        else if (operation == "pull all")
            sync.pullDocumentJob();
        else if (operation == "pull card")
            sync.pullCardJob("K9");
        else if (operation == "pull file")
            sync.pullFileJob(77);
        else if (operation == "pull stock") {
            sync.remoteStockModel()->setItemId(1);
            sync.pullStockJob();
        } else if (operation == "checkout discount")
            sync.checkoutDiscountJob(std::unique_ptr<Discount>(wireDiscount()).get());
        else if (operation == "checkout document")
            sync.checkoutDocumentJob(std::unique_ptr<Document>(wireDocument()).get());
        else if (operation == "fiscalize document")
            sync.fiscalizeDocumentJob(std::unique_ptr<Document>(wireDocument()).get());
        else if (operation == "fiscalize deposit")
            sync.fiscalizeDepositJob(50.5, at);
        else if (operation == "fiscalize withdraw")
            sync.fiscalizeWithdrawJob(7, at);
        QCOMPARE(m_server->requests().size(), 1);
        QJsonObject sent = m_server->lastRequest().body;
        // The envelope: the cashier, the register's id from the address and the clock.
        QCOMPARE(sent.take("login").toObject().value("username").toString(), QString("kelvora"));
        QCOMPARE(sent.take("id").toString(), QString("3"));
        QVERIFY(sent.take("time").isObject());
        QCOMPARE(QJsonDocument(sent).toJson(QJsonDocument::Compact), body);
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
        FinishedJobs jobs;
        QSignalSpy tree(sync.collectionModel(), &QAbstractItemModel::modelReset);
        QCOMPARE(sync.readResponse(reply, "clone"), 1);
        // A job per table, named with the rows held before and the rows received.
        QCOMPARE(jobs.named("Ažuriranje vrsta placanja").name, QString("Ažuriranje vrsta placanja: 6 => 7"));
        QVERIFY(!m_log->contains(QtWarningMsg, QStringLiteral("Argument missing")));
        // The collection tree is rebuilt after every clone, an empty one too, and only then.
        QCOMPARE(tree.size(), 1);
        QCOMPARE(sync.readResponse(QJsonObject(), "pull"), 0);
        QCOMPARE(tree.size(), 1);
        QCOMPARE(sync.readResponse(QJsonObject(), "clone"), 0);
        QCOMPARE(tree.size(), 2);
        QCOMPARE(scalar("SELECT name FROM payment_type WHERE id = 40").toString(), QString("Cek"));
        QCOMPARE(scalar("SELECT count(*) FROM payment_type").toInt(), 7);
        // The shared model holds what the table holds: the installation's six and the new one.
        QCOMPARE(types->map.keys(), QList<int>({ 1, 2, 3, 4, 5, 6, 40 }));
        QCOMPARE(types->rowCount(), 7);
        QCOMPARE(sync.userModel()->rowCount(), users);
        QCOMPARE(scalar("SELECT count(*) FROM user").toInt(), 2);

        // A row the server no longer lists goes with a clone, never with another command.
        QJsonArray without;
        for (const QJsonValue &row : rows)
            if (row.toObject().value("id").toInt() != 3)
                without.append(row);
        QCOMPARE(sync.readResponse(QJsonObject { { "payment_type", without } }, "pull"), 0);
        QCOMPARE(scalar("SELECT count(*) FROM payment_type WHERE id = 3").toInt(), 1);
        QCOMPARE(sync.readResponse(QJsonObject { { "payment_type", without } }, "clone"), 0);
        QCOMPARE(scalar("SELECT count(*) FROM payment_type WHERE id = 3").toInt(), 0);
        QVERIFY(!types->map.contains(3));
        // The rows as they were, for the tests after this one.
        rows.removeLast();
        QVERIFY2(sync.readResponse(QJsonObject { { "payment_type", rows } }, "clone") == 0,
                 qPrintable((m_log->texts(QtWarningMsg) + m_log->texts(QtCriticalMsg)).join('\n')));
        QCOMPARE(types->map.keys(), QList<int>({ 1, 2, 3, 4, 5, 6 }));
        QCOMPARE(scalar("SELECT active FROM payment_type WHERE id = 3").toInt(), 1);
        types->load();
    }

    // The tables a reply merges, each under its job, for the commands it belongs to: eleven
    // with every reply, eight more with a clone's. A member that is no array merges nothing
    // and still shows its job, with no rows received.
    void replyTables_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("everyReply");
        const QList<std::tuple<const char *, const char *, bool>> tables {
            { "subject", "Ažuriranje subjekata (%3): %1 => %2", true },
            { "subject_graph", "Ažuriranje subjekata (relacije) (%3): %1 => %2", true },
            { "payment_type", "Ažuriranje vrsta placanja: %1 => %2", true },
            { "discount", "Ažuriranje popusta: %1 => %2", true },
            { "tax", "Ažuriranje poreza: %1 => %2", true },
            { "tax_exempt", "Ažuriranje oslobođenja poreza: %1 => %2", true },
            { "collection", "Ažuriranje grupa artikala: %1 => %2", true },
            { "item", "Ažuriranje artikala: %1 => %2", true },
            { "item_graph", "Ažuriranje artikala (relacije): %1 => %2", true },
            { "item_image", "Ažuriranje slika artikala (relacije): %1 => %2", true },
            { "document_option", "Ažuriranje opcija za dokumente: %1 => %2", true },
            { "delivery_type", "Ažuriranje načina isporuke: %1 => %2", false },
            { "user", "Ažuriranje korisnika: %1 => %2", false },
            { "payment_terminal", "Ažuriranje platnih terminala: %1 => %2", false },
            { "collection_graph", "Ažuriranje grupa artikala (stablo) : %1 => %2", false },
            { "item_stock", "Ažuriranje zaliha: %1 => %2", false },
            { "item_barcode", "Ažuriranje barcode : %1 => %2", false },
            { "collection_item", "Ažuriranje artikala (stablo): %1 => %2", false },
            { "card", "Ažuriranje kartica : %1 => %2", false },
        };
        for (const auto &[member, job, everyReply] : tables)
            QTest::newRow(member) << member << QString::fromUtf8(job) << everyReply;
    }
    void replyTables()
    {
        QFETCH(QString, member);
        QFETCH(QString, job);
        QFETCH(bool, everyReply);
        ENGINE_SQLITE();
        PosSync sync;
        const auto jobShown = [&](const FinishedJobs &jobs, const QString &command) {
            // Escaped, the placeholders read "\%1" and so on.
            const QString pattern
                = QRegularExpression::escape(job).replace("\\%3", command).replace("\\%1", "\\d+").replace("\\%2", "0");
            const QRegularExpression name('^' + pattern + '$');
            return std::any_of(jobs.seen.cbegin(), jobs.seen.cend(),
                               [&](const FinishedJobs::Seen &seen) { return name.match(seen.name).hasMatch(); });
        };
        for (const QString command : { "clone", "pull", "checkout" }) {
            FinishedJobs jobs;
            QCOMPARE(sync.readResponse(QJsonObject { { member, QJsonObject() } }, command), 0);
            const bool merged = everyReply || command == "clone";
            QVERIFY2(jobShown(jobs, command) == merged, qPrintable(command));
            QCOMPARE(m_log->count(QtWarningMsg, "Clan \"" + member + "\" nije niz"), merged ? 1 : 0);
            m_log->clear();
        }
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
        QTRY_VERIFY(iconShows(sync.downloadIcon(), ":/RES/cloud-down.png", &ActiveIcon::success));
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
        // Type 2 is the one the installation ships unsynchronised.
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, " + morning() + ", 1, 'ok'), (8, " + morning() + ", 1, 'ok'), "
                                       "(9, " + morning() + ", 1, 'open'), (10, " + morning() + ", 2, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setUnconfirmed("document", { 8 });
        sync.pushJob(false);
        QJsonObject sent = m_server->lastRequest().body;
        QCOMPARE(sent.value("shift").toArray().size(), 1);
        QCOMPARE(sent.value("document").toArray().size(), 2);
        // Small integer columns go as numbers on every driver.
        const QJsonValue confirmLogin = sent.value("shift").toArray().first().toObject().value("confirm_login");
        QVERIFY2(confirmLogin.isDouble(), qPrintable(QJsonDocument(sent.value("shift").toArray()).toJson()));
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
        QVERIFY(iconShows(sync.uploadIcon(), ":/RES/cloud-up.png", &ActiveIcon::success));

        // Everything again: the confirmed too, never an open document or one of an unsynchronised type.
        sync.pushJob(true);
        sent = m_server->lastRequest().body;
        QCOMPARE(sent.value("shift").toArray().size(), 1);
        QList<int> ids;
        for (const QJsonValue &document : sent.value("document").toArray())
            ids << document.toObject().value("id").toInt();
        QVERIFY(ids.contains(7) && ids.contains(8));
        QVERIFY(!ids.contains(9) && !ids.contains(10));
    }

    // The server may number a document, never retarget or reopen it.
    void confirmationWritesOnlyServerMembers()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, " + morning() + ", 1, 'ok')"));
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
        QCOMPARE(m_log->count(QtWarningMsg, "sadrzi polja koja se ne upisuju"), 1);
        QCOMPARE(print.size(), 1);
        QCOMPARE(sync.awaitingPrintId(), 0);
    }

    // A number the back office gives a pushed document, with its code in the local form,
    // moves the counter of the series past it: the next local closing does not draw it.
    void serverNumberMovesTheCounter_data() { TestDatabase::addDriverRows(); }
    void serverNumberMovesTheCounter()
    {
        ENGINE_DATABASE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        auto closeSale = [] {
            auto document = std::make_unique<Document>();
            document->setTypeId(1);
            document->setSupplierId(EngineDatabase::kStoreId);
            document->setStatus(QStringLiteral("ok"));
            if (!document->generateDocumentNumber() || !document->dbSave())
                document.reset();
            return document;
        };
        const auto first = closeSale();
        QVERIFY(first);
        QCOMPARE(first->number(), 1);
        const QString prefix = first->code().section('.', 0, 2) + '.';
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        const int id = first->id();
        m_server->setHandler([id, prefix](const QJsonObject &) {
            return QJsonObject { { "document", QJsonArray { QJsonObject { { "id", id }, { "remote_id", 70 }, { "number", 5 },
                                                                      { "code", prefix + "5" } } } } };
        });
        sync.pushJob(false);
        QCOMPARE(scalar(QStringLiteral("SELECT code FROM document WHERE id = %1").arg(id)).toString(), prefix + "5");

        const auto next = closeSale();
        QVERIFY2(next, qPrintable(m_log->texts(QtCriticalMsg).join('\n')));
        QCOMPARE(next->code(), prefix + "6");
    }

    // The server's number never replaces the one a fiscal record was made with; an
    // unfiscalised document takes it.
    void confirmationKeepsAFiscalisedNumber_data()
    {
        QTest::addColumn<QString>("fiscal");
        QTest::addColumn<int>("number");
        QTest::newRow("signed") << "(7, 7, '', 'SIG')" << 4;
        QTest::newRow("fiscal number") << "(7, 7, 'bu/4/2026/cr', '')" << 4;
        QTest::newRow("not fiscalised") << QString() << 1006;
    }
    void confirmationKeepsAFiscalisedNumber()
    {
        QFETCH(QString, fiscal);
        QFETCH(int, number);
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status, number) VALUES "
                                       "(7, " + morning() + ", 1, 'ok', 4)"));
        if (!fiscal.isEmpty())
            QVERIFY(BazaTestDatabase::exec("INSERT INTO fiscal (id, document_id, number, signature) VALUES " + fiscal));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setHandler([](const QJsonObject &) {
            return QJsonObject { { "document", QJsonArray { QJsonObject {
                                                   { "id", 7 }, { "remote_id", 70 }, { "number", 1006 } } } } };
        });
        sync.pushJob(false);
        QCOMPARE(scalar("SELECT remote_id FROM document WHERE id = 7").toInt(), 70);
        QCOMPARE(scalar("SELECT number FROM document WHERE id = 7").toInt(), number);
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
                                       "(7, " + morning() + ", 1, 'ok')"));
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

    // An unnumbered document prints when its number comes, once, and only the latest one
    // waits; a numbered one prints at once and nothing waits any more.
    void printWaitsForTheNumber()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, " + morning() + ", 1, 'ok'), (8, " + morning() + ", 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        // The engine's own printing opens a preview; only the requests are counted here.
        disconnect(&sync, &PosCore::doPrintDocumentId, nullptr, nullptr);
        QSignalSpy print(&sync, &PosCore::doPrintDocumentId);
        m_server->setReply("fiscalize", "{\"document\":{\"number\":40}}");
        Document first;
        first.dbSelect(7);
        Document second;
        second.dbSelect(8);
        sync.autoPrintDocument(&first);
        sync.autoPrintDocument(&second);
        QCOMPARE(sync.awaitingPrintId(), 8);
        QVERIFY(sync.fiscalizeDocumentJob(&first));
        QVERIFY(print.isEmpty());
        QVERIFY(sync.fiscalizeDocumentJob(&second));
        QCOMPARE(print.size(), 1);
        QCOMPARE(print.first(), QVariantList({ 8, true, false }));
        QCOMPARE(sync.awaitingPrintId(), 0);
        QCOMPARE(scalar("SELECT number FROM document WHERE id = 8").toInt(), 40);

        sync.setAwaitingPrintId(7);
        Document numbered;
        numbered.insert("id", 9999);
        numbered.insert("number", 5);
        sync.autoPrintDocument(&numbered);
        QCOMPARE(sync.awaitingPrintId(), 0);
        QVERIFY(m_log->contains(QtDebugMsg, "Printing document"));
    }

    // A pulled line's discount is an amount off through the default discount; a vanishing
    // one is no discount, and without a default discount none is applied.
    void pulledLineDiscount_data()
    {
        QTest::addColumn<double>("discount");
        QTest::addColumn<bool>("withDefault");
        QTest::addColumn<bool>("applied");
        QTest::newRow("amount") << 0.01 << true << true;
        QTest::newRow("vanishing") << 1e-13 << true << false;
        QTest::newRow("no default discount") << 0.01 << false << false;
    }
    void pulledLineDiscount()
    {
        QFETCH(double, discount);
        QFETCH(bool, withDefault);
        QFETCH(bool, applied);
        ENGINE_SQLITE();
        PosSync sync;
        if (withDefault) {
            auto *base = new Discount;
            base->loadJsonObject(QJsonObject { { "id", 90 }, { "name", "Popust" }, { "type", "O" }, { "percent", 0 },
                                               { "amount", 0 }, { "apply", 1 } });
            sync.discountModel()->add(base, false);
        }
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        const QJsonObject pulled { { "id", 50 }, { "type_id", 1 },
                                   { "documentItem", QJsonArray { QJsonObject { { "item_id", 1 }, { "quantity", 1 },
                                                                                { "price", 4 }, { "discount", discount } } } } };
        sync.loadDocumentFromJson(current, pulled);
        if (withDefault) {
            Discount *base = static_cast<Discount *>(sync.discountModel()->map.value(90));
            // The default discount itself is left as it was.
            QCOMPARE(base->amount(), 0.0);
            QCOMPARE(base->apply(), 1);
            QVERIFY(base->keys().contains("percent"));
            sync.discountModel()->removeId(90);
        }
        QCOMPARE(current->documentItemModel->rowCount(), 1);
        auto *line = static_cast<DocumentItem *>(current->documentItemModel->rows.first());
        QCOMPARE(line->discountModel->rowCount(), applied ? 1 : 0);
        if (applied)
            QCOMPARE(static_cast<DocumentItemDiscount *>(line->discountModel->rows.first())->amount(), 0.01);
        QCOMPARE(m_log->contains(QtWarningMsg, "podrazumijevani popust"), !withDefault);
        sync.openDocumentModel()->removeCurrent();
    }

    // The back office sends a line's numbers and texts either as JSON numbers or as text;
    // both read alike. A member that is neither is logged by its name and reads empty.
    void pulledMembersEitherWay_data()
    {
        QTest::addColumn<QJsonObject>("line");
        QTest::addColumn<QJsonValue>("paid");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<double>("received");
        QTest::addColumn<QString>("logged");
        QTest::newRow("texts") << QJsonObject { { "item_id", "1" }, { "item_stock_id", "0" }, { "quantity", "2.000" },
                                                { "dot", "1224" }, { "batch", "L7" }, { "price", "4.00" },
                                                { "discount", "0.50" } }
                               << QJsonValue("8.00") << 2.0 << "1224" << "L7" << 8.0 << "";
        QTest::newRow("numbers") << QJsonObject { { "item_id", 1 }, { "quantity", 2 }, { "dot", 1224 }, { "batch", 7 },
                                                  { "price", 4 }, { "discount", 0.5 } }
                                 << QJsonValue(8) << 2.0 << "1224" << "7" << 8.0 << "";
        QTest::newRow("neither") << QJsonObject { { "item_id", 1 }, { "quantity", 2 }, { "dot", QJsonArray { 12 } },
                                                  { "batch", "L7" }, { "price", 4 }, { "discount", 0.5 } }
                                 << QJsonValue(QJsonObject { { "iznos", 8 } }) << 2.0 << "" << "L7" << 0.0
                                 << "dot";
    }
    void pulledMembersEitherWay()
    {
        QFETCH(QJsonObject, line);
        QFETCH(QJsonValue, paid);
        QFETCH(double, quantity);
        QFETCH(QString, dot);
        QFETCH(QString, batch);
        QFETCH(double, received);
        QFETCH(QString, logged);
        ENGINE_SQLITE();
        PosSync sync;
        auto *base = new Discount;
        base->loadJsonObject(QJsonObject { { "id", 90 }, { "name", "Popust" }, { "type", "O" }, { "percent", 0 },
                                           { "amount", 0 } });
        sync.discountModel()->add(base, false);
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        sync.loadDocumentFromJson(current, QJsonObject { { "id", 51 }, { "type_id", 1 },
                                                         { "documentItem", QJsonArray { line } },
                                                         { "documentPayment", QJsonArray { QJsonObject {
                                                               { "payment_type_id", 1 }, { "price", paid } } } } });
        sync.discountModel()->removeId(90);
        QVERIFY2(current->documentItemModel->rowCount() == 1, qPrintable(sync.lastError()));
        auto *pulled = static_cast<DocumentItem *>(current->documentItemModel->rows.first());
        QCOMPARE(pulled->itemId(), 1);
        QCOMPARE(pulled->quantity(), quantity);
        QCOMPARE(pulled->dot(), dot);
        QCOMPARE(pulled->batch(), batch);
        QCOMPARE(pulled->discountModel->rowCount(), 1);
        QCOMPARE(static_cast<DocumentItemDiscount *>(pulled->discountModel->rows.first())->amount(), 0.5);
        double payments = 0;
        for (Record *row : current->documentPaymentModel->rows)
            payments += static_cast<DocumentPayment *>(row)->received();
        QCOMPARE(payments, received);
        const QStringList warnings = m_log->texts(QtWarningMsg);
        if (logged.isEmpty()) {
            QVERIFY2(!m_log->contains(QtWarningMsg, "Neispravna vrijednost"), qPrintable(warnings.join('\n')));
        } else {
            QVERIFY2(m_log->contains(QtWarningMsg, "Neispravna vrijednost polja \"" + logged + "\""),
                     qPrintable(warnings.join('\n')));
            QVERIFY2(m_log->contains(QtWarningMsg, "Neispravna vrijednost polja \"price\""),
                     qPrintable(warnings.join('\n')));
        }
        sync.openDocumentModel()->removeCurrent();
    }

    // A discount with a reference is checked by the server; one without is taken at once.
    void checkoutDiscount()
    {
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        FinishedJobs jobs;
        Discount discount;
        discount.insert("id", 3);
        QVERIFY(sync.checkoutDiscountJob(&discount));
        QVERIFY(m_server->requests().isEmpty());
        QCOMPARE(jobs.seen.size(), 0);
        discount.setReference("VIP-7");
        m_server->setReply("checkout", "{\"error\":{\"text\":\"istekao\"}}");
        QVERIFY(!sync.checkoutDiscountJob(&discount));
        QCOMPARE(m_server->lastRequest().body.value("discount").toObject().value("reference").toString(),
                 QString("VIP-7"));
        QCOMPARE(jobs.named("Slanje popusta za provjeru").lastError, QString("istekao"));
        m_server->setReply("checkout", "{\"id\":1}");
        QVERIFY(sync.checkoutDiscountJob(&discount));
    }

    // A refused online check leaves the document unnumbered, unsent and unfiscalised.
    void refusedCheckoutCompletesNothing()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 4 WHERE id = 1"));
        const QVariant shippedSync = DocumentTypeModel::instance()->map.value(1)->value("sync");
        DocumentTypeModel::instance()->map.value(1)->insert("sync", 4);
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("checkout", "{\"error\":{\"text\":\"odbijeno\"}}");
        Document document;
        document.setTypeId(1);
        document.setSupplierId(EngineDatabase::kStoreId);
        document.documentItemModel->add(EngineDatabase::line(1, 1));
        const bool completed = sync.completeDocument(&document);
        DocumentTypeModel::instance()->map.value(1)->insert("sync", shippedSync);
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
        sync.pullDocumentJob();
        QCOMPARE(m_server->lastRequest().body.value("document"), QJsonValue(QJsonObject()));
        sync.pullDocumentJob("invoice", 15);
        QCOMPARE(m_server->lastRequest().body.value("invoice").toInt(), 15);
        QVERIFY(!m_server->lastRequest().body.contains("document"));
        QVERIFY(current->description().endsWith("#[15]"));
        QVERIFY(current->note().contains("#[R-15]"));
        QCOMPARE(current->customerId(), EngineDatabase::kCustomerId);
        QCOMPARE(current->documentItemModel->rowCount(), 1);
        QVERIFY2(current->documentPaymentModel->rowCount() == 1,
                 qPrintable((m_log->texts(QtWarningMsg) + m_log->texts(QtCriticalMsg)).join("\n")));
        QVERIFY(m_log->contains(QtWarningMsg, "nije ista kao na uvezenom dokumentu"));
        QVERIFY(m_log->contains(QtWarningMsg, "Nepoznata vrsta placanja"));

        sync.pullDocumentJob("invoice", 15);
        QCOMPARE(sync.lastError(), QString("Dokument 15 je već pridružen"));
        QCOMPARE(current->documentItemModel->rowCount(), 1);

        // Another partner the installation knows: the company.
        const QJsonObject other { { "id", 16 }, { "type_id", 1 }, { "customer_id", EngineDatabase::kCompanyId } };
        sync.loadDocumentFromJson(current, other);
        QVERIFY(m_log->contains(QtCriticalMsg, "odbijen, razlicit kupac"));
        QCOMPARE(current->customerId(), EngineDatabase::kCustomerId);
        sync.openDocumentModel()->removeCurrent();
    }

    // A server document whose partner the till does not know is loaded without a
    // customer, whatever customer the sale had, and the cashier is told so; another
    // partner's document does not join a sale that has a customer.
    void pulledDocumentsCustomer_data()
    {
        QTest::addColumn<int>("saleCustomer");
        QTest::addColumn<int>("pulledCustomer");
        QTest::addColumn<int>("customerAfter");
        QTest::addColumn<QString>("logged");
        const int unknown = 999;
        QTest::newRow("unknown partner, sale with a customer")
            << EngineDatabase::kCustomerId << unknown << 0 << "Klijent nije pronadjen";
        QTest::newRow("unknown partner, sale without one") << 0 << unknown << 0 << "Klijent nije pronadjen";
        QTest::newRow("another partner") << EngineDatabase::kCustomerId << EngineDatabase::kCompanyId
                                         << EngineDatabase::kCustomerId << "odbijen, razlicit kupac";
    }
    void pulledDocumentsCustomer()
    {
        QFETCH(int, saleCustomer);
        QFETCH(int, pulledCustomer);
        QFETCH(int, customerAfter);
        QFETCH(QString, logged);
        ENGINE_SQLITE();
        PosSync sync;
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        current->setCustomerId(saleCustomer);
        QSignalSpy notice(&sync, &PosCore::cashierNotice);
        sync.loadDocumentFromJson(current, QJsonObject { { "id", 21 }, { "type_id", 3 }, { "code", "321" },
                                                         { "customer_id", pulledCustomer },
                                                         { "documentItem", QJsonArray { QJsonObject {
                                                               { "item_id", 1 }, { "quantity", 2 }, { "price", 3.5 } } } } });
        const bool taken = pulledCustomer != EngineDatabase::kCompanyId;
        QVERIFY(m_log->contains(QtCriticalMsg, logged));
        QCOMPARE(current->customerId(), customerAfter);
        QCOMPARE(current->documentItemModel->rowCount(), taken ? 1 : 0);
        QCOMPARE(notice.size(), taken ? 1 : 0);
        if (taken)
            QCOMPARE(notice.first().first().toString(), QString("Kupac uklonjen: nije pronađen u lokalnoj bazi"));
        sync.openDocumentModel()->removeCurrent();
    }

    // The server documents a local one has taken over are listed in its description (ids)
    // and note (codes): accumulated for typed documents, a single reference otherwise;
    // an old list leaves its place and the new one goes at the end.
    void linkLists_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("descriptionAfter");
        QTest::addColumn<QString>("noteAfter");
        QTest::addColumn<bool>("againRefused");
        QTest::addColumn<QString>("codePrefix");
        QTest::newRow("accumulated") << 3 << "" << "" << "#[11,12]" << "\nprva#[311, 312]\ndruga" << true << "3";
        QTest::newRow("single reference") << 0 << "" << "" << "![12]" << "prva\ndruga" << false << "3";
        QTest::newRow("old list inside a text") << 3 << "a #[5] b" << "" << "a  b#[5,11,12]" << "\nprva#[311, 312]\ndruga"
                                                << true << "3";
        // Codes of other characters are not read back: each load adds a list of its own.
        QTest::newRow("codes with letters") << 3 << "" << "" << "#[11,12]" << "#[R11]\nprva#[R12]\ndruga" << true << "R";
    }
    void linkLists()
    {
        QFETCH(int, typeId);
        QFETCH(QString, description);
        QFETCH(QString, note);
        QFETCH(QString, descriptionAfter);
        QFETCH(QString, noteAfter);
        QFETCH(bool, againRefused);
        QFETCH(QString, codePrefix);
        ENGINE_SQLITE();
        PosSync sync;
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        current->setDescription(description);
        current->setNote(note);
        for (int id : { 11, 12 })
            sync.loadDocumentFromJson(current, QJsonObject { { "id", id }, { "type_id", typeId }, { "code", codePrefix + QString::number(id) },
                                                             { "note", id == 11 ? "prva" : "druga" } });
        QCOMPARE(current->description(), descriptionAfter);
        QCOMPARE(current->note(), noteAfter);
        sync.setLastError(QString());
        sync.loadDocumentFromJson(current, QJsonObject { { "id", 11 }, { "type_id", typeId } });
        QCOMPARE(sync.lastError() == QString("Dokument 11 je već pridružen"), againRefused);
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
                                       "(7, " + morning() + ", 1, 'ok', 'a&b=c')"));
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
        if (accepted) {
            // No such document: an empty list is sent.
            uploader.uploadDocument(9999);
            QCOMPARE(web.requests().value(1).body, QByteArray("jsonpost=%5B%5D"));
        }
    }

    // Pulled documents: an estimate and a pro-invoice load under their jobs; a list of
    // service orders gives one to choose, a list of documents any number; a cancelled
    // choice loads nothing; an error counts.
    void pulledDocuments_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("job");
        const QByteArray two = "[{\"id\":31,\"type_id\":1,\"code\":\"S-31\"},{\"id\":32,\"type_id\":1,\"code\":\"S-32\"}]";
        QTest::newRow("estimate") << QByteArray("{\"estimate\":{\"id\":21,\"type_id\":4}}") << QList<int>()
                                  << QStringList { "21" } << "" << 0 << "Ucitavanje dokumenta";
        QTest::newRow("pro-invoice") << QByteArray("{\"proinvoice\":{\"id\":22,\"type_id\":4}}") << QList<int>()
                                     << QStringList { "22" } << "" << 0 << "Ucitavanje Predračuna";
        QTest::newRow("service chosen") << "{\"service\":" + two + "}" << QList<int> { 1 } << QStringList { "32" }
                                        << "Šifra" << 0 << "";
        QTest::newRow("service, two chosen") << "{\"service\":" + two + "}" << QList<int> { 0, 1 } << QStringList()
                                             << "Šifra" << 0 << "";
        QTest::newRow("documents chosen") << "{\"document\":" + two + "}" << QList<int> { 0, 1 }
                                          << QStringList { "31", "32" } << "Magacin" << 0 << "";
        QTest::newRow("documents cancelled") << "{\"document\":" + two + "}" << QList<int>() << QStringList() << "Magacin"
                                             << 0 << "";
        QTest::newRow("service error") << QByteArray("{\"service\":{\"error\":{\"text\":\"nema naloga\"}}}")
                                       << QList<int>() << QStringList() << "" << 1 << "";
        QTest::newRow("one service") << QByteArray("{\"service\":{\"id\":33,\"type_id\":1}}") << QList<int>()
                                     << QStringList { "33" } << "" << 0 << "";
        QTest::newRow("invoice list") << "{\"invoice\":" + two + "}" << QList<int>() << QStringList() << "" << 0 << "";
    }
    void pulledDocuments()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, chosen);
        QFETCH(QStringList, loaded);
        QFETCH(QString, title);
        QFETCH(int, result);
        QFETCH(QString, job);
        ENGINE_SQLITE();
        FinishedJobs jobs;
        PosSync sync;
        sync.openDocumentModel()->newDocument();
        Document *current = sync.document();
        QVERIFY(current);
        current->setTypeId(1);
        // A line with a discount row that takes nothing off: a pulled service order or
        // document list drops it, chosen or not.
        DocumentItem *line = EngineDatabase::line(1, 1);
        line->discountModel->add(new DocumentItemDiscount, false);
        current->documentItemModel->add(line);
        QString seenTitle;
        chooseRows(chosen, &seenTitle);
        QCOMPARE(sync.simulateResponse(reply, "pull"), result);
        const bool offered = reply.contains("\"service\"") || reply.contains("\"document\"");
        QCOMPARE(line->discountModel->rowCount(), offered ? 0 : 1);
        QCOMPARE(seenTitle, title);
        const QRegularExpressionMatch links = QRegularExpression("#\\[([^\\]]*)\\]").match(current->description());
        const QStringList joined = links.captured(1).split(',', Qt::SkipEmptyParts);
        QCOMPARE(joined, loaded);
        if (result)
            QCOMPARE(sync.lastError(), QString("Greska citanja kartice: nema naloga"));
        if (!job.isEmpty())
            QCOMPARE(jobs.named(job).name, job);
        sync.openDocumentModel()->removeCurrent();
    }

    // The full-synchronisation question comes only inside the hour window.
    void timepull_data()
    {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<bool>("asked");
        QTest::newRow("09:59") << QTime(9, 59) << true;
        QTest::newRow("06:00") << QTime(6, 0) << true;
        QTest::newRow("10:00") << QTime(10, 0) << false;
        QTest::newRow("05:59") << QTime(5, 59) << false;
    }
    void timepull()
    {
        QFETCH(QTime, at);
        QFETCH(bool, asked);
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        int questions = 0;
        Baza::setDialogRunner([&questions](QDialog *dialog) {
            ++questions;
            for (QPushButton *button : dialog->findChildren<QPushButton *>())
                if (button->text() == "Odustani")
                    button->click();
            return 0;
        });
        SystemClock::setFixed(QDateTime(EngineDatabase::now().date(), at));
        sync.timepull(6, 10);
        SystemClock::setFixed(EngineDatabase::now());
        QCOMPARE(questions, asked ? 1 : 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Images: nothing to fetch finishes the job at once; an image without its file is
    // asked for by id.
    void startLazy()
    {
        ENGINE_SQLITE();
        TempWorkDir work;
        FinishedJobs jobs;
        PosSync sync;
        sync.setObjectName("pos");
        sync.setUrl(m_server->url("/sync"));
        ItemImageModel *images = ItemImageModel::instance();
        const int before = images->rowCount();
        sync.startLazy();
        QCOMPARE(jobs.named("pos: Preuzimanje velikih objekata/slika").errorCount, 0);
        QCOMPARE(m_server->requests().size(), before);

        auto *image = new ItemImage;
        image->loadJsonObject(QJsonObject { { "id", 88 }, { "item_id", 1 }, { "file_id", 88 }, { "version", 5 } });
        images->add(image, false);
        sync.startLazy();
        images->removeId(88);
        QCOMPARE(m_server->requests().size(), before + 1);
        QCOMPARE(m_server->lastRequest().body.value("file").toObject().value("id").toInt(), 88);
    }

    // A pulled card becomes the current card: saved when new or newer, taken as it is
    // when the stored one is the same.
    void pulledCard_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<bool>("warned");
        QTest::newRow("new") << "" << "Novi" << false;
        QTest::newRow("newer") << "Stari" << "Novi" << true;
        QTest::newRow("same") << "Novi" << "Novi" << false;
    }
    void pulledCard()
    {
        QFETCH(QString, stored);
        QFETCH(QString, nameAfter);
        QFETCH(bool, warned);
        ENGINE_SQLITE();
        if (!stored.isEmpty())
            QVERIFY(BazaTestDatabase::exec(QString("INSERT INTO card (id, code, type, name, version) VALUES "
                                                   "(9, 'K9', 'barcode', '%1', %2)")
                                               .arg(stored)
                                               .arg(stored == "Novi" ? 2 : 1)));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("pull", "{\"card\":{\"id\":9,\"code\":\"K9\",\"type\":\"barcode\",\"name\":\"Novi\",\"version\":2}}");
        sync.findCard("K9");
        QVERIFY(sync.currentCard());
        QCOMPARE(sync.currentCard()->id(), 9);
        QCOMPARE(scalar("SELECT name FROM card WHERE id = 9").toString(), nameAfter);
        QCOMPARE(m_log->contains(QtWarningMsg, "kartica je izmijenjena"), warned);
        QCOMPARE(m_log->contains(QtDebugMsg, "Kartica postoji i lokalno"), !stored.isEmpty());

        m_server->setReply("pull", "{\"card\":{\"error\":{\"text\":\"blokirana\"}}}");
        QCOMPARE(sync.pullCardJob("K9"), 1);
        QCOMPARE(sync.lastError(), QString("Greska citanja kartice: blokirana"));
    }

    // The stock of one item from the server: loading, then success or error.
    void stockPull_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("no server") << false;
    }
    void stockPull()
    {
        QFETCH(bool, answered);
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        ItemStockModel *stock = sync.remoteStockModel();
        sync.refreshStock();
        QVERIFY(m_log->contains(QtWarningMsg, "Nije odabran artikal za provjeru zaliha"));
        stock->setItemId(1);
        m_server->setReply("pull", "{\"item_stock\":[{\"id\":5,\"item_id\":1,\"subject_id\":2,\"quantity\":7},"
                                   "{\"id\":6,\"item_id\":1,\"subject_id\":3,\"quantity\":1}]}");
        if (!answered)
            m_server->stopListening();
        QSignalSpy loading(stock, &ItemStockModel::loading);
        QSignalSpy success(stock, &ItemStockModel::success);
        QSignalSpy error(stock, &ItemStockModel::error);
        sync.refreshStock();
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QTRY_COMPARE(success.size() + error.size(), 1);
        QCOMPARE(loading.size(), 1);
        QCOMPARE(success.size(), answered ? 1 : 0);
        QCOMPARE(stock->rowCount(), answered ? 2 : 0);
        if (answered)
            QCOMPARE(m_server->lastRequest().body.value("item_stock").toArray(), QJsonArray { 1 });
    }

    // A new partner or barcode is stored only as the server gives it back.
    void singlePushes_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("stored");
        QTest::newRow("subject") << "subject" << QByteArray("{\"subject\":{\"id\":70,\"name\":\"Sa servera\"}}") << true;
        QTest::newRow("subject refused") << "subject" << QByteArray("{\"subject\":{\"error\":{\"text\":\"postoji\"}}}")
                                         << false;
        QTest::newRow("subject offline") << "subject" << QByteArray() << false;
        QTest::newRow("barcode") << "item_barcode"
                                 << QByteArray("{\"item_barcode\":{\"id\":70,\"item_id\":1,\"barcode\":\"389\"}}") << true;
        QTest::newRow("barcode refused") << "item_barcode"
                                         << QByteArray("{\"item_barcode\":{\"error\":{\"text\":\"postoji\"}}}") << false;
    }
    void singlePushes()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, reply);
        QFETCH(bool, stored);
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        if (reply.isEmpty())
            m_server->stopListening();
        else
            m_server->setReply("push", reply);
        bool pushed = false;
        if (member == "subject") {
            Subject subject;
            subject.setName("Lokalni");
            pushed = sync.insertSubject(&subject);
            QCOMPARE(subject.id(), 0);
            QCOMPARE(SubjectModel::instance()->map.contains(70), stored);
            SubjectModel::instance()->removeId(70);
        } else {
            ItemBarcode barcode;
            barcode.insert("item_id", 1);
            barcode.insert("barcode", "111");
            pushed = sync.insertItemBarcode(&barcode);
            QCOMPARE(ItemBarcodeModel::instance()->map.contains(70), stored);
            ItemBarcodeModel::instance()->removeId(70);
        }
        QCOMPARE(pushed, stored);
        QCOMPARE(scalar(QString("SELECT count(*) FROM %1 WHERE id = 70").arg(member)).toInt(), stored ? 1 : 0);
        QCOMPARE(scalar(QString("SELECT count(*) FROM %1 WHERE id <> 70 AND id > 6").arg(member)).toInt(), 0);
        if (!reply.isEmpty()) {
            const QJsonValue sent = m_server->lastRequest().body.value(member);
            QVERIFY(member == "subject" ? sent.isArray() : sent.isObject());
        }
        if (reply.contains("error"))
            QCOMPARE(sync.lastError(), QString("postoji"));
    }

    // The cashier adds a customer in the partner search: with synchronisation off (no address
    // of a server) it is saved at once; a server that refuses has its reason shown and the
    // form comes again.
    void customerAddedInThePartnerSearch_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("stored");
        QTest::newRow("sync off") << false << QStringList() << 1;
        QTest::newRow("server refuses") << true << QStringList { "Subjekat nije sačuvan: postoji" } << 0;
    }
    void customerAddedInThePartnerSearch()
    {
        QFETCH(bool, server);
        QFETCH(QStringList, shown);
        QFETCH(int, stored);
        ENGINE_SQLITE();
        PosSync sync;
        // The scenario's example address is no server of the installation's.
        sync.setUrl(server ? m_server->url("/sync") : QStringLiteral("https://server.kelvora.me/api/pos?id=1"));
        m_server->setReply("push", "{\"subject\":{\"error\":{\"text\":\"postoji\"}}}");
        QStringList boxes;
        int forms = 0;
        ModalDialog::setRunner([&](QDialog *dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
                boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
                return int(QDialog::Accepted);
            }
            auto *editor = qobject_cast<SubjectEditForm *>(dialog);
            if (!editor || ++forms > 1) // the form again: the cashier gives up
                return int(QDialog::Rejected);
            editor->findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("Novi kupac"));
            QTest::mouseClick(editor->findChild<QToolButton *>(QStringLiteral("accept")), Qt::LeftButton);
            return editor->result();
        });
        SubjectSearchForm search;
        QMetaObject::invokeMethod(&search, "on_insert_clicked");
        ModalDialog::setRunner(nullptr);
        QCOMPARE(boxes, shown);
        QCOMPARE(forms, server ? 2 : 1);
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Novi kupac'").toInt(), stored);
        const int id = scalar("SELECT id FROM subject WHERE name = 'Novi kupac'").toInt();
        QCOMPARE(SubjectModel::instance()->map.contains(id), stored == 1);
        if (stored)
            SubjectModel::instance()->removeId(id);
    }

    // With synchronisation off (the scenario's example address) a barcode added at the till
    // is saved here and scans at once; nothing goes to a server.
    void barcodeAddedWithSyncOff()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(QStringLiteral("https://server.kelvora.me/api/pos?id=1"));
        const int requests = m_server->requests().size();
        auto *barcode = new ItemBarcode;
        barcode->insert("item_id", 1);
        barcode->insert("barcode", "3890000000017");
        barcode->insert("quantity", 1);
        QVERIFY(sync.insertItemBarcode(barcode));
        QVERIFY(barcode->id() > 0);
        QCOMPARE(scalar("SELECT item_id FROM item_barcode WHERE barcode = '3890000000017'").toInt(), 1);
        QCOMPARE(ItemBarcodeModel::instance()->findItemId(QStringLiteral("3890000000017")), 1);
        QCOMPARE(m_server->requests().size(), requests);
        ItemBarcodeModel::instance()->removeId(barcode->id());
    }

    /// A barcode the manager adds while synchronisation is off (the scenario's example
    /// address), in an engine that is gone afterwards, as after a restart; its id here, 0
    /// when it was not saved.
    static int barcodeSavedOffline(const char *text, int itemId, double quantity)
    {
        PosSync offline;
        offline.setUrl(QStringLiteral("https://server.kelvora.me/api/pos?id=1"));
        auto *barcode = new ItemBarcode;
        barcode->insert("item_id", itemId);
        barcode->insert("barcode", QLatin1String(text));
        barcode->insert("quantity", quantity);
        if (!offline.insertItemBarcode(barcode)) {
            delete barcode;
            return 0;
        }
        return barcode->id();
    }

    /// The barcodes of the pushes the server got, in order.
    QStringList pushedBarcodes() const
    {
        QStringList texts;
        for (const BackOfficeServer::Request &request : m_server->requests()) {
            if (request.body.value("command").toString() == "push" && request.body.contains("item_barcode"))
                texts << request.body.value("item_barcode").toObject().value("barcode").toString();
        }
        return texts;
    }

    // A barcode added while synchronisation was off reaches the back office with the first
    // push or clone once it is on, after a restart in between: as the server takes a new
    // barcode from the till (no id of the till's, no version), once. The server's row takes
    // the place of the till's, under the server's id, and still scans; the clone's barcode
    // table does not bring it a second time.
    void barcodeAddedOfflineIsSentOnce_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("clone");
        QTest::newRow("sqlite push") << TestDatabase::SQLite << false;
        QTest::newRow("mariadb push") << TestDatabase::MariaDB << false;
        QTest::newRow("sqlite clone") << TestDatabase::SQLite << true;
        QTest::newRow("mariadb clone") << TestDatabase::MariaDB << true;
    }
    void barcodeAddedOfflineIsSentOnce()
    {
        QFETCH(bool, clone);
        ENGINE_DATABASE();
        QCOMPARE(UnsentBarcodes::ensureTable(BazaTestDatabase::connection()).error, QString());
        BarcodesRestored restored;
        const int localId = barcodeSavedOffline("3890000000024", 1, 6);
        QVERIFY(localId > 0);
        QVERIFY(m_server->requests().isEmpty());

        PosSync online;
        EngineDatabase::configure(online);
        online.setUrl(m_server->url("/sync"));
        clone ? online.cloneJob() : online.pushJob(false);

        QCOMPARE(pushedBarcodes(), QStringList { "3890000000024" });
        const QJsonObject sent = m_server->requests().first().body.value("item_barcode").toObject();
        QCOMPARE(sent, (QJsonObject { { "barcode", "3890000000024" }, { "item_id", 1 }, { "quantity", 6 } }));
        QCOMPARE(m_server->barcodes().size(), 1);
        QCOMPARE(m_server->barcodes().first().toObject().value("id").toInt(), 500);
        QCOMPARE(BazaTestDatabase::rows("SELECT id, item_id, barcode, quantity FROM item_barcode"),
                 (QList<QVariantList> { { 500, 1, "3890000000024", 6 } }));
        QCOMPARE(scalar(QString("SELECT count(*) FROM %1").arg(UnsentBarcodes::table)).toInt(), 0);
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("3890000000024"), 1);
        QVERIFY(ItemBarcodeModel::instance()->map.contains(500));
        QVERIFY(localId == 500 || !ItemBarcodeModel::instance()->map.contains(localId));

        online.pushJob(false);
        online.cloneJob();
        QCOMPARE(pushedBarcodes(), QStringList { "3890000000024" });
        QCOMPARE(scalar("SELECT count(*) FROM item_barcode").toInt(), 1);
        QCOMPARE(m_log->count(QtCriticalMsg, "barkod"), 0);
    }

    // A barcode added once synchronisation is on, while one added before still waits, goes
    // behind it: the server may give the new one the id the till gave the waiting one, and
    // both end under the server's ids, each once, and scan.
    void barcodeAddedOnlineWaitsBehindUnsent_data() { TestDatabase::addDriverRows(); }
    void barcodeAddedOnlineWaitsBehindUnsent()
    {
        ENGINE_DATABASE();
        QCOMPARE(UnsentBarcodes::ensureTable(BazaTestDatabase::connection()).error, QString());
        BarcodesRestored restored;
        const int localId = barcodeSavedOffline("3890000000048", 1, 1);
        QVERIFY(localId > 0);
        m_server->setNextBarcodeId(localId);
        PosSync online;
        EngineDatabase::configure(online);
        online.setUrl(m_server->url("/sync"));
        auto *barcode = new ItemBarcode;
        barcode->insert("item_id", 2);
        barcode->insert("barcode", QLatin1String("3890000000055"));
        barcode->insert("quantity", 1);
        QVERIFY(online.insertItemBarcode(barcode));
        // The push it asked for sends both.
        QTRY_COMPARE_WITH_TIMEOUT(pushedBarcodes(), (QStringList { "3890000000048", "3890000000055" }), 10000);
        QTRY_VERIFY(!online.backgroundFuture().isRunning());
        QCOMPARE(BazaTestDatabase::rows("SELECT id, item_id, barcode FROM item_barcode ORDER BY id"),
                 (QList<QVariantList> { { localId, 1, "3890000000048" }, { localId + 1, 2, "3890000000055" } }));
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("3890000000048"), 1);
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("3890000000055"), 2);
        online.pushJob(false);
        QCOMPARE(pushedBarcodes().size(), 2);
        QCOMPARE(m_log->count(QtCriticalMsg, "arkod"), 0);
    }

    // A barcode the back office refuses (it has that barcode already) is said once, in a
    // critical line with the server's reason, and not offered again; the till keeps it until
    // a clone brings the server's table. One the server does not take now (the request
    // refused as a whole) stays unsent: the clone keeps it, and the server's own row under
    // the till's id waits, and a later push sends it.
    void barcodeTheServerDoesNotTake_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<bool>("refused");
        QTest::newRow("sqlite refused") << TestDatabase::SQLite << true;
        QTest::newRow("mariadb refused") << TestDatabase::MariaDB << true;
        QTest::newRow("sqlite not now") << TestDatabase::SQLite << false;
        QTest::newRow("mariadb not now") << TestDatabase::MariaDB << false;
    }
    void barcodeTheServerDoesNotTake()
    {
        QFETCH(bool, refused);
        ENGINE_DATABASE();
        QCOMPARE(UnsentBarcodes::ensureTable(BazaTestDatabase::connection()).error, QString());
        BarcodesRestored restored;
        const int localId = barcodeSavedOffline("3890000000031", 1, 1);
        QVERIFY(localId > 0);
        PosSync online;
        EngineDatabase::configure(online);
        online.setUrl(m_server->url("/sync"));
        FinishedJobs jobs;
        const QString said = "Server je odbio barkod 3890000000031 (artikal 1): Barkod 3890000000031 vec postoji";
        if (refused) {
            m_server->setTable(
                "item_barcode",
                { QJsonObject { { "id", 9 }, { "item_id", 2 }, { "barcode", "3890000000031" }, { "version", 1 } } });
            online.pushJob(false);
            online.pushJob(false);
            QCOMPARE(pushedBarcodes(), QStringList { "3890000000031" });
            QCOMPARE(m_log->count(QtCriticalMsg, said), 1);
            QCOMPARE(jobs.ending(": Push sinhronizacija").errorCount, 1);
            QCOMPARE(scalar(QString("SELECT count(*) FROM %1").arg(UnsentBarcodes::table)).toInt(), 0);
            QCOMPARE(scalar(QString("SELECT barcode FROM item_barcode WHERE id = %1").arg(localId)).toString(),
                     QString("3890000000031"));
            // The server's table stands for it now.
            online.cloneJob();
            QCOMPARE(pushedBarcodes(), QStringList { "3890000000031" });
            QCOMPARE(BazaTestDatabase::rows("SELECT id, item_id FROM item_barcode"),
                     (QList<QVariantList> { { 9, 2 } }));
            QCOMPARE(m_log->count(QtCriticalMsg, said), 1);
            return;
        }
        // Another barcode of the server's under the id the till gave its own.
        const QJsonObject others { { "id", localId }, { "item_id", 2 }, { "barcode", "111" }, { "version", 1 } };
        m_server->setHandler([others](const QJsonObject &request) {
            if (request.value("command").toString() == "clone")
                return QJsonObject { { "item_barcode", QJsonArray { others } } };
            return QJsonObject { { "error", QJsonObject { { "text", "Sesija istekla" } } } };
        });
        online.cloneJob();
        QCOMPARE(pushedBarcodes(), QStringList { "3890000000031" });
        QCOMPARE(scalar(QString("SELECT barcode FROM item_barcode WHERE id = %1").arg(localId)).toString(),
                 QString("3890000000031"));
        QCOMPARE(scalar(QString("SELECT count(*) FROM %1").arg(UnsentBarcodes::table)).toInt(), 1);
        QCOMPARE(ItemBarcodeModel::instance()->findItemId("3890000000031"), 1);
        QCOMPARE(m_log->count(QtCriticalMsg, "barkod"), 0);

        m_server->setHandler(nullptr);
        m_server->setTable("item_barcode", { others });
        online.cloneJob();
        QCOMPARE(pushedBarcodes(), (QStringList { "3890000000031", "3890000000031" }));
        QCOMPARE(BazaTestDatabase::rows("SELECT id, barcode FROM item_barcode ORDER BY barcode"),
                 (QList<QVariantList> { { localId, "111" }, { 500, "3890000000031" } }));
        QCOMPARE(scalar(QString("SELECT count(*) FROM %1").arg(UnsentBarcodes::table)).toInt(), 0);
    }

    // A customer the till saved while synchronisation was off has an id of the till's own,
    // which on the server is another till's customer, and a tax number, which no two
    // subjects share: the row under the server's id takes it from the one under the till's. Before the clone replaces
    // the subject table the customer goes to the back office and takes the server's id, in its row, in its sale and in
    // the sale the engine holds; nothing vanishes. One the server refuses stays as it was, its sale with it, until a
    // later clone gets it through.
    void localCustomerBeforeTheClone_data() { addServerTakesRows(); }
    void localCustomerBeforeTheClone()
    {
        QFETCH(bool, accepted);
        ENGINE_DATABASE();
        // The start-up step every installation runs.
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        SubjectModel *subjects = SubjectModel::instance();
        // The back office holds the installation's rows; a pushed partner gets its next id, 40.
        ServerSubjects server(&accepted, { 40 });
        SubjectsRestored restored;
        int localId = 0;
        int saleId = 0;
        {
            PosSync offline;
            localId = savedOffline(offline, "Novi kupac", "02345678");
            QVERIFY(localId > 0);
            const std::unique_ptr<Document> sale = EngineDatabase::openSale(1, localId);
            QVERIFY(sale);
            saleId = sale->id();
        }

        // Another till's customer has the id this till gave its own.
        server.table.append(QJsonObject { { "id", localId }, { "name", "Kupac druge kase" }, { "version", 1 } });
        m_server->setHandler([&server](const QJsonObject &request) { return server.answer(request); });
        PosSync online;
        online.setUrl(m_server->url("/sync"));
        FinishedJobs jobs;
        Baza::setDialogRunner([](QDialog *) { return int(QMessageBox::Ok); });
        online.pull();
        QTRY_VERIFY_WITH_TIMEOUT(online.backgroundFuture().isFinished(), 20000);

        const auto heldSale = [&] {
            for (Record *record : online.openDocumentModel()->rows)
                if (record->id() == saleId)
                    return static_cast<Document *>(record);
            return static_cast<Document *>(nullptr);
        };
        QVERIFY(heldSale());
        if (!accepted) {
            QCOMPARE(scalar(QString("SELECT name FROM subject WHERE id = %1").arg(localId)).toString(), QString("Novi kupac"));
            QCOMPARE(scalar(QString("SELECT local_only FROM subject WHERE id = %1").arg(localId)).toInt(), 1);
            QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(saleId)).toInt(), localId);
            QCOMPARE(scalar("SELECT count(*) FROM subject").toInt(), 5);
            QCOMPARE(subjects->map.value(localId)->name(), QString("Novi kupac"));
            QCOMPARE(jobs.ending(": Clone sinhronizacija").errorCount, 1);
            QVERIFY(jobs.ending(": Clone sinhronizacija").lastError.contains("PIB vec postoji"));
            accepted = true;
            online.cloneJob();
        }
        QCOMPARE(server.pushed.size(), 1);
        // The server makes a row of its own: the till's id and marker stay home.
        QVERIFY(!server.pushed.first().contains("id") && !server.pushed.first().contains("local_only"));
        QCOMPARE(server.pushed.first().value("name").toString(), QString("Novi kupac"));
        QCOMPARE(scalar("SELECT name FROM subject WHERE id = 40").toString(), QString("Novi kupac"));
        QCOMPARE(scalar("SELECT code FROM subject WHERE id = 40").toString(), QString("02345678"));
        QVERIFY(scalar("SELECT local_only FROM subject WHERE id = 40").isNull());
        QCOMPARE(scalar(QString("SELECT name FROM subject WHERE id = %1").arg(localId)).toString(),
                 QString("Kupac druge kase"));
        QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(saleId)).toInt(), 40);
        QCOMPARE(heldSale()->customerId(), 40);
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Novi kupac'").toInt(), 1);
        QCOMPARE(scalar("SELECT count(*) FROM subject").toInt(), 6);
        QCOMPARE(subjects->map.value(40)->name(), QString("Novi kupac"));
        QCOMPARE(subjects->map.value(localId)->name(), QString("Kupac druge kase"));
        // Sent once: the next clone has nothing of the till's own to push.
        online.cloneJob();
        QCOMPARE(server.pushed.size(), 1);
    }

    // The server's id for the first local customer is the id the till gave the second: the
    // second steps aside and is pushed from there. The first one's address, which a delete
    // would take with it on a server that cascades, moves with it.
    void localCustomersUnderEachOthersIds_data() { TestDatabase::addDriverRows(); }
    void localCustomersUnderEachOthersIds()
    {
        ENGINE_DATABASE();
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        SubjectModel *subjects = SubjectModel::instance();
        const bool accepted = true;
        ServerSubjects server(&accepted, { 0, 50 });
        SubjectsRestored restored;
        int first = 0;
        int second = 0;
        {
            PosSync offline;
            first = savedOffline(offline, "Prvi kupac", "02111119");
            second = savedOffline(offline, "Drugi kupac", "02222228");
            QVERIFY(first > 0 && second > 0);
            QVERIFY(EngineDatabase::openSale(1, first) && EngineDatabase::openSale(1, second));
        }
        QVERIFY(BazaTestDatabase::exec(QString("INSERT INTO address (id, subject_id, country_id, city_id, address, name) "
                                               "VALUES (1, %1, 1, 1, 'Njegoseva 1', 'Dostava')").arg(first)));
        server.ids[0] = second;
        m_server->setHandler([&server](const QJsonObject &request) { return server.answer(request); });
        PosSync online;
        online.setUrl(m_server->url("/sync"));
        online.cloneJob();

        QCOMPARE(server.pushed.size(), 2);
        QCOMPARE(server.pushed.at(1).value("name").toString(), QString("Drugi kupac"));
        QCOMPARE(scalar(QString("SELECT name FROM subject WHERE id = %1").arg(second)).toString(), QString("Prvi kupac"));
        QCOMPARE(scalar("SELECT name FROM subject WHERE id = 50").toString(), QString("Drugi kupac"));
        QCOMPARE(scalar(QString("SELECT code FROM subject WHERE id = %1").arg(second)).toString(), QString("02111119"));
        QCOMPARE(scalar("SELECT code FROM subject WHERE id = 50").toString(), QString("02222228"));
        QCOMPARE(scalar(QString("SELECT count(*) FROM subject WHERE id = %1 OR local_only = 1").arg(first)).toInt(), 0);
        QCOMPARE(scalar("SELECT count(*) FROM subject").toInt(), 6);
        QCOMPARE(scalar(QString("SELECT count(*) FROM document WHERE customer_id = %1").arg(second)).toInt(), 1);
        QCOMPARE(scalar("SELECT count(*) FROM document WHERE customer_id = 50").toInt(), 1);
        QCOMPARE(scalar("SELECT subject_id FROM address WHERE id = 1").toInt(), second);
        QCOMPARE(subjects->map.value(second)->name(), QString("Prvi kupac"));
        QCOMPARE(subjects->map.value(50)->name(), QString("Drugi kupac"));
        QVERIFY(!subjects->map.contains(first));
    }

    // The server took the customer but the till could not move it (a trigger refuses the
    // delete here): the customer stays under its own id with the server's id noted, the
    // server's copy does not come in beside it, and the next clone moves it without a second
    // push, which would leave the server with the customer twice.
    void interruptedMoveIsNotPushedAgain()
    {
        ENGINE_SQLITE();
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        const bool accepted = true;
        ServerSubjects server(&accepted, { 40 });
        SubjectsRestored restored;
        std::unique_ptr<Document> sale;
        int localId = 0;
        {
            PosSync offline;
            localId = savedOffline(offline, "Novi kupac");
            QVERIFY(localId > 0);
            sale = EngineDatabase::openSale(1, localId);
            QVERIFY(sale);
        }
        QVERIFY(BazaTestDatabase::exec("CREATE TRIGGER keep_subject BEFORE DELETE ON subject "
                                       "BEGIN SELECT RAISE(ABORT, 'zadrzan'); END"));
        m_server->setHandler([&server](const QJsonObject &request) { return server.answer(request); });
        PosSync online;
        online.setUrl(m_server->url("/sync"));
        online.cloneJob();
        QCOMPARE(server.pushed.size(), 1);
        QCOMPARE(scalar(QString("SELECT remote_id FROM subject WHERE id = %1").arg(localId)).toInt(), 40);
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Novi kupac'").toInt(), 1);
        QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(sale->id())).toInt(), localId);

        QVERIFY(BazaTestDatabase::exec("DROP TRIGGER keep_subject"));
        online.cloneJob();
        QCOMPARE(server.pushed.size(), 1);
        QCOMPARE(scalar("SELECT name FROM subject WHERE id = 40").toString(), QString("Novi kupac"));
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Novi kupac'").toInt(), 1);
        QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(sale->id())).toInt(), 40);
        QVERIFY(!SubjectModel::instance()->map.contains(localId));
    }

    // A sale made to a customer saved while synchronisation was off, then a plain push with
    // sync on: the customer goes first and takes the server's id, then the sale naming that
    // id, once. While the server refuses the customer the sale stays home, as the back
    // office does not know the id it names; the push after the server takes the customer
    // sends both.
    void localCustomersSaleInAPush_data() { addServerTakesRows(); }
    void localCustomersSaleInAPush()
    {
        QFETCH(bool, accepted);
        ENGINE_DATABASE();
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        ServerSubjects server(&accepted, { 40 });
        SubjectsRestored restored;
        int localId = 0;
        int saleId = 0;
        {
            PosSync offline;
            EngineDatabase::configure(offline);
            localId = savedOffline(offline, "Novi kupac", "02345678");
            QVERIFY(localId > 0);
            const std::unique_ptr<Document> sale(estimate());
            sale->setCustomerId(localId);
            QVERIFY(offline.completeDocument(sale.get()));
            saleId = sale->id();
        }
        QVERIFY(m_server->requests().isEmpty());
        m_server->setHandler([&server](const QJsonObject &request) { return server.answer(request); });
        PosSync online;
        EngineDatabase::configure(online);
        online.setUrl(m_server->url("/sync"));
        // The pushes the server got, in order: the customer's, and the sale's with its customer.
        const auto received = [this, saleId] {
            QStringList seen;
            for (const BackOfficeServer::Request &request : m_server->requests()) {
                if (request.body.value("command").toString() != "push")
                    continue;
                if (request.body.contains("subject"))
                    seen << request.body.value("subject").toArray().first().toObject().value("name").toString();
                for (const QJsonValue &row : request.body.value("document").toArray())
                    if (row.toObject().value("id").toInt() == saleId)
                        seen << QString("prodaja kupcu %1").arg(row.toObject().value("customer_id").toInt());
            }
            return seen;
        };
        QStringList expected { "Novi kupac", "prodaja kupcu 40" };
        FinishedJobs jobs;
        online.pushJob(false);
        if (!accepted) {
            QCOMPARE(received(), QStringList { "Novi kupac" });
            QCOMPARE(scalar(QString("SELECT local_only FROM subject WHERE id = %1").arg(localId)).toInt(), 1);
            QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(saleId)).toInt(), localId);
            QVERIFY(scalar(QString("SELECT remote_id FROM document WHERE id = %1").arg(saleId)).isNull());
            QVERIFY(m_log->contains(QtInfoMsg, "ciji partner jos nije na serveru: 1"));
            QVERIFY(jobs.ending(": Push sinhronizacija").lastError.contains("PIB vec postoji"));
            accepted = true;
            online.pushJob(false);
            expected.prepend("Novi kupac");
        }
        QCOMPARE(received(), expected);
        QCOMPARE(scalar(QString("SELECT customer_id FROM document WHERE id = %1").arg(saleId)).toInt(), 40);
        QCOMPARE(scalar(QString("SELECT remote_id FROM document WHERE id = %1").arg(saleId)).toInt(), 1000 + saleId);
        QCOMPARE(SubjectModel::instance()->map.value(40)->name(), QString("Novi kupac"));
        QCOMPARE(scalar("SELECT code FROM subject WHERE id = 40").toString(), QString("02345678"));
        // Both are the server's now: the next push has neither to send.
        online.pushJob(false);
        QCOMPARE(received(), expected);
        QCOMPARE(server.pushed.size(), 1);
    }

    // A reply naming another store moves the local data only after the operator agrees.
    void storeCheck_data()
    {
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("stockRows");
        QTest::addColumn<int>("configured");
        const int store = EngineDatabase::kStoreId;
        QTest::newRow("same store") << store << int(QMessageBox::Yes) << 0 << false << 2 << store;
        QTest::newRow("no id") << 0 << int(QMessageBox::Yes) << 0 << false << 2 << store;
        QTest::newRow("other, refused") << 4 << int(QMessageBox::No) << 1 << true << 2 << store;
        QTest::newRow("other, confirmed") << 4 << int(QMessageBox::Yes) << 0 << true << 0 << store;
        // Without a store of its own the installation keeps the received one in memory only.
        QTest::newRow("no store configured") << 0 << int(QMessageBox::Yes) << 0 << false << 2 << 0;
    }
    void storeCheck()
    {
        QFETCH(int, received);
        QFETCH(int, answer);
        QFETCH(int, result);
        QFETCH(bool, asked);
        QFETCH(int, stockRows);
        QFETCH(int, configured);
        ENGINE_SQLITE();
        // An installation without a store id has never loaded a store subject.
        const int storeBefore = Subject::supplier_id;
        Subject::supplier_id = configured;
        PosSync sync;
        int questions = 0;
        Baza::setDialogRunner([&questions, answer](QDialog *) {
            ++questions;
            return answer;
        });
        const QJsonObject store { { "id", received }, { "name", "Prodavnica Jug" }, { "code", "MP9" },
                                  { "adress", "Njegoseva 1" }, { "vat", "02" }, { "status", "A" } };
        QCOMPARE(sync.readResponse(QJsonObject { { "store", store } }, "pull"), result);
        QCOMPARE(questions, asked ? 1 : 0);
        QCOMPARE(m_log->contains(QtCriticalMsg, "Aplikacija je podešena na pogrešan magacin"), asked);
        QCOMPARE(scalar("SELECT count(*) FROM item_stock").toInt(), stockRows);
        QCOMPARE(sync.storeSubject().name(), QString("Prodavnica Jug"));
        QCOMPARE(sync.storeSubject().value("address").toString(), QString("Njegoseva 1"));
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE id = -1").toInt(), 0);
        if (!configured)
            QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Prodavnica Jug'").toInt(), 0);
        sync.setStoreId(storeBefore);
    }

    // A stored reply replaces tables only after the operator agrees.
    void loadResponseFileAsks_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("merged");
        const QStringList both { "file", "question" };
        QTest::newRow("agreed") << "odgovor.json" << int(QMessageBox::Yes) << both << true;
        QTest::newRow("declined") << "odgovor.json" << int(QMessageBox::No) << both << false;
        QTest::newRow("no file chosen") << "" << int(QMessageBox::Yes) << QStringList { "file" } << false;
        QTest::newRow("unreadable") << "nema.json" << int(QMessageBox::Yes) << QStringList { "file" } << false;
    }
    void loadResponseFileAsks()
    {
        QFETCH(QString, chosen);
        QFETCH(int, answer);
        QFETCH(QStringList, asked);
        QFETCH(bool, merged);
        ENGINE_SQLITE();
        TempWorkDir work;
        QJsonArray rows;
        for (Record *record : PaymentTypeModel::instance()->map)
            rows.append(record->toJsonObject());
        rows.append(QJsonObject { { "id", 42 }, { "name", "Bon" }, { "active", 1 } });
        QFile file(work.filePath("odgovor.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { "payment_type", rows } }).toJson());
        file.close();
        PosSync sync;
        QStringList seen;
        Baza::setDialogRunner([&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                seen << "file";
                if (chosen.isEmpty())
                    return int(QDialog::Rejected);
                files->setOption(QFileDialog::DontUseNativeDialog);
                files->selectFile(work.filePath(chosen));
                return int(QDialog::Accepted);
            }
            seen << "question";
            return answer;
        });
        sync.loadResponseFile();
        QCOMPARE(seen, asked);
        QCOMPARE(m_log->contains(QtCriticalMsg, "Unable to open file"), chosen == "nema.json");
        QCOMPARE(scalar("SELECT count(*) FROM payment_type WHERE id = 42").toInt(), merged ? 1 : 0);
        PaymentTypeModel::instance()->load();
    }

    // Completing on the fake fiscal printer: the type's "sync" decides whether the server
    // checks the document first and whether it is pushed afterwards.
    void completeOnFiscalPrinter_data()
    {
        QTest::addColumn<int>("syncValue");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("0") << 0 << true << false << false;
        QTest::newRow("1") << 1 << true << false << true;
        QTest::newRow("2, no validation wanted") << 2 << false << false << true;
        QTest::newRow("2, transfer") << 2 << true << true << true;
        QTest::newRow("3, transfer") << 3 << true << true << true;
        QTest::newRow("4") << 4 << false << true << true;
    }
    void completeOnFiscalPrinter()
    {
        QFETCH(int, syncValue);
        QFETCH(bool, transfer);
        QFETCH(bool, checked);
        QFETCH(bool, pushed);
        ENGINE_SQLITE();
        QVERIFY(EngineDatabase::openToday());
        QVERIFY(BazaTestDatabase::exec(QString("UPDATE document_type SET sync = %1 WHERE id = 1").arg(syncValue)));
        const QVariant shippedSync = DocumentTypeModel::instance()->map.value(1)->value("sync");
        DocumentTypeModel::instance()->map.value(1)->insert("sync", syncValue);
        FakeFiscalPrinterRig rig;
        QVERIFY(rig.isReady());
        rig.device.items.insert(17, { QStringLiteral("Kafa"), 0, 3.5 });
        rig.device.receiptNumber = 50;
        QVERIFY(rig.waitUntilInitialised());
        Fiscalizer::one = rig.printer;
        Baza::setDialogRunner([](QDialog *) { return int(QMessageBox::Ok); });
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setReply("checkout", "{\"id\":1}");
        // The open-document list's part: it holds the document as well.
        auto *document = new Document;
        int openList = 0;
        document->registerObserver(&openList);
        document->init();
        document->setTypeId(1);
        document->setUserId(1);
        document->setSupplierId(EngineDatabase::kStoreId);
        document->documentItemModel->add(EngineDatabase::line(1, 2));
        // The installation's account transfer, which asks the back office to validate the
        // sale, is made out to a customer.
        if (transfer)
            document->setCustomerId(EngineDatabase::kCustomerId);
        document->documentPaymentModel->add(
            DocumentDatabase::payment(transfer ? EngineDatabase::kTransfer : EngineDatabase::kCash, 7));
        const bool completed = sync.completeDocument(document);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        Fiscalizer::one = nullptr;
        DocumentTypeModel::instance()->map.value(1)->insert("sync", shippedSync);
        QVERIFY(completed);
        QCOMPARE(document->fiscalId(), 51);
        QStringList commands;
        for (const BackOfficeServer::Request &request : m_server->requests())
            commands << request.body.value("command").toString();
        QStringList expected;
        if (checked)
            expected << "checkout";
        if (pushed)
            expected << "push";
        QCOMPARE(commands, expected);
        if (pushed) {
            QCOMPARE(m_server->lastRequest().body.value("document").toArray().first().toObject().value("id").toInt(),
                     document->id());
            QTRY_VERIFY(scalar(QString("SELECT remote_id FROM document WHERE id = %1").arg(document->id())).toInt() > 0);
            QVERIFY(sync.sentDocumentIds().isEmpty());
        }
        // The synchroniser holds a completed new document only until its push is confirmed.
        QVERIFY(!document->isObserver(&sync));
        const int id = document->id();
        SyncTable::release(document, &openList);
        QVERIFY(id > 0);
    }

    // Completing gives the synchroniser no document it did not take: one only its caller
    // holds stays the caller's; one the open-document list holds too is held until its
    // push is confirmed, and goes when the list lets it go.
    void completedDocumentsOwner_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("the caller's own") << false;
        QTest::newRow("held by the open-document list") << true;
    }
    void completedDocumentsOwner()
    {
        QFETCH(bool, listed);
        ENGINE_SQLITE();
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        Document *document = estimate();
        QPointer<Document> alive(document);
        int openList = 0;
        if (listed)
            document->registerObserver(&openList);
        QVERIFY(sync.completeDocument(document));
        QCOMPARE(document->isObserver(&sync), listed);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QVERIFY(scalar(QString("SELECT remote_id FROM document WHERE id = %1").arg(document->id())).toInt() > 0);
        QVERIFY(alive);
        QVERIFY(!document->isObserver(&sync));
        if (listed) {
            SyncTable::release(document, &openList);
            QVERIFY(!alive);
        } else {
            delete document;
        }
    }

    // A push that starts while the one of a completed sale waits for its answer (a
    // configured timer calls the slot itself) sends none of what the first is sending.
    // When the first ends, what it did not get confirmed goes with the next push.
    void overlappingPushesSendARowOnce_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("first push confirmed") << true;
        QTest::newRow("first push refused") << false;
    }
    void overlappingPushesSendARowOnce()
    {
        QFETCH(bool, confirmed);
        ENGINE_SQLITE();
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        if (!confirmed)
            m_server->setReply("push", "{\"error\":{\"text\":\"zauzeto\"}}");
        auto answered = std::make_shared<QAtomicInt>(0);
        connect(m_server.get(), &BackOfficeServer::requestAnswered, this, [answered] { answered->ref(); },
                Qt::DirectConnection);
        // Every answer is held long enough for the second push to start meanwhile.
        m_server->setFault(BackOfficeServer::Delay, 1500);
        Document *document = estimate();
        int openList = 0;
        document->registerObserver(&openList);
        QVERIFY(sync.completeDocument(document));
        const int id = document->id();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10000);
        QCOMPARE(answered->loadAcquire(), 0);
        sync.pushJob(false);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(uploadsOf("document", id), 1);
        QCOMPARE(uploadsOf("shift", 1), 1);

        m_server->setFault(BackOfficeServer::NoFault);
        sync.pushJob(false);
        QCOMPARE(uploadsOf("document", id), confirmed ? 1 : 2);
        QCOMPARE(uploadsOf("shift", 1), confirmed ? 1 : 2);
        SyncTable::release(document, &openList);
    }

    // A sale completed while a push waits for its answer goes with a push of its own once
    // that one has ended, with no sale after it.
    void saleWhileAPushRunsGoesAfterIt()
    {
        ENGINE_SQLITE();
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        m_server->setFault(BackOfficeServer::Delay, 1000);
        sync.push();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, 10000);
        std::unique_ptr<Document> document(estimate());
        QVERIFY(sync.completeDocument(document.get()));
        QVERIFY(sync.pushDue());
        m_server->setFault(BackOfficeServer::NoFault);
        QTRY_COMPARE_WITH_TIMEOUT(uploadsOf("document", document->id()), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished() && !sync.pushDue(), 10000);
        QVERIFY(scalar(QString("SELECT remote_id FROM document WHERE id = %1").arg(document->id())).toInt() > 0);
    }

    // With the back office refusing, a sale does not start a push at once after a failed
    // one: the wait doubles from 10 s to 5 minutes, the sale only marks the push due and
    // it goes when the wait ends (the program's clock moved, the engine's timer fires). A
    // success ends the wait: the next sale pushes at once.
    void failedPushWaitsLongerEachTime()
    {
        ENGINE_SQLITE();
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        m_server->setFault(BackOfficeServer::ServerError);
        auto pushes = [this] { return m_server->requests().size(); };
        sync.push();
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QCOMPARE(pushes(), 1);
        QCOMPARE(sync.pushNotBefore(), SystemClock::currentMSecsSinceEpoch() + 10000);

        // A sale meanwhile: nothing goes out before the time, however often the timer looks.
        sync.push();
        QVERIFY(sync.pushDue());
        SystemClock::advance(9000);
        QTest::qWait(1300);
        QCOMPARE(pushes(), 1);

        int expected = 2;
        for (const qint64 wait : { 20, 40, 80, 160, 300, 300 }) {
            SystemClock::setFixed(QDateTime::fromMSecsSinceEpoch(sync.pushNotBefore()));
            QTRY_COMPARE_WITH_TIMEOUT(pushes(), expected, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished() && sync.pushNotBefore() > SystemClock::currentMSecsSinceEpoch(), 20000);
            QCOMPARE(sync.pushNotBefore(), SystemClock::currentMSecsSinceEpoch() + wait * 1000);
            ++expected;
        }

        m_server->setFault(BackOfficeServer::NoFault);
        SystemClock::setFixed(QDateTime::fromMSecsSinceEpoch(sync.pushNotBefore()));
        QTRY_COMPARE_WITH_TIMEOUT(pushes(), expected, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished() && sync.pushNotBefore() == 0, 20000);
        sync.push();
        QTRY_COMPARE_WITH_TIMEOUT(pushes(), expected + 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        SystemClock::setFixed(EngineDatabase::now());
    }

    // A push failed while the clock ran a day ahead; with the clock right again its wait
    // is not a day long: the next sale pushes at once.
    void clockAheadThenBackEndsThePushWait()
    {
        ENGINE_SQLITE();
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        m_server->setFault(BackOfficeServer::ServerError);
        auto pushes = [this] { return m_server->requests().size(); };
        SystemClock::setFixed(EngineDatabase::now().addDays(1));
        sync.push();
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        QCOMPARE(pushes(), 1);
        QVERIFY(sync.pushNotBefore() > 0);

        m_server->setFault(BackOfficeServer::NoFault);
        SystemClock::setFixed(EngineDatabase::now());
        sync.push();
        QTRY_COMPARE_WITH_TIMEOUT(pushes(), 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished() && sync.pushNotBefore() == 0, 20000);
    }

    // An unconfirmed backlog is loaded once: a later push sends what it holds, and loads
    // again only a document whose row changed since (a number, a fiscal row), so nothing
    // goes out stale. A document without a fiscal row is no warning; the push names its
    // count and the range of ids, not each document.
    void pushLoadsOnlyWhatChanged()
    {
        ENGINE_SQLITE();
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, " + morning() + ", 1, 'ok'), (8, " + morning() + ", 1, 'ok'), "
                                       "(9, " + morning() + ", 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setUnconfirmed("document", { 7, 8, 9 });
        m_log->clear();
        sync.pushJob(false);
        QCOMPARE(sync.sentDocumentIds(), (QList<int> { 7, 8, 9 }));
        QCOMPARE(m_log->count(QtWarningMsg, "not found"), 0);
        QVERIFY(m_log->contains(QtInfoMsg, "dokumenata 3 (id 7-9)"));
        for (int id : { 7, 8, 9 })
            static_cast<QObject *>(sync.sentDocument(id))->setProperty("loadedFirst", true);

        QVERIFY(BazaTestDatabase::exec("UPDATE document SET number = 41 WHERE id = 7"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO fiscal (id, document_id, number) VALUES (8, 8, '77')"));
        sync.pushJob(false);
        QJsonObject sent;
        for (const QJsonValue &row : m_server->lastRequest().body.value("document").toArray())
            sent.insert(QString::number(row.toObject().value("id").toInt()), row);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.value("7").toObject().value("number").toInt(), 41);
        QCOMPARE(sent.value("8").toObject().value("fiscal").toObject().value("number").toString(), QString("77"));
        QVERIFY(!static_cast<QObject *>(sync.sentDocument(7))->property("loadedFirst").isValid());
        QVERIFY(!static_cast<QObject *>(sync.sentDocument(8))->property("loadedFirst").isValid());
        QVERIFY(static_cast<QObject *>(sync.sentDocument(9))->property("loadedFirst").toBool());

        // Sent by another till meanwhile: no longer this push's to send.
        QVERIFY(BazaTestDatabase::exec("UPDATE document SET remote_id = 90 WHERE id = 9"));
        m_server->setUnconfirmed("document", {});
        sync.pushJob(false);
        QCOMPARE(m_server->lastRequest().body.value("document").toArray().size(), 2);
        QVERIFY(sync.sentDocumentIds().isEmpty());
    }

    // Two tills on one MariaDB database find each other's unsent documents: a push takes
    // the database's push lock without waiting, a till that finds it held skips its push,
    // and the lock is held until the confirmed remote ids are stored.
    void pushHoldsTheServerLock()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, " + morning() + ", 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        const QString lockName = db.name() + ".push";
        // The other till: a session of its own.
        QSqlDatabase otherTill = TestDatabase::adminConnection("otherTill");
        QSqlQuery other(otherTill);
        QVERIFY(other.exec("SELECT GET_LOCK('" + lockName + "', 0)") && other.next() && other.value(0).toInt() == 1);
        sync.pushJob(false);
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(m_log->contains(QtInfoMsg, "Slanje preskoceno"));
        QVERIFY(other.exec("SELECT RELEASE_LOCK('" + lockName + "')"));

        auto freeWhilePushing = std::make_shared<QAtomicInt>(-1);
        m_server->setHandler([lockName, freeWhilePushing](const QJsonObject &) {
            {
                QSqlDatabase probe = TestDatabase::adminConnection("lockProbe");
                QSqlQuery query(probe);
                if (query.exec("SELECT IS_FREE_LOCK('" + lockName + "')") && query.next())
                    freeWhilePushing->storeRelease(query.value(0).toInt());
            }
            QSqlDatabase::removeDatabase("lockProbe");
            return QJsonObject { { "document", QJsonArray { QJsonObject { { "id", 7 }, { "remote_id", 70 } } } } };
        });
        sync.pushJob(false);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(freeWhilePushing->loadAcquire(), 0);
        QCOMPARE(scalar("SELECT remote_id FROM document WHERE id = 7").toInt(), 70);
        QVERIFY(other.exec("SELECT IS_FREE_LOCK('" + lockName + "')") && other.next());
        QCOMPARE(other.value(0).toInt(), 1);
        other.finish();
        otherTill.close();
    }

    // A sale of a fiscal type goes to the back office with its fiscal number: one without
    // it (none yet, or printed with its number unknown) waits while its fiscal day is open,
    // and the push's line counts it. Nothing waits without a fiscaliser, with one that
    // leaves no mark on documents, or outside any day. Once the day has closed it goes as
    // it is; numbered later, it goes once more under the remote id it has, and the back
    // office ends with the number.
    void salesWaitForTheirNumbers_data()
    {
        QTest::addColumn<TestDatabase::Driver>("driver");
        QTest::addColumn<QString>("fiscaliser");
        QTest::addColumn<bool>("inPeriod");
        QTest::addColumn<int>("fiscalId");
        QTest::addColumn<bool>("waits");
        QTest::newRow("no number yet") << TestDatabase::SQLite << "marks" << true << 0 << true;
        QTest::newRow("number unknown") << TestDatabase::SQLite << "marks" << true << -2 << true;
        QTest::newRow("number unknown, mariadb") << TestDatabase::MariaDB << "marks" << true << -2 << true;
        QTest::newRow("numbered") << TestDatabase::SQLite << "marks" << true << 51 << false;
        QTest::newRow("fiscaliser leaves no mark") << TestDatabase::SQLite << "no mark" << true << 0 << false;
        QTest::newRow("no fiscaliser") << TestDatabase::SQLite << "none" << true << 0 << false;
        QTest::newRow("no fiscal day") << TestDatabase::SQLite << "marks" << false << 0 << false;
    }
    void salesWaitForTheirNumbers()
    {
        QFETCH(TestDatabase::Driver, driver);
        QFETCH(QString, fiscaliser);
        QFETCH(bool, inPeriod);
        QFETCH(int, fiscalId);
        QFETCH(bool, waits);
        KELVORA_TEST_DATABASE(db, driver);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QVERIFY(EngineDatabase::openToday());
        QCOMPARE(PushBatch::ensureMarkerTable(BazaTestDatabase::connection()).error, QString());
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec(QString("INSERT INTO document (id, issue_date, type_id, status, fiscal_id, "
                                               "fiscal_closure_id) VALUES (7, %1, 1, 'ok', %2, %3)")
                                           .arg(morning())
                                           .arg(fiscalId)
                                           .arg(inPeriod ? "1" : "NULL")));
        FakeFiscalizer marking;
        LeavesNoMark unmarking;
        Fiscalizer::one = fiscaliser == "marks" ? &marking : fiscaliser == "no mark" ? &unmarking : nullptr;
        const auto restore = qScopeGuard([] { Fiscalizer::one = nullptr; });
        marking.nextFiscalId = 77;
        PosSync sync;
        EngineDatabase::configure(sync);
        sync.setUrl(m_server->url("/sync"));
        sync.pushJob(false);
        QCOMPARE(uploadsOf("document", 7), waits ? 0 : 1);
        QVERIFY(m_log->contains(QtInfoMsg, QString("ceka fiskalni broj %1").arg(waits ? 1 : 0)));
        if (!waits)
            return;

        // The day closed a minute ago: nothing will number it now, it goes as it is.
        QVERIFY(BazaTestDatabase::exec(QString("UPDATE fiscal_closure SET closed_at = %1 WHERE id = 1")
                                           .arg(EngineDatabase::written(SystemClock::now().addSecs(-60)))));
        sync.pushJob(false);
        QCOMPARE(uploadsOf("document", 7), 1);
        QCOMPARE(m_server->lastPushed("document").value(7).value("fiscal_id").toInt(), fiscalId);
        const int remoteId = scalar("SELECT remote_id FROM document WHERE id = 7").toInt();
        QVERIFY(remoteId > 0);
        sync.pushJob(false);
        QCOMPARE(uploadsOf("document", 7), 1);

        // The document browser fiscalises it: the saved number starts a push of its own.
        sync.fiscalizeDocumentId(7);
        QTRY_COMPARE_WITH_TIMEOUT(uploadsOf("document", 7), 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished(), 20000);
        const QJsonObject held = m_server->lastPushed("document").value(7);
        QCOMPARE(held.value("fiscal_id").toInt(), 77);
        QCOMPARE(held.value("remote_id").toInt(), remoteId);
        QCOMPARE(scalar("SELECT remote_id FROM document WHERE id = 7").toInt(), remoteId);
        sync.pushJob(false);
        QCOMPARE(uploadsOf("document", 7), 2);
    }

    // A push skipped because the other till holds the push lock goes by itself once the
    // lock is free: a till's last sale does not wait for its next one.
    void skippedPushGoesOnceTheLockIsFree()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        QVERIFY(BazaTestDatabase::exec("INSERT INTO document (id, issue_date, type_id, status) VALUES "
                                       "(7, "
                                       + morning() + ", 1, 'ok')"));
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        const QString lockName = db.name() + ".push";
        QSqlDatabase otherTill = TestDatabase::adminConnection("otherTill");
        QSqlQuery other(otherTill);
        QVERIFY(other.exec("SELECT GET_LOCK('" + lockName + "', 0)") && other.next() && other.value(0).toInt() == 1);
        sync.push();
        QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QtInfoMsg, "Slanje preskoceno"), 10000);
        // Marked due on the till's own thread, just after the skip is logged on the worker's.
        QTRY_VERIFY_WITH_TIMEOUT(sync.pushDue(), 5000);
        // Held a while: the till keeps asking, and sends nothing meanwhile.
        QTest::qWait(800);
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(other.exec("SELECT RELEASE_LOCK('" + lockName + "')"));
        QTRY_COMPARE_WITH_TIMEOUT(uploadsOf("document", 7), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(scalar("SELECT remote_id FROM document WHERE id = 7").toInt() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sync.backgroundFuture().isFinished() && !sync.pushDue(), 10000);
        other.finish();
        otherTill.close();
    }

    // Two tills, each a process of its own, sell on one MariaDB database and push as they
    // close, their printers taking a printer's time between a close's commit and its
    // number. Neither sends a sale before its number, whichever till's push finds it, and
    // no till is pushed by hand afterwards: the back office ends with one record per sale,
    // each with the number its till stored, the last sales of the run among them.
    void twoTillsSendEverySaleWithItsNumber()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QVERIFY(EngineDatabase::openToday());
        QCOMPARE(PushBatch::ensureMarkerTable(BazaTestDatabase::connection()).error, QString());
        QVERIFY(BazaTestDatabase::exec("UPDATE item_stock SET quantity = 1000"));
        QVERIFY(BazaTestDatabase::exec("UPDATE document_type SET sync = 1 WHERE id = 1"));
        const int perTill = 30;
        std::vector<std::unique_ptr<QProcess>> tills;
        for (const char *name : { "A", "B" }) {
            auto till = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("KELVORA_TILL_DATABASE", db.name());
            environment.insert("KELVORA_TILL_SALES", QString::number(perTill));
            environment.insert("KELVORA_TILL_FIRST_RECEIPT", QString::number(*name == 'A' ? 1001 : 5001));
            environment.insert("KELVORA_TILL_BACKOFFICE", m_server->url("/sync"));
            environment.insert("QT_LOGGING_RULES", "*.debug=false");
            till->setProcessEnvironment(environment);
            till->setProcessChannelMode(QProcess::MergedChannels);
            till->start(QCoreApplication::applicationFilePath(), { "sellAsPrintingTill" });
            QVERIFY(till->waitForStarted(10000));
            tills.push_back(std::move(till));
        }
        for (auto &till : tills) {
            QVERIFY2(till->waitForFinished(120000), "a till did not finish its sales");
            const QString out = QString::fromUtf8(till->readAll());
            QVERIFY2(till->exitCode() == 0, qPrintable(out.right(3000)));
        }
        const QList<QVariantList> sales = BazaTestDatabase::rows(
            "SELECT id, fiscal_id FROM document WHERE type_id = 1 AND status = 'ok' ORDER BY id");
        QCOMPARE(sales.size(), 2 * perTill);
        const QMap<int, QJsonObject> held = m_server->lastPushed("document");
        const QMap<int, int> pushes = m_server->pushCounts("document");
        QStringList wrong;
        for (const QVariantList &sale : sales) {
            const int id = sale.value(0).toInt();
            if (!PushBatch::holdsNumber(sale.value(1)))
                wrong << QString("sale %1 without its number").arg(id);
            else if (!held.contains(id))
                wrong << QString("sale %1 never reached the back office").arg(id);
            else if (held.value(id).value("fiscal_id").toInt() != sale.value(1).toInt())
                wrong << QString("sale %1 holds receipt %2, the back office %3")
                             .arg(id)
                             .arg(sale.value(1).toInt())
                             .arg(held.value(id).value("fiscal_id").toInt());
            else if (pushes.value(id) != 1)
                wrong << QString("sale %1 pushed %2 times").arg(id).arg(pushes.value(id));
        }
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QString("%1 of %2: ").arg(wrong.size()).arg(sales.size()) + wrong.mid(0, 10).join("; ")));
        QCOMPARE(held.size(), sales.size());
    }

    // One till of twoTillsSendEverySaleWithItsNumber, started by it: sells on the database
    // it is given and waits, pushing nothing by hand, until none of the sales is unsent.
    void sellAsPrintingTill()
    {
        const QString database = qEnvironmentVariable("KELVORA_TILL_DATABASE");
        if (database.isEmpty())
            QSKIP("a till of twoTillsSendEverySaleWithItsNumber, started by it");
        BazaTestDatabase::forgetMainConnection();
        Baza::dbType = "QMYSQL";
        Baza::dbName = database;
        Baza::dbHost = qEnvironmentVariable("KELVORA_TEST_MYSQL_HOST", "127.0.0.1");
        Baza::dbPort = qEnvironmentVariable("KELVORA_TEST_MYSQL_PORT");
        Baza::dbUsername = qEnvironmentVariable("KELVORA_TEST_MYSQL_USER", "root");
        Baza::dbPassword = qEnvironmentVariable("KELVORA_TEST_MYSQL_PASSWORD");
        Record::resetSchemaCache();
        DocumentTypeModel::instance()->load();
        FiscalClosureModel::instance()->load();
        ItemStockModel::instance()->load(0);
        PrintingFiscalizer printer;
        printer.nextFiscalId = qEnvironmentVariableIntValue("KELVORA_TILL_FIRST_RECEIPT");
        Fiscalizer::one = &printer;
        const auto restore = qScopeGuard([] { Fiscalizer::one = nullptr; });
        PosSync till;
        EngineDatabase::configure(till);
        till.setUrl(qEnvironmentVariable("KELVORA_TILL_BACKOFFICE"));
        const int sales = qEnvironmentVariableIntValue("KELVORA_TILL_SALES");
        for (int i = 0; i < sales; ++i) {
            auto document = EngineDatabase::openSale();
            QVERIFY(document);
            // A close refused because the other till held the rows is tried again, as the
            // cashier would.
            bool closed = false;
            for (int attempt = 0; attempt < 5 && !closed; ++attempt)
                closed = till.completeDocument(document.get());
            QVERIFY2(closed, qPrintable(QString("sale %1").arg(i)));
            QCoreApplication::processEvents();
        }
        const auto unsent = [] {
            return EngineDatabase::value("SELECT COUNT(*) FROM document WHERE type_id = 1 AND status = 'ok' AND "
                                         "remote_id IS NULL")
                .toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(unsent() == 0 && !till.backgroundFuture().isRunning() && !till.pushDue(), 30000);
    }

    // Two tills on one database find the same customer of their own. While the other sends
    // it, this one leaves it be; once the other has moved it, this one sends it no more and
    // lets go of the row it still held.
    void localCustomerOfASharedDatabase()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::MariaDB);
        BazaTestDatabase on(db);
        QVERIFY(EngineDatabase::prepare());
        QCOMPARE(LocalSubjects::ensureColumn(BazaTestDatabase::connection()).error, QString());
        SubjectsRestored restored;
        const bool accepted = true;
        ServerSubjects server(&accepted, { 40 });
        int localId = 0;
        {
            PosSync offline;
            localId = savedOffline(offline, "Novi kupac");
            QVERIFY(localId > 0);
            QVERIFY(EngineDatabase::openSale(1, localId));
        }
        m_server->setHandler([&server](const QJsonObject &request) { return server.answer(request); });
        PosSync online;
        online.setUrl(m_server->url("/sync"));
        const QString lockName = db.name() + ".subject";
        QSqlDatabase otherTill = TestDatabase::adminConnection("otherTill");
        QSqlQuery other(otherTill);
        QVERIFY(other.exec("SELECT GET_LOCK('" + lockName + "', 0)") && other.next() && other.value(0).toInt() == 1);
        online.cloneJob();
        QCOMPARE(server.pushed.size(), 0);
        QCOMPARE(scalar(QString("SELECT local_only FROM subject WHERE id = %1").arg(localId)).toInt(), 1);

        // The other till's move, as the server gave it id 40.
        QVERIFY(other.exec("USE " + db.name()));
        QVERIFY(other.exec("INSERT INTO subject (id, name, version) VALUES (40, 'Novi kupac', 1)"));
        QVERIFY(other.exec(QString("UPDATE document SET customer_id = 40 WHERE customer_id = %1").arg(localId)));
        QVERIFY(other.exec(QString("DELETE FROM subject WHERE id = %1").arg(localId)));
        QVERIFY(other.exec("SELECT RELEASE_LOCK('" + lockName + "')"));
        server.table.append(QJsonObject { { "id", 40 }, { "name", "Novi kupac" }, { "version", 1 } });
        online.cloneJob();
        QCOMPARE(server.pushed.size(), 0);
        QCOMPARE(scalar("SELECT count(*) FROM subject WHERE name = 'Novi kupac'").toInt(), 1);
        QVERIFY(!SubjectModel::instance()->map.contains(localId));
        other.finish();
        otherTill.close();
    }

    // Broken replies: a table that is no array, members of the wrong type, a huge reply.
    void badReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("warning");
        const QString mistyped = "je pogresnog tipa";
        QTest::newRow("table not an array") << QByteArray("{\"payment_type\":{\"id\":1}}") << "clone" << 0 << "nije niz";
        QTest::newRow("time as text") << QByteArray("{\"time\":\"sada\"}") << "pull" << 0 << mistyped;
        QTest::newRow("card as number") << QByteArray("{\"card\":5}") << "pull" << 0 << mistyped;
        QTest::newRow("shifts as object") << QByteArray("{\"shift\":{\"id\":1}}") << "push" << 0 << mistyped;
        QTest::newRow("pushed subject as list") << QByteArray("{\"subject\":[]}") << "push" << 1 << mistyped;
        QTest::newRow("remote id as text") << QByteArray("{\"document\":[{\"id\":7,\"remote_id\":\"x\"}]}") << "push" << 1
                                           << "nije uspjela";
        QTest::newRow("confirms what was not sent") << QByteArray("{\"document\":[{\"id\":7,\"remote_id\":70}]}") << "push"
                                                    << 1 << "koji nije u listi";
        QTest::newRow("stock entries as text") << QByteArray("{\"item_stock\":[\"a\",3]}") << "pull" << 0
                                               << "nije objekat";
        QTest::newRow("invoice as text") << QByteArray("{\"invoice\":\"15\"}") << "pull" << 0 << mistyped;
        QTest::newRow("cut reply") << QByteArray("{\"payment_type\":[{\"id\":1,\"na") << "pull" << 0 << "";
        QByteArray huge = "{\"id\":1,\"padding\":\"" + QByteArray(20 * 1024 * 1024, 'x') + "\",\"subject\":[]}";
        QTest::newRow("20 MB") << huge << "pull" << 0 << "";
    }
    void badReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, command);
        QFETCH(int, result);
        QFETCH(QString, warning);
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        const int types = PaymentTypeModel::instance()->rowCount();
        const int subjects = scalar("SELECT count(*) FROM subject").toInt();
        m_server->setReply(command, reply);
        QJsonObject request = sync.jsonObjectInit();
        request.insert("command", command);
        const int expected = reply.startsWith("{\"payment_type\":[{\"id\":1,\"na") ? -1 : result;
        QCOMPARE(sync.sync(request), expected);
        QCOMPARE(PaymentTypeModel::instance()->rowCount(), types);
        QCOMPARE(scalar("SELECT count(*) FROM payment_type").toInt(), 6);
        QCOMPARE(scalar("SELECT count(*) FROM subject").toInt(), subjects);
        QCOMPARE(sync.remoteStockModel()->rowCount(), 0);
        if (!warning.isEmpty())
            QVERIFY2(m_log->contains(QtWarningMsg, warning), qPrintable(m_log->texts(QtWarningMsg).join('\n')));
    }

    // A wrong token is refused by the server and never written to the log.
    void wrongToken()
    {
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        m_server->setToken("tajna-ispravna");
        Sync::instance()->setToken("TOKEN-POGRESAN-77");
        sync.setToken("TOKEN-SINKRONIZATORA-88");
        QJsonObject request = sync.jsonObjectInit();
        request.insert("command", "select");
        const int refused = sync.sync(request);
        const QString error = sync.lastError();
        Sync::instance()->setToken("tajna-ispravna");
        const int accepted = sync.sync(request);
        Sync::instance()->setToken(QString());
        QCOMPARE(refused, -1);
        QVERIFY2(error.startsWith("NetworkError: "), qPrintable(error));
        QVERIFY(m_log->contains(QtCriticalMsg, "Unauthorized"));
        QCOMPARE(accepted, -1); // {} is no reply
        QCOMPARE(m_server->requests().size(), 2);
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            for (const QString &line : m_log->texts(type))
                QVERIFY2(!line.contains("TOKEN-") && !line.contains("tajna-ispravna"), qPrintable(line));
        QVERIFY(!QJsonDocument(m_server->lastRequest().body).toJson().contains("TOKEN-SINKRONIZATORA"));
    }

    // The clone and push jobs tell how many rows failed, or -1, with this exchange's own
    // error: they run on a pool thread, where an error the engine still has to take in on
    // its own thread is not yet there, and an older one must not stand in for it.
    void jobErrorText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("errors");
        QTest::newRow("clone, no reply") << "clone" << false << "Broj neusphešno sinhronizovanih zapisa: -1\nNetworkError: " << -1;
        QTest::newRow("clone, refused") << "clone" << true << "Broj neusphešno sinhronizovanih zapisa: 1\nodbijeno" << 1;
        QTest::newRow("push, no reply") << "push" << false << "NetworkError: " << -1;
        QTest::newRow("push, refused") << "push" << true << "odbijeno" << 1;
    }
    void jobErrorText()
    {
        QFETCH(QString, command);
        QFETCH(bool, listening);
        QFETCH(QString, text);
        QFETCH(int, errors);
        ENGINE_SQLITE();
        FinishedJobs jobs;
        PosSync sync;
        sync.setObjectName("pos");
        sync.setUrl(m_server->url("/sync"));
        sync.setLastError("stara greska");
        m_server->setReply(command, "{\"error\":{\"text\":\"odbijeno\"}}");
        if (!listening)
            m_server->stopListening();
        QAtomicInt done;
        QThreadPool::globalInstance()->start([&] {
            if (command == "clone")
                sync.cloneJob();
            else
                sync.pushJob(false);
            done = 1;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.loadAcquire() == 1, 20000);
        QThreadPool::globalInstance()->waitForDone();
        const FinishedJobs::Seen job
            = jobs.named(command == "clone" ? "pos: Clone sinhronizacija" : "pos: Push sinhronizacija");
        QVERIFY2(job.lastError.startsWith(text), qPrintable(job.lastError));
        QCOMPARE(job.errorCount, errors);
        if (command == "clone")
            QTRY_VERIFY(iconShows(sync.downloadIcon(), ":/RES/cloud-down.png", &ActiveIcon::error));
        else
            QTRY_VERIFY(iconShows(sync.uploadIcon(), ":/RES/cloud-up.png", &ActiveIcon::error));
    }

    // What the engine refuses without a record, the synchroniser refuses too, and asks the
    // server nothing.
    void nullArgumentsRefused()
    {
        ENGINE_SQLITE();
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        QVERIFY(!sync.completeDocument(nullptr));
        sync.autoPrintDocument(nullptr);
        QVERIFY(!sync.fiscalizeDocumentJob(nullptr));
        QVERIFY(!sync.insertSubject(nullptr));
        QVERIFY(!sync.pushSubjectJob(nullptr));
        QVERIFY(!sync.insertItemBarcode(nullptr));
        QVERIFY(!sync.pushItemBarcodeJob(nullptr));
        QVERIFY(!sync.checkoutDocumentJob(nullptr));
        QVERIFY(!sync.checkoutDiscountJob(nullptr));
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Passwords, their hashes and remember tokens travel to the server but never reach a
    // log line: not from the request's login, not from the users of a clone reply.
    void secretsStayOutOfTheLog()
    {
        ENGINE_SQLITE();
        User *user = Shift::instance()->user();
        QVERIFY(user);
        const QList<QVariantList> kept
            = BazaTestDatabase::rows("SELECT password_hash, password_bcrypt, remember_token FROM user WHERE id = 1");
        QCOMPARE(kept.size(), 1);
        user->insert("password_hash", "HASH-SECRET-1");
        user->insert("password_bcrypt", "BCRYPT-SECRET-2");
        user->insert("remember_token", "REMEMBER-SECRET-3");
        PosSync sync;
        sync.setUrl(m_server->url("/sync"));
        // The installation's other account comes back as the models hold it.
        QVERIFY(UserModel::instance()->map.value(2));
        const QJsonArray users { QJsonObject { { "id", 1 }, { "username", "kelvora" },
                                               { "password_hash", "HASH-SECRET-4" }, { "password", "PLAIN-SECRET-5" },
                                               { "remember_token", "REMEMBER-SECRET-6" } },
                                 UserModel::instance()->map.value(2)->toJsonObject() };
        m_server->setTable("user", users);
        QJsonObject request = sync.jsonObjectInit();
        request.insert("command", "clone");
        sync.sync(request);
        // The clone replaced the user records; the shared ones are read again as they were.
        QSqlQuery restore(BazaTestDatabase::connection());
        QVERIFY(restore.prepare("UPDATE user SET password_hash = ?, password_bcrypt = ?, remember_token = ? WHERE id = 1"));
        for (const QVariant &value : kept.first())
            restore.addBindValue(value);
        QVERIFY2(restore.exec(), qPrintable(restore.lastError().text()));
        UserModel::instance()->load();
        User::one = static_cast<User *>(UserModel::instance()->map.value(1));
        const QJsonObject login = m_server->lastRequest().body.value("login").toObject();
        QCOMPARE(login.value("password_hash").toString(), QString("HASH-SECRET-1"));
        QVERIFY(m_log->contains(QtDebugMsg, "Request: "));
        QVERIFY(m_log->contains(QtDebugMsg, "Response: "));
        for (QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            for (const QString &line : m_log->texts(type))
                QVERIFY2(!line.contains("SECRET-"), qPrintable(line));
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
