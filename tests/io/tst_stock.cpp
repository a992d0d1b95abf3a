// The stock capacity counter: the exact order of its signals for every change, the checks
// access points ask before they count, and reservations of space and of departures.
#include "io/devices/stock.h"

#include "logcapture.h"

#include <QtTest>

namespace {
/// Every signal of a stock in the order it came, as "name(argument)".
class StockSignals
{
public:
    // Attach this only after prepare() has run: the signals raised while the starting counts are
    // set would otherwise land in the list. The lambdas hold a pointer to this recorder and the
    // connections last as long as the stock, so the stock must not signal once the recorder is
    // gone.
    explicit StockSignals(Stock *stock)
    {
        // Builds one slot per signal name. The inner lambda keeps only the pointer to the name,
        // which is enough because string literals live for the whole program. With
        // "occupiedChanged" and 10 it appends "occupiedChanged(10)".
        const auto number = [this](const char *name) {
            return [this, name](int n) { events << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(n); };
        };
        const auto plain = [this](const char *name) { return [this, name] { events << QLatin1String(name); }; };
        // Connections without a context object are direct, so each lambda runs inside the emit and
        // the list keeps the true order of emission across different signals.
        QObject::connect(stock, &Stock::capacityChanged, number("capacityChanged"));
        QObject::connect(stock, &Stock::occupiedChanged, number("occupiedChanged"));
        QObject::connect(stock, &Stock::vacantChanged, number("vacantChanged"));
        QObject::connect(stock, &Stock::engagedChanged, number("engagedChanged"));
        QObject::connect(stock, &Stock::reservedSpaceChanged, number("reservedSpaceChanged"));
        QObject::connect(stock, &Stock::availableSpaceChanged, number("availableSpaceChanged"));
        QObject::connect(stock, &Stock::availableItemChanged, number("availableItemChanged"));
        QObject::connect(stock, &Stock::reservedItemChanged, number("reservedItemChanged"));
        QObject::connect(stock, &Stock::empty, plain("empty"));
        QObject::connect(stock, &Stock::full, plain("full"));
        QObject::connect(stock, &Stock::endFull, plain("endFull"));
        QObject::connect(stock, &Stock::endEmpty, plain("endEmpty"));
    }
    QStringList events;
};

// The four numbers a test starts from, filled by position. The rest is derived, as the rows show:
// engaged = occupied + reservedSpace, vacant = capacity - occupied, availableSpace = capacity -
// engaged, availableItem = occupied - reservedItem.
struct Counts
{
    // Zero stands for unlimited, not for no room.
    int capacity;
    int occupied;
    int reservedSpace;
    int reservedItem;
};
} // namespace
// Lets the test tables carry a Counts inside a QVariant. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Counts)

class TestStock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // QtTest runs a slot ending in _data first and then calls the slot of the same name once per
    // row, so the two names must stay in step.
    void changes_data();
    void changes();
    void checks_data();
    void checks();
    void refusalsAreLogged();
    void confirmedDeparturesLowerTheirReservation();
    void capacityAloneIsSignalledAlone();
    void negativeCapacityIsRefused();
    void loadWithoutNameChangesNothing();

private:
    // Sets the counts directly, not through the checked reservation calls, so a test can start
    // from states those calls would refuse, such as 9 occupied plus 2 reserved in a capacity of
    // 10.
    static void prepare(Stock &stock, const Counts &counts)
    {
        stock.setCapacity(counts.capacity);
        stock.setOccupied(counts.occupied);
        stock.setReservedSpace(counts.reservedSpace);
        stock.setReservedItem(counts.reservedItem);
    }
    // Lives from one init() to the next, so a test can read what its own stock logged.
    std::unique_ptr<LogCapture> m_log;
};

// QtTest calls this before every test function and before every data row, so no row sees the
// messages of another.
void TestStock::init()
{
    // An unnamed stock cannot record its count and says so at every change.
    m_log.reset();
    // The old capture is already destroyed here. Assigning over it without the reset would build
    // the new one first, and two would be alive at once.
    m_log = std::make_unique<LogCapture>();
    m_log->setQuiet(true);
}

