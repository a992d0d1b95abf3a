// The fiscaliser every fiscal printer and e-fiscal client derives from.
#include "fiscal/framework/fiscalizer.h"
#include "gui/activeicon.h"

#include <QtTest>

#include <memory>

namespace {
class Counting : public Fiscalizer
{
public:
    using Fiscalizer::Fiscalizer;
    void fiscalize(Document *) override { ++calls; }
    void deposit(double) override { ++calls; }
    void withdraw(double) override { ++calls; }
    void openDrawer() override { ++calls; }
    void sumReport(QDateTime, QDateTime) override { ++calls; }
    int calls = 0;
};
} // namespace

class TestFiscalizer : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: nothing has made a fiscaliser in this process.
    void noneConfigured() { QVERIFY(!Fiscalizer::instance()); }

    void theFirstIsTheInstanceAndSlotsAreCallableByName()
    {
        Counting first;
        Counting second;
        QCOMPARE(Fiscalizer::instance(), &first);
        QVERIFY(!first.statusIcon()->icon().isNull());
        // Configuration rows and connections call them by name.
        QVERIFY(QMetaObject::invokeMethod(&first, "deposit", Q_ARG(double, 10.0)));
        QVERIFY(QMetaObject::invokeMethod(&first, "openDrawer"));
        QVERIFY(QMetaObject::invokeMethod(&first, "sumReport", Q_ARG(QDateTime, QDateTime()), Q_ARG(QDateTime, QDateTime())));
        QCOMPARE(first.calls, 3);
        QVERIFY(first.qt_metacast("Fiscalizer"));
    }

    // A fiscaliser that goes takes the instance with it, and only its own: whoever asks
    // afterwards finds none, and the next one made becomes the instance.
    void aDeletedFiscaliserLeavesNoInstance()
    {
        auto first = std::make_unique<Counting>();
        QCOMPARE(Fiscalizer::instance(), first.get());
        delete new Counting;
        QCOMPARE(Fiscalizer::instance(), first.get());
        first.reset();
        QVERIFY(!Fiscalizer::instance());
        Counting next;
        QCOMPARE(Fiscalizer::instance(), &next);
    }
};

QTEST_MAIN(TestFiscalizer)
#include "tst_fiscalizer.moc"
