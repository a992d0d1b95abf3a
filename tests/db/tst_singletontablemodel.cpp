// The way every process-wide table model comes to life: made once, kept before it loads,
// made again after a test lets it go; and the table read their loads share.
#include "bazatestdatabase.h"
#include "db/synctabletemplate.h"
#include "logcapture.h"
#include "synctables.h"

#include <QtTest>

#include <memory>

namespace {

class Rack : public Record
{
public:
    Rack() { table = QStringLiteral("shelf"); }
};

// A singleton model as the program's are, counting its loads; its load asks for the model
// again, as a record's look-up of its own table does while the table loads.
class RackModel : public SyncTableTemplate<Rack>
{
public:
    explicit RackModel(QObject *parent = nullptr)
        : SyncTableTemplate<Rack>(parent)
    {
        setObjectName(QStringLiteral("RackModel"));
    }
    ~RackModel() override
    {
        if (one == this)
            one = nullptr;
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }

    static RackModel *instance()
    {
        return SyncTable::singleton(one, [](RackModel *model) { model->load(); });
    }
    bool load()
    {
        ++loads;
        seenWhileLoading = instance();
        QList<Rack *> racks;
        if (!SyncTable::readTable(*this, QStringLiteral("SELECT * FROM shelf"), "Učitavanje polica...",
                                  "Greska ucitavanja polica iz baze", racks, failureText))
            return false;
        setMap(byId(racks));
        return true;
    }

    static RackModel *one;
    static int loads;
    static SyncTable::FailureText failureText;
    RackModel *seenWhileLoading = nullptr;
};
RackModel *RackModel::one = nullptr;
int RackModel::loads = 0;
SyncTable::FailureText RackModel::failureText = SyncTable::FailureText::Without;

} // namespace

Q_DECLARE_METATYPE(SyncTable::FailureText)

class TestSingletonTableModel : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SyncTables::dropMysqlSchema(); }

    void madeOnceKeptBeforeItLoadsAndMadeAgainWhenLetGo()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ QStringLiteral("shelf") }));
        QVERIFY(BazaTestDatabase::exec(QStringLiteral("INSERT INTO shelf (id, name, version) VALUES (1, 'A', 1)")));
        RackModel::loads = 0;
        LogCapture log;

        RackModel *first = RackModel::instance();

        QCOMPARE(RackModel::loads, 1);
        QCOMPARE(first->seenWhileLoading, first);
        QCOMPARE(first->rowCount(), 1);
        QCOMPARE(log.texts(QtDebugMsg).filter(QStringLiteral("polica")),
                 QStringList { QStringLiteral("\"RackModel\" Učitavanje polica...") });
        QCOMPARE(RackModel::instance(), first);
        QCOMPARE(RackModel::loads, 1);

        // A test that lets the model go gets a new one, loaded afresh.
        delete first;
        QVERIFY(!RackModel::one);
        RackModel *second = RackModel::instance();
        QCOMPARE(RackModel::loads, 2);
        QCOMPARE(second->rowCount(), 1);
        delete second;
    }

    void failedReadIsReportedAndTakesNothing_data()
    {
        QTest::addColumn<SyncTable::FailureText>("text");
        QTest::addColumn<bool>("driverText");
        QTest::newRow("without the driver's text") << SyncTable::FailureText::Without << false;
        QTest::newRow("with the driver's text") << SyncTable::FailureText::With << true;
    }
    void failedReadIsReportedAndTakesNothing()
    {
        QFETCH(SyncTable::FailureText, text);
        QFETCH(bool, driverText);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        RackModel::failureText = text;
        LogCapture log;

        std::unique_ptr<RackModel> model(RackModel::instance());

        QCOMPARE(model->rowCount(), 0);
        const QStringList critical = log.texts(QtCriticalMsg);
        QCOMPARE(critical.size(), 1);
        QVERIFY(critical.first().startsWith(QStringLiteral("\"RackModel\" Greska ucitavanja polica iz baze")));
        // The driver names the missing table.
        QCOMPARE(critical.first().contains(QStringLiteral("shelf")), driverText);
    }
};

QTEST_MAIN(TestSingletonTableModel)
#include "tst_singletontablemodel.moc"