void TestStock::changes_data()
{
    QTest::addColumn<Counts>("before");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("emitted");
    // The numbers come first and full comes last, so a listener to full already finds the new
    // counts: 9 + 1 = 10 occupied, 10 - 10 = 0 vacant.
    QTest::newRow("last place taken")
        << Counts{10, 9, 0, 0} << "occupy()"
        << QStringList{"occupiedChanged(10)", "engagedChanged(10)", "vacantChanged(0)", "availableSpaceChanged(0)",
                       "availableItemChanged(10)", "full"};
    // Leaving a limit is announced before the numbers change, the reverse of reaching one.
    QTest::newRow("leaving a full stock")
        << Counts{10, 10, 0, 0} << "vacate(1)"
        << QStringList{"endFull", "occupiedChanged(9)", "engagedChanged(9)", "vacantChanged(1)",
                       "availableSpaceChanged(1)", "availableItemChanged(9)"};
    // Occupying past the capacity is not refused, and the free numbers go negative: 10 - 11 = -1.
    // Neither full nor endFull is expected on the way from 10 to 11.
    QTest::newRow("over capacity is full without full()")
        << Counts{10, 10, 0, 0} << "occupy(1)"
        << QStringList{"occupiedChanged(11)", "engagedChanged(11)", "vacantChanged(-1)", "availableSpaceChanged(-1)",
                       "availableItemChanged(11)"};
    // full belongs to arriving at exactly the capacity, so it comes from above as well as from
    // below.
    QTest::newRow("back to capacity from above")
        << Counts{10, 11, 0, 0} << "vacate(1)"
        << QStringList{"occupiedChanged(10)", "engagedChanged(10)", "vacantChanged(0)", "availableSpaceChanged(0)",
                       "availableItemChanged(10)", "full"};
    // No endFull here: the count starts at 11, not at the capacity of 10, and never stops there on
    // its way to 5.
    QTest::newRow("from above capacity straight down")
        << Counts{10, 11, 0, 0} << "setOccupied(5)"
        << QStringList{"occupiedChanged(5)", "engagedChanged(5)", "vacantChanged(5)", "availableSpaceChanged(5)",
                       "availableItemChanged(5)"};
    QTest::newRow("the last one leaves")
        << Counts{10, 1, 0, 0} << "vacate()"
        << QStringList{"occupiedChanged(0)", "engagedChanged(0)", "vacantChanged(10)", "availableSpaceChanged(10)",
                       "availableItemChanged(0)", "empty"};
    QTest::newRow("the first one comes")
        << Counts{10, 0, 0, 0} << "occupy()"
        << QStringList{"endEmpty", "occupiedChanged(1)", "engagedChanged(1)", "vacantChanged(9)",
                       "availableSpaceChanged(9)", "availableItemChanged(1)"};
    // endEmpty marks any move away from zero, downwards too. Vacancy then exceeds the capacity: 10
    // - (-1) = 11.
    QTest::newRow("from zero below zero")
        << Counts{10, 0, 0, 0} << "vacate()"
        << QStringList{"endEmpty", "occupiedChanged(-1)", "engagedChanged(-1)", "vacantChanged(11)",
                       "availableSpaceChanged(11)", "availableItemChanged(-1)"};
    QTest::newRow("from below zero") << Counts{10, -1, 0, 0} << "setOccupied(3)"
                                     << QStringList{"endEmpty", "occupiedChanged(3)", "engagedChanged(3)",
                                                    "vacantChanged(7)", "availableSpaceChanged(7)",
                                                    "availableItemChanged(3)"};
    QTest::newRow("the same count again") << Counts{10, 4, 0, 0} << "setOccupied(4)" << QStringList();
    // With capacity 0 the count of 0 equals both limits, so full and empty both fire, in that
    // order. vacantChanged is absent because an unlimited stock has no vacancy to change.
    QTest::newRow("unlimited: never vacant, empty is also full")
        << Counts{0, 1, 0, 0} << "vacate()"
        << QStringList{"occupiedChanged(0)", "engagedChanged(0)", "availableSpaceChanged(0)", "availableItemChanged(0)",
                       "full", "empty"};
    // Occupied and vacant stay as they are; full follows the engaged count, 8 + 2 = 10.
    QTest::newRow("space reserved")
        << Counts{10, 8, 0, 0} << "reserveSpace(2)"
        << QStringList{"reservedSpaceChanged(2)", "engagedChanged(10)", "availableSpaceChanged(0)", "full"};
    // A negative argument gives reserved space back. empty also follows the engaged count, which
    // is why it fires here although occupied was 0 all along.
    QTest::newRow("reservation released")
        << Counts{10, 0, 2, 0} << "reserveSpace(-2)"
        << QStringList{"reservedSpaceChanged(0)", "engagedChanged(0)", "availableSpaceChanged(10)", "empty"};
    QTest::newRow("nothing reserved") << Counts{10, 3, 1, 0} << "reserveSpace(0)" << QStringList();
    // Confirming is two steps, release and then occupy. Engaged goes 5, 3, 5 and available space
    // 5, 7, 5, so listeners briefly see more room than there is.
    QTest::newRow("reservation confirmed: engaged drops before it rises")
        << Counts{10, 3, 2, 0} << "confirmReservedSpace(2)"
        << QStringList{"reservedSpaceChanged(0)", "engagedChanged(3)", "availableSpaceChanged(7)",
                       "occupiedChanged(5)", "engagedChanged(5)", "vacantChanged(5)", "availableSpaceChanged(5)",
                       "availableItemChanged(5)"};
    QTest::newRow("departure reserved") << Counts{10, 3, 0, 0} << "reserveItem(2)"
                                        << QStringList{"reservedItemChanged(2)"};
    // Without an argument one unit is confirmed: the reservation drops from 2 to 1 and occupied
    // from 3 to 2, which leaves 2 - 1 = 1 available item.
    QTest::newRow("departure confirmed")
        << Counts{10, 3, 0, 2} << "confirmReservedItem()"
        << QStringList{"reservedItemChanged(1)", "occupiedChanged(2)", "engagedChanged(2)", "vacantChanged(8)",
                       "availableSpaceChanged(8)", "availableItemChanged(1)"};
    QTest::newRow("departure cancelled") << Counts{10, 3, 0, 2} << "cancelReservedItem(2)"
                                         << QStringList{"reservedItemChanged(0)"};
}

