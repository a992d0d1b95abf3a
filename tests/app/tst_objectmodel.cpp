// Building a configured system from the tables object, object_connection and object_property.
#include "app/objectmodel.h"
#include "bazatestdatabase.h"
#include "core/object.h"
#include "core/timer.h"
#include "core/wiring.h"
#include "db/baza.h"
#include "logcapture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

// A registered class that a configuration cannot create: it has no invokable constructor.
class NoConstructor : public QObject
{
    Q_OBJECT
};

namespace {
QStringList g_calls;

// Moves to a thread of its own when made, as the mail sender does.
class OwnThread : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit OwnThread(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_thread.start();
        moveToThread(&m_thread);
    }
    ~OwnThread() override
    {
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
};

class FakePort : public Object
{
    Q_OBJECT
    Q_PROPERTY(int baudRate READ baudRate WRITE setBaudRate)
    Q_PROPERTY(QString address MEMBER m_address)
public:
    Q_INVOKABLE explicit FakePort(QObject *parent = nullptr)
        : Object(parent)
    {
    }
    int baudRate() const { return m_baud; }
    void setBaudRate(int b)
    {
        m_baud = b;
        g_calls << QStringLiteral("%1 baudRate %2").arg(objectName()).arg(b);
    }
public slots:
    void start() { g_calls << objectName() + " start"; }
    void init() { g_calls << objectName() + " init"; }
    void show() { g_calls << objectName() + " show"; }
    void addItem(QString item) { g_calls << objectName() + " addItem " + item; }
signals:
    void itemSelected(QString item);

private:
    int m_baud = 0;
    QString m_address;
};

// Points the database manager at a fresh database with the full schema.
bool prepare(TestDatabase &db)
{
    BazaTestDatabase::pointAt(db);
    QSqlDatabase c = Baza::instance()->threadConnection();
    if (!c.isOpen())
        return false;
    if (!c.tables().contains(QStringLiteral("object")))
        Baza::instance()->dbExecFile(QStringLiteral(":/sql/sql/%1.sql").arg(db.driverName()));
    return c.tables().contains(QStringLiteral("object"));
}

void exec(const QString &sql)
{
    QSqlQuery q(Baza::instance()->threadConnection());
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + " in " + sql));
}

// Object rows (id, path, class, name, active); the scenario group is not read by the loader.
void insertObjects(const QString &rows)
{
    QString withGroup = rows;
    withGroup.replace(QRegularExpression(QStringLiteral("\\)(,|$)")), QStringLiteral(", 'g')\\1"));
    exec(QStringLiteral("INSERT INTO object (id, path, class, name, active, `group`) VALUES ") + withGroup);
}

void resetRegistry()
{
    Object::objectMap.clear();
    g_calls.clear();
}
} // namespace

class TestObjectModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Object::addMetaObject(&FakePort::staticMetaObject);
        Object::addMetaObject(&NoConstructor::staticMetaObject);
        Object::addMetaObject(&Timer::staticMetaObject);
        Object::addMetaObject(&OwnThread::staticMetaObject);
    }
    void init()
    {
        resetRegistry();
        ObjectModel::active = QStringLiteral("3");
        ObjectModel::loadConfig = true;
    }

    void theWorkedExampleLoads_data() { TestDatabase::addDriverRows(); }
    void theWorkedExampleLoads()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        QVERIFY(prepare(db));
        exec("INSERT INTO object (id, path, `group`, class, name, active) VALUES "
             "(6, '/fp-port', 'pos', 'FakePort', 'fp', 1), (9, '/gui', 'pos', 'FakePort', 'POS', 1), "
             "(15, '/gui/tab/1h/1retail', 'pos', 'FakePort', 'Prodaja', 1), "
             "(18, '/bc-port', 'pos', 'FakePort', 'bc', 0), "
             "(25, '/gui/tab/1h/2tab/2touch', 'pos', 'FakePort', 'picker', 1)");
        exec("INSERT INTO object_connection (id, emiter_id, `signal`, receiver_id, slot, active) VALUES "
             "(5, '/bc-port', '2received(QByteArray)', '/bc', '1read(QByteArray)', 0), "
             "(9, '25', '2itemSelected(QString)', '15', '1addItem(QString)', 1)");
        exec("INSERT INTO object_property (id, object_id, name, value) VALUES "
             "(9, 6, 'baudRate', '115200'), (10, 6, '', 'start()'), (17, 9, '', 'init()'), "
             "(18, 9, '', 'show()'), (31, 18, 'address', 'COM2')");

        ObjectModel *model = ObjectModel::instance();
        model->loadTable();
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(Object::objectMap.contains("/gui/tab/1h/2tab/2touch"));
        QVERIFY(!Object::objectMap.contains("/bc-port"));
        model->loadConnections();
        model->configureObjects();
        QCOMPARE(g_calls, QStringList({ "fp baudRate 115200", "fp start", "POS init", "POS show" }));

        g_calls.clear();
        emit static_cast<FakePort *>(Object::findObject("25"))->itemSelected("kafa");
        QCOMPARE(g_calls, QStringList { "Prodaja addItem kafa" });
        // The wiring made is kept: an object asks the configuration where its signal goes.
        const Wiring::Receiver wired = Wiring::receiverOf(Object::findObject("25"), "itemSelected");
        QCOMPARE(wired.name, QStringLiteral("15"));
        QCOMPARE(wired.object, Object::findObject("15"));
        Baza::instance()->closeThreadConnection();
    }

    void rowSelectionFollowsTheMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("3") << "3" << QStringList { "/1", "/2", "/3" };
        QTest::newRow("5") << "5" << QStringList { "/1", "/3", "/4" };
        QTest::newRow("1") << "1" << QStringList { "/1", "/3" };
        QTest::newRow("not a number") << "x" << QStringList {};
    }
    void rowSelectionFollowsTheMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, loaded);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        QVERIFY(prepare(db));
        insertObjects("(1, NULL, 'FakePort', 'a', 1), "
                      "(2, NULL, 'FakePort', 'b', 2), (3, NULL, 'FakePort', 'c', 3), (4, NULL, 'FakePort', 'd', 4), "
                      "(5, NULL, 'FakePort', 'e', 0)");
        ObjectModel::active = mask;
        ObjectModel::instance()->loadTable();
        QCOMPARE(Object::objectMap.keys(), loaded);
        Baza::instance()->closeThreadConnection();
    }

    void failingRowsAreLoggedAndSkipped()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        QVERIFY(prepare(db));
        insertObjects(
            "(1, '/nope', 'Nope', 'a', 1), "
            "(2, '/q', 'QString', 'b', 1), (3, '/n', 'NoConstructor', 'c', 1), (22, NULL, 'FakePort', 'd', 1), "
            "(23, '', 'FakePort', 'e', 1)");
        exec("INSERT INTO object_connection (id, emiter_id, `signal`, receiver_id, slot, active) VALUES "
             "(1, '22', '2itemSelected(QString)', '-1', '1addItem(QString)', 1), "
             "(2, '22', '2nothing()', '23', '1addItem(QString)', 1)");
        LogCapture log;
        ObjectModel::instance()->loadTable();
        ObjectModel::instance()->loadConnections();
        QVERIFY(log.contains(QtCriticalMsg, "Class Nope does not exist"));
        QVERIFY(log.contains(QtCriticalMsg, "Class QString does not inherit QObject"));
        QVERIFY(log.contains(QtCriticalMsg, "Cannot create instance of class NoConstructor"));
        QVERIFY(log.contains(QtCriticalMsg, "Ne moze se kreirati objekat klase  \"Nope\""));
        QVERIFY(log.contains(QtCriticalMsg, " receiver object id: -1 not found"));
        QVERIFY(log.contains(
            QtCriticalMsg,
            "error connecting signal 2nothing() of 22 to slot 1addItem(QString) of 23, connection 2 failed "));
        QCOMPARE(Object::objectMap.keys(), QStringList({ "", "/22" }));
        QCOMPARE(ObjectModel::instance()->rowCount(), 2);
        Baza::instance()->closeThreadConnection();
    }

    // An object that lives in a thread of its own cannot take a configuration string;
    // one without any is no matter for the log.
    void anObjectInItsOwnThreadWithoutConfigurationLoadsQuietly()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        QVERIFY(prepare(db));
        insertObjects("(1, '/mail', 'OwnThread', 'izvjestaji', 1)");
        LogCapture log;
        log.setQuiet(true);
        ObjectModel::instance()->loadTable();
        QVERIFY(Object::objectMap.contains(QStringLiteral("/mail")));
        QVERIFY(!log.contains(QtCriticalMsg, "is in different thread, cannot set objConfig"));
        delete Object::objectMap.value(QStringLiteral("/mail"));
        Baza::instance()->closeThreadConnection();
    }

    void propertyRowsAndConfigurationStrings()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        QVERIFY(prepare(db));
        insertObjects("(1, '/t', 'Timer', 't', 1), "
                      "(2, '/p', 'FakePort', 'p', 1)");
        exec("INSERT INTO object_property (id, object_id, name, value) VALUES "
             "(20, 2, 'baudRate', '1200'), (21, 2, 'baudRate', '9600'), (22, 2, 'Sync::url', 'x'), "
             "(23, 2, 'show()', 'init()'), (24, 2, 'address', 'a%2Fb'), (25, 1, 'QTimer::singleShot', 'true'), "
             "(26, 2, 'nothing', 'abc')");
        ObjectModel *model = ObjectModel::instance();
        model->loadTable();
        Object::findObject("/p")->setProperty("configString", "=start();a=b=c;;");
        LogCapture log;
        model->configureObjects();
        auto *port = static_cast<FakePort *>(Object::findObject("/p"));
        QCOMPARE(port->baudRate(), 9600);
        QCOMPARE(port->property("address").toString(), QStringLiteral("a/b"));
        QVERIFY(static_cast<Timer *>(Object::findObject("/t"))->isSingleShot());
        QVERIFY(g_calls.contains("p start"));
        QVERIFY(g_calls.contains("p init"));
        QVERIFY(!g_calls.contains("p show"));
        QVERIFY(log.contains(QtCriticalMsg, "\"p\" Nije Klasa  (\"Sync\", \"url\")"));
        QVERIFY(log.contains(QtCriticalMsg, "method a=b=c not recognized"));
        QVERIFY(log.contains(QtCriticalMsg, " property `nothing` cannot be set to `abc`, does this prperty exist?"));
        Baza::instance()->closeThreadConnection();
    }

    void savedValuesReadBackUnchanged_data() { TestDatabase::addDriverRows(); }
    void savedValuesReadBackUnchanged()
    {
        QFETCH(TestDatabase::Driver, driver);
        KELVORA_TEST_DATABASE(db, driver);
        QVERIFY(prepare(db));
        insertObjects("(7, '/p', 'FakePort', 'p', 1)");
        ObjectModel *model = ObjectModel::instance();
        model->loadTable();
        QObject *port = Object::findObject("/p");
        QVERIFY(model->saveProperty(port, QStringLiteral("address"), QStringLiteral("100%41 a/b;c=d")));
        QVERIFY(model->saveProperty(port, QStringLiteral("address"), QStringLiteral("50%41 ž")));
        QSqlQuery q(Baza::instance()->threadConnection());
        QVERIFY(q.exec("SELECT COUNT(*) FROM object_property WHERE object_id = 7"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        model->initProperties(port);
        QCOMPARE(port->property("address").toString(), QString::fromUtf8("50%41 ž"));
        Baza::instance()->closeThreadConnection();
    }
};

QTEST_MAIN(TestObjectModel)
#include "tst_objectmodel.moc"
