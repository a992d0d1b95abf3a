// The synchroniser in a program started without a screen: what would ask the operator
// (the full synchronisation, another store's id, a stored reply) is refused and logged,
// and nothing crashes for want of a widget.
#include "enginedatabase.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"

#include <QtTest>

class TestPosSyncHeadless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(EngineDatabase::startTestProgram()); }

    void nothingAsked()
    {
        ENGINE_SQLITE();
        LogCapture log;
        log.setQuiet(true);
        BackOfficeServer server;
        QVERIFY(server.listen());
        PosSync sync;
        sync.setUrl(server.url("/sync"));
        sync.setStoreId(EngineDatabase::kStoreId);

        sync.timepull(0, 24);
        QVERIFY(!sync.backgroundFuture().isRunning());
        QVERIFY(server.requests().isEmpty());
        QVERIFY(log.contains(QtWarningMsg, "bez ekrana nije pokrenuta"));

        const QJsonObject store { { "id", 4 }, { "name", "Prodavnica Jug" } };
        QCOMPARE(sync.readResponse(QJsonObject { { "store", store } }, "pull"), 1);
        QVERIFY(log.contains(QtCriticalMsg, "nije potvrdjeno"));
        QCOMPARE(EngineDatabase::value("SELECT count(*) FROM item_stock").toInt(), 2);

        sync.loadResponseFile();
        QVERIFY(log.contains(QtWarningMsg, "nije moguce bez ekrana"));

        const QByteArray offered = "{\"document\":[{\"id\":31,\"type_id\":1},{\"id\":32,\"type_id\":1}]}";
        QCOMPARE(sync.simulateResponse(offered, "pull"), 0);
        QVERIFY(log.contains(QtWarningMsg, "Izbor dokumenata nije moguc bez ekrana"));
    }
};

QTEST_GUILESS_MAIN(TestPosSyncHeadless)
#include "tst_possyncheadless.moc"
