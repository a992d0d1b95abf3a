// The holder list under every record, and the table-model base.
#include "db/observable.h"
#include "db/record.h"

#include <QtTest>

namespace {
// The smallest table model: the base leaves rows, columns and data to its subclasses.
class EmptyModel : public SyncTableModel
{
public:
    using SyncTableModel::SyncTableModel;
    int rowCount(const QModelIndex &) const override { return 0; }
    int columnCount(const QModelIndex &) const override { return 0; }
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }
};
} // namespace

// Plain local ints play the holders, because the tests need nothing from a holder but an address
// of its own.
class TestObservable : public QObject
{
    Q_OBJECT

private slots:
    void holdersAreListedOnceInOrder()
    {
        Observable list;
        int first = 0, second = 0;
        QCOMPARE(list.observerCount(), 0);
        QVERIFY(!list.isObserver(&first));

        list.registerObserver(&first);
        list.registerObserver(&second);
        // A second registration of the same address is ignored, so three calls leave two entries
        // and the single unregister below removes the first holder completely.
        list.registerObserver(&first);
        QCOMPARE(list.observerCount(), 2);

        list.unregisterObserver(&first);
        QCOMPARE(list.observerCount(), 1);
        QVERIFY(!list.isObserver(&first));
        QVERIFY(list.isObserver(&second));
    }

    void unregisteringAStrangerChangesNothing()
    {
        Observable list;
        int holder = 0, stranger = 0;
        list.registerObserver(&holder);
        list.unregisterObserver(&stranger);
        QCOMPARE(list.observerCount(), 1);
        QVERIFY(list.isObserver(&holder));
    }

    // The last holder to let go deletes the record; one letting go earlier must not.
    void recordSharedByTwoHoldersOutlivesTheFirst()
    {
        auto *record = new Record;
        int firstModel = 0, secondModel = 0;
        record->registerObserver(&firstModel);
        record->registerObserver(&secondModel);

        record->unregisterObserver(&firstModel);
        QCOMPARE(record->observerCount(), 1);
        // Letting go only shortens the list. The record is still read at a count of 0 and then
        // deleted by the test itself, so an unregisterObserver() that freed it would break the
        // next two statements.
        record->unregisterObserver(&secondModel);
        QCOMPARE(record->observerCount(), 0);
        delete record;
    }

    void copyCarriesTheHoldersOfItsSource()
    {
        Record source;
        int model = 0;
        source.registerObserver(&model);
        Record copy(source);
        Record assigned;
        assigned = source;
        QCOMPARE(copy.observerCount(), 1);
        QVERIFY(copy.isObserver(&model));
        QCOMPARE(assigned.observerCount(), 1);

        // Construction and assignment both copied the holder list by value, though the model never
        // registered with either record. Taking it off the source therefore leaves the copy's
        // count at 1.
        source.unregisterObserver(&model);
        QCOMPARE(copy.observerCount(), 1);
    }

    void tableModelBaseKeepsItsParentAndClassName()
    {
        QObject parent;
        // The parent on the stack owns the model and deletes it when the scope ends.
        auto *model = new EmptyModel(&parent);
        QCOMPARE(model->parent(), &parent);
        // EmptyModel has no Q_OBJECT of its own, so this name and the cast below rest on the meta
        // object of the base.
        QVERIFY(model->inherits("SyncTableModel"));
        QVERIFY(qobject_cast<SyncTableModel *>(model));
    }
};

QTEST_GUILESS_MAIN(TestObservable)
#include "tst_observable.moc"
