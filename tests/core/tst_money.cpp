// Rounding money: decimals through the fixed-point text of the value, whole numbers with
// halves going up, and the peers' own rules, each kept bit for bit as the drivers wrote it.
#include "core/money.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

class TestMoney : public QObject
{
    Q_OBJECT

    // Calls `check` with random amounts to 0..6 places, every other one a few units in the
    // last place around a half of the last place kept; fails at the first false.
    template <class Check>
    static void forSampleValues(Check check)
    {
        QRandomGenerator random(20261217);
        for (int i = 0; i < 200000; ++i) {
            const int decimals = int(random.bounded(7));
            const double magnitude = std::pow(10.0, random.bounded(10.0) - 3);
            double value = (random.generateDouble() - 0.5) * 2 * magnitude;
            if (i % 2) {
                const double scale = std::pow(10.0, decimals);
                value = (std::floor(value * scale) + 0.5) / scale;
                for (int step = int(random.bounded(7)) - 3; step > 0; --step)
                    value = std::nextafter(value, HUGE_VAL);
                for (int step = int(random.bounded(7)) - 3; step > 0; --step)
                    value = std::nextafter(value, -HUGE_VAL);
            }
            QVERIFY(check(value, decimals));
        }
    }

private slots:
    void round_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("rounded");
        QTest::newRow("exact half up") << 0.125 << 2 << 0.13;
        QTest::newRow("exact half away from zero") << -0.125 << 2 << -0.13;
        QTest::newRow("1.005 lies below the half") << 1.005 << 2 << 1.0;
        QTest::newRow("net price of 12.10 at 21 %") << 12.1 * 100 / 121 << 4 << 10.0;
        QTest::newRow("net price of 1.00 at 21 %") << 100.0 / 121 << 4 << 0.8264;
        QTest::newRow("quantity") << 1.23456 << 3 << 1.235;
        QTest::newRow("none") << 2.5 << 0 << 3.0;
    }
    void round()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, rounded);
        QCOMPARE(Money::round(value, decimals), rounded);
    }

    // The quick path must give, bit for bit, what the fixed-point text reads back as:
    // random amounts, and values a few units in the last place around the halves.
    void roundMatchesTheFixedPointText()
    {
        const auto viaText = [](double v, int d) { return QString::number(v, 'f', d).toDouble(); };
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        forSampleValues([&](double value, int decimals) {
            const double expected = viaText(value, decimals);
            const double got = Money::round(value, decimals);
            if (same(got, expected))
                return true;
            qWarning("%s", qPrintable(QStringLiteral("%1 to %2 places: %3, the text gives %4")
                                          .arg(value, 0, 'g', 17)
                                          .arg(decimals)
                                          .arg(got, 0, 'g', 17)
                                          .arg(expected, 0, 'g', 17)));
            return false;
        });
        QVERIFY(same(Money::round(-0.001, 2), -0.0));
        QVERIFY(same(Money::round(0.0, 2), 0.0));
        QCOMPARE(Money::round(123456789012.345678, 4), 123456789012.3457);
    }

    // The text goes to peers that sign it: it must be QString::number's, character for
    // character, on the same values and on the cases the quick path leaves alone.
    void fixedIsTheTextOfQStringNumber()
    {
        forSampleValues([](double value, int decimals) {
            const QString expected = QString::number(value, 'f', decimals);
            const QString got = Money::fixed(value, decimals);
            if (got == expected)
                return true;
            qWarning("%s", qPrintable(QStringLiteral("%1 to %2 places: %3, QString::number gives %4")
                                          .arg(value, 0, 'g', 17)
                                          .arg(decimals)
                                          .arg(got, expected)));
            return false;
        });
        const double inf = std::numeric_limits<double>::infinity();
        for (double value : { 0.0, -0.0, -0.001, 0.125, -0.125, 1.005, 0.5, 7.0, -7.25, 1e20, inf, -inf, qQNaN() }) {
            for (int decimals : { 0, 2, 4, 20 })
                QCOMPARE(Money::fixed(value, decimals), QString::number(value, 'f', decimals));
        }
    }

    void nearest_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("nearest");
        QTest::newRow("2.5 up") << 2.5 << qint64(3);
        QTest::newRow("-2.5 up") << -2.5 << qint64(-2);
        QTest::newRow("-2.6") << -2.6 << qint64(-3);
        QTest::newRow("242") << 10 * 24.2 << qint64(242);
    }
    void nearest()
    {
        QFETCH(double, value);
        QFETCH(qint64, nearest);
        QCOMPARE(Money::nearest(value), nearest);
    }

    // Every rule a peer asks for against the expression its driver had before the rule moved
    // here, copied as it was: the results must be the same bits for halves, values stored a
    // little below or above a half, negatives and large sums.
    void peerRules_data()
    {
        QTest::addColumn<double>("value");
        const auto rows = [](std::initializer_list<double> values) {
            for (double value : values)
                QTest::newRow(qPrintable(QString::number(value, 'g', 17))) << value;
        };
        rows({ 0.0, 0.5, -0.5, 2.5, -2.5, 0.125, -0.125, 0.005, -0.005, 0.015, -0.015 });
        // Stored a little below or above a half, and the doubles next to one half.
        rows({ 0.0149, -0.0151, 0.285, -0.285, 1.005, -1.005, 2.675, -2.675, 1.115, 0.145, 4.35, 8.325 });
        rows({ 10.004, 9.995, 12.345, -12.345, 0.49999999999999994, -0.49999999999999994 });
        // Large sums: the sale line's limits, and far beyond them.
        rows({ 21474836.47, -21474836.48, 123456789.125, -987654321.015, 1000000000000.5, -4503599627370497.0 });
    }
    void peerRules()
    {
        QFETCH(double, value);
        // The old expressions are undefined where a whole number overflows its type.
        const auto fits = [](double scaled, double limit) { return std::fabs(scaled) + 1 < limit; };
        const double int64 = 9.2e18;
        const double int32 = 2147483647.0;

        // The printers' command data (HCP's nearest, the TM-T81F's scaled).
        QCOMPARE(Money::halfUp(value), qint64(std::floor(value + 0.5)));
        QCOMPARE(Money::halfUp(value * 100), qint64(std::floor(value * 100 + 0.5)));
        if (fits(value * 1000, int64))
            QCOMPARE(Money::halfUp(value * 1000), qint64(std::floor(value * 1000 + 0.5)));

        // The driver's sale line: its total in cents, its percent discount already in cents.
        if (fits(value * 100, int32)) {
            const double total = Money::halfUp32(value * 100) / 100.0;
            const double old = static_cast<qint32>(std::floor(value * 100 + 0.5)) / 100.0;
            QVERIFY2(std::memcmp(&total, &old, sizeof total) == 0, qPrintable(QString::number(total, 'g', 17)));
        }
        if (fits(value, int32))
            QCOMPARE(Money::halfUp32(value), static_cast<qint32>(std::floor(value + 0.5)));

        // The e-fiscal invoice: line figures in ten-thousandths, payments in cents, group totals.
        const auto oldRoundToCents = [](qint64 value) {
            const qint64 shifted = value + 50;
            qint64 cents = shifted / 100;
            if (shifted % 100 < 0)
                --cents;
            return cents;
        };
        if (fits(value * 10000, int64)) {
            const qint64 tenThousandths = Money::fixedUnits(value, 4);
            QCOMPARE(tenThousandths, std::llround(Money::round(value, 4) * 10000.0));
            QCOMPARE(Money::centsOfTenThousandths(tenThousandths), oldRoundToCents(tenThousandths));
        }
        if (fits(value * 100, int64))
            QCOMPARE(Money::fixedUnits(value, 2), std::llround(Money::round(value, 2) * 100.0));
    }

    // The rules differ where it shows: a half, a value stored just below one, and far below zero.
    void peerRulesDiffer()
    {
        QCOMPARE(Money::halfUp(-2.5), qint64(-2));
        QCOMPARE(Money::halfUp(1.115 * 100), qint64(112)); // the product is 111.5
        QCOMPARE(Money::fixedUnits(1.115, 2), qint64(111)); // the text is "1.11"
        QCOMPARE(Money::halfUp(-4503599627370497.0), qint64(-4503599627370496));
        QCOMPARE(Money::nearest(-4503599627370497.0), qint64(-4503599627370497));
        QCOMPARE(Money::centsOfTenThousandths(-50), qint64(0));
        QCOMPARE(Money::centsOfTenThousandths(-150), qint64(-1));
        QCOMPARE(Money::centsOfTenThousandths(149), qint64(1));
    }

    void notFinite()
    {
        const double inf = std::numeric_limits<double>::infinity();
        QVERIFY(qIsNaN(Money::round(qQNaN(), 2)));
        QCOMPARE(Money::round(inf, 2), inf);
        QVERIFY(!Money::isFinite(inf));
        QVERIFY(!Money::isFinite(qQNaN()));
        QVERIFY(Money::isFinite(-1e300));
        QCOMPARE(Money::cents(-0.125), qint64(-12));
    }
};

QTEST_MAIN(TestMoney)
#include "tst_money.moc"