// Splits the text of the call at its bracket: "vacate(1)" gives the name "vacate" and the argument
// "1", while "occupy()" gives an empty argument and picks the form without one.
void TestStock::changes()
{
    QFETCH(Counts, before);
    QFETCH(QString, call);
    QFETCH(QStringList, emitted);
    Stock stock;
    prepare(stock, before);
    StockSignals recorded(&stock);
    // By name, as configuration calls it; a slot with a default also takes no argument.
    const int open = call.indexOf(QLatin1Char('('));
    const QByteArray name = call.left(open).toLatin1();
    const QString argument = call.mid(open + 1).chopped(1);
    // invokeMethod returns false when no slot matches the name and argument type, so a misspelt
    // row fails here and not as a puzzling signal list.
    QVERIFY(argument.isEmpty() ? QMetaObject::invokeMethod(&stock, name.constData())
                               : QMetaObject::invokeMethod(&stock, name.constData(), Q_ARG(int, argument.toInt())));
    QCOMPARE(recorded.events, emitted);
}

// n matters to canOccupy and canVacate only; isFull and isEmpty describe the stock as it stands.
void TestStock::checks_data()
{
    QTest::addColumn<Counts>("counts");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("canOccupy");
    QTest::addColumn<bool>("canVacate");
    QTest::addColumn<bool>("isFull");
    QTest::addColumn<bool>("isEmpty");
    QTest::newRow("room for one") << Counts{10, 9, 0, 0} << 1 << true << true << false << false;
    QTest::newRow("no room for two") << Counts{10, 9, 0, 0} << 2 << false << true << false << false;
    // 8 occupied and 2 reserved make 10 engaged, so nothing more fits, yet the 8 units present may
    // still leave.
    QTest::newRow("reserved space counts") << Counts{10, 8, 2, 0} << 1 << false << true << true << false;
    // Both units are promised to departures, 2 - 2 = 0, so no other may leave although the stock
    // is not empty.
    QTest::newRow("reserved departures count") << Counts{10, 2, 0, 2} << 1 << true << false << false << false;
    QTest::newRow("unlimited") << Counts{0, 500, 0, 0} << 100 << true << true << false << false;
    QTest::newRow("over capacity") << Counts{10, 12, 0, 0} << 1 << false << true << true << false;
    QTest::newRow("empty") << Counts{10, 0, 0, 0} << 1 << true << false << false << true;
    // One reserved place makes the stock not empty, but there is still no unit that could leave.
    QTest::newRow("reserved space is not empty") << Counts{10, 0, 1, 0} << 1 << true << false << false << false;
}

