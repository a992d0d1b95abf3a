// The property rows of one configured object as a table model.
#include "app/objectproperty.h"
#include "bazatestdatabase.h"
#include "db/baza.h"

#include <QFont>
#include <QSqlQuery>

class TestObjectProperty : public QObject
{
    Q_OBJECT

private slots:
    void rowsInIdOrderWithTheirFormats()
    {
        KELVORA_TEST_DATABASE(db, TestDatabase::SQLite);
        BazaTestDatabase::pointAt(db);
        QSqlQuery q(Baza::instance()->threadConnection());
        QVERIFY(q.exec(
            "INSERT INTO object (id, path, `group`, class, name, active) VALUES (5, '/t', 'g', 'Timer', 't', 1)"));
        QVERIFY(q.exec("INSERT INTO object_property (id, object_id, name, value) VALUES (30, 5, 'interval', '100'), "
                       "(12, 5, 'active', 'true')"));
        ObjectPropertyModel model;
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.load(5);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(model.data(model.index(0, 0)).toInt(), 12);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("interval"));
        QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("100"));
        QVERIFY(model.data(model.index(0, 2), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.data(model.index(0, 1), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), 130);
        QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), 129);

        model.load(6);
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model.rowCount(), 0);
        Baza::instance()->closeThreadConnection();
    }
};

QTEST_MAIN(TestObjectProperty)
#include "tst_objectproperty.moc"
