// Server rows merged from a pool thread into each kind of table model: the merge runs on
// the model's own thread, and the caller reads its outcome once the call returns.
#include "trade/documents/discountmodel.h"
#include "trade/documents/documentoptionmodel.h"
#include "trade/partners/deliverytypemodel.h"
#include "trade/partners/itemstockmodel.h"
#include "trade/partners/subjectgraphmodel.h"
#include "trade/partners/subjectmodel.h"
#include "trade/payments/paymentterminalmodel.h"
#include "trade/payments/paymenttypemodel.h"
#include "logcapture.h"
#include "synctables.h"

#include <QJsonDocument>
#include <QThreadPool>
#include <QtTest>

#include <atomic>

namespace {
enum Kind { SubjectRows, GraphRows, DiscountRows, OptionRows, StockRows, PaymentTypeRows, TerminalRows, DeliveryRows };

// One row shape every table takes: the record writes only the columns its table has.
QJsonArray serverRows()
{
    return QJsonDocument::fromJson(R"([
        {"id":1,"name":"Prvi","layer":"l","parent_id":1,"child_id":2,"subject_id":1,"item_id":1,"quantity":1,"weight":0},
        {"id":2,"name":"Drugi","layer":"l","parent_id":2,"child_id":1,"subject_id":1,"item_id":1,"quantity":2,"weight":0}
    ])").array();
}

struct Outcome
{
    int rows = -1;
    int errors = -1;
    /// The threads the model announced its changes on (a reset, or rows in and out).
    QList<QThread *> changedOn;
};

// Merges from a pool thread and reads the outcome there, right after the call returns.
template<class Model>
Outcome mergeFromPool(Model *model, std::function<void(Model *, QJsonArray)> merge)
{
    Outcome outcome;
    const auto noteThread = [&outcome] { outcome.changedOn << QThread::currentThread(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, noteThread);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, noteThread);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, noteThread);
    QObject::connect(model, &QAbstractItemModel::dataChanged, noteThread);
    std::atomic<bool> done { false };
    QThreadPool::globalInstance()->start([&] {
        merge(model, serverRows());
        outcome.rows = model->rowCount();
        outcome.errors = model->errorCount;
        const QString name = Baza::threadConnectionName();
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        done = true;
    });
    // The merge needs this thread's event loop: wait in it, never block.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000)
        QTest::qWait(20);
    QThreadPool::globalInstance()->waitForDone(60000);
    return outcome;
}

template<class Model>
Outcome viaUpdate()
{
    Model model;
    return mergeFromPool<Model>(&model, [](Model *m, QJsonArray rows) { m->update(rows, true); });
}

template<class Model>
Outcome viaLoadJson()
{
    Model model;
    return mergeFromPool<Model>(&model, [](Model *m, QJsonArray rows) { m->loadJson(rows, true); });
}
} // namespace

class TestModelMerges : public QObject
{
    Q_OBJECT

private slots:
    void mergeFromAPoolThread_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("subjects") << int(SubjectRows) << "subject";
        QTest::newRow("subject graph") << int(GraphRows) << "subject_graph";
        QTest::newRow("discounts") << int(DiscountRows) << "discount";
        QTest::newRow("document options") << int(OptionRows) << "document_option";
        QTest::newRow("stock lots") << int(StockRows) << "item_stock";
        QTest::newRow("payment types") << int(PaymentTypeRows) << "payment_type";
        QTest::newRow("payment terminals") << int(TerminalRows) << "payment_terminal";
        QTest::newRow("delivery types") << int(DeliveryRows) << "delivery_type";
    }
    void mergeFromAPoolThread()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase on(db);
        QVERIFY(SyncTables::create({ table }));
        LogCapture log;
        log.setQuiet(true);

        Outcome outcome;
        switch (Kind(kind)) {
        case SubjectRows: outcome = viaLoadJson<SubjectModel>(); break;
        case GraphRows: outcome = viaLoadJson<SubjectGraphModel>(); break;
        case DiscountRows: outcome = viaUpdate<DiscountModel>(); break;
        case OptionRows: outcome = viaLoadJson<DocumentOptionModel>(); break;
        case StockRows: outcome = viaUpdate<ItemStockModel>(); break;
        case PaymentTypeRows: outcome = viaUpdate<PaymentTypeModel>(); break;
        case TerminalRows: outcome = viaUpdate<PaymentTerminalModel>(); break;
        case DeliveryRows: outcome = viaUpdate<DeliveryTypeModel>(); break;
        }

        QCOMPARE(outcome.rows, 2);
        QCOMPARE(outcome.errors, 0);
        QVERIFY(!outcome.changedOn.isEmpty());
        for (QThread *thread : qAsConst(outcome.changedOn))
            QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(BazaTestDatabase::rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value(0).value(0).toInt(), 2);
    }
};

QTEST_MAIN(TestModelMerges)
#include "tst_modelmerges.moc"