void TestStock::checks()
{
    QFETCH(Counts, counts);
    QFETCH(int, n);
    Stock stock;
    prepare(stock, counts);
    QTEST(stock.canOccupy(n), "canOccupy");
    QTEST(stock.canVacate(n), "canVacate");
    QTEST(stock.isFull(), "isFull");
    QTEST(stock.isEmpty(), "isEmpty");
}

// Starts with 10 - (9 + 2) = -1 free places, 2 reserved places and 9 - 1 = 8 free items, so each
// of the six calls asks for more than there is. A refusal must return false and emit nothing.
void TestStock::refusalsAreLogged()
{
    Stock stock;
    stock.setObjectName(QStringLiteral("garaza"));
    prepare(stock, Counts{10, 9, 2, 1});
    StockSignals recorded(&stock);
    QVERIFY(!stock.reserveSpace(1));
    QVERIFY(!stock.reserveSpace(-3));
    QVERIFY(!stock.confirmReservedSpace(3));
    QVERIFY(!stock.reserveItem(9));
    QVERIFY(!stock.confirmReservedItem(2));
    QVERIFY(!stock.cancelReservedItem(2));
    QVERIFY(recorded.events.isEmpty());
    // The whole list is compared, so it also shows that prepare() raised no warning. It holds five
    // texts for six refusals: reserveItem(9) adds none. The doubled blanks are part of the
    // messages.
    QCOMPARE(m_log->texts(QtWarningMsg),
             (QStringList{"\"garaza\" slobodno  -1 ne moze se rezervisati 1",
                          "\"garaza\" rezervisano  2 ne moze se otkazati -3",
                          "\"garaza\" rezervisano  2 ne moze se potvrditi 3",
                          "\"garaza\" rezervisan  1 ne moze se potvrditi 2",
                          "\"garaza\" rezervisan  1 ne moze se otkazati 2"}));
}

// A departure announced for three and confirmed for one while only one unit is counted:
// the one unit leaves and one reservation goes with it.
void TestStock::confirmedDeparturesLowerTheirReservation()
{
    Stock stock;
    prepare(stock, Counts{10, 3, 0, 0});
    QVERIFY(stock.reserveItem(3));
    // Lowering the count leaves the reservation at 3, so available items become 1 - 3 = -2.
    stock.setOccupied(1);
    // The confirmation is measured against the 3 reserved, not against the negative availability.
    // Occupied goes 1 to 0 and the reservation 3 to 2, so availability stays 0 - 2 = -2.
    QVERIFY(stock.confirmReservedItem(1));
    QCOMPARE(stock.occupied(), 0);
    QCOMPARE(stock.reservedItem(), 2);
    QCOMPARE(stock.availableItem(), -2);
}

// Raising the capacity of a full stock emits neither vacantChanged nor endFull, and repeating the
// value emits nothing. The vacancy is still right when read: 20 - 10 = 10.
void TestStock::capacityAloneIsSignalledAlone()
{
    Stock stock;
    prepare(stock, Counts{10, 10, 0, 0});
    StockSignals recorded(&stock);
    stock.setCapacity(20);
    stock.setCapacity(20);
    QCOMPARE(recorded.events, QStringList{"capacityChanged(20)"});
    QVERIFY(!stock.isFull());
    QCOMPARE(stock.property("vacant").toInt(), 10);
}

void TestStock::negativeCapacityIsRefused()
{
    Stock stock;
    stock.setObjectName(QStringLiteral("garaza"));
    stock.setCapacity(5);
    // The refused value leaves the earlier 5 in place; -1 is neither stored nor turned into 0,
    // which would mean unlimited.
    stock.setCapacity(-1);
    QCOMPARE(stock.capacity(), 5);
    QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("\"garaza\"  Kapacitet ne moze biti negativan broj -1")));
}

void TestStock::loadWithoutNameChangesNothing()
{
    Stock stock;
    // Counted before the recorder is attached, so the empty list below speaks of loadOccupied()
    // alone.
    stock.setOccupied(3);
    StockSignals recorded(&stock);
    stock.loadOccupied();
    QCOMPARE(stock.occupied(), 3);
    QVERIFY(recorded.events.isEmpty());
    // The count lives in memory only, and the logger says so for each change.
    QVERIFY(m_log->contains(QtCriticalMsg, QStringLiteral("Varijabla nije pravilno postavljena")));
}

// Runs on a plain QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStock)
#include "tst_stock.moc"
