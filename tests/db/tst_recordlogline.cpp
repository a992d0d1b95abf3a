// The text a saved row's debug line shows: written directly from the record's values, it
// must be exactly the compact text QJsonDocument makes of toJsonObject(), secrets masked.
#include "core/secretproperty.h"
#include "db/jsontextwriter.h"
#include "db/record.h"

#include <QRandomGenerator>
#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// What the debug line showed when it was made through QJsonDocument.
QString documentText(const Record &record, bool maskSecrets)
{
    // The object is a copy of the record's values, so masking it below leaves the record as it was
    // and documentText can be called for the same record with either flag.
    QJsonObject object = record.toJsonObject();
    if (maskSecrets) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A member named "pin" is masked whatever isSecret answers for that name.
            const bool secret = it.key() == QLatin1String("pin") || SecretProperty::isSecret(it.key());
            // A null or an empty string turns into empty text and stays as it is, so a reader of
            // the log can tell that nothing was stored. A number counts as content: 1234 becomes
            // "1234" and is masked, and so is 0.
            if (secret && !it.value().toVariant().toString().isEmpty())
                it.value() = SecretProperty::mask;
        }
    }
    // toJson returns UTF-8 bytes, so they have to be decoded as UTF-8 before they can be compared
    // with text built as a QString.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString textOf(const QVector<ushort> &units)
{
    // Passing the length keeps zero units inside the text, where a terminated string would stop at
    // the first one. The constructor copies the units, so the result outlives the vector.
    return QString(reinterpret_cast<const QChar *>(units.constData()), units.size());
}

// Draws one value of a randomly chosen kind. It takes its randomness from the generator passed in,
// so the caller's seed decides the whole sequence.
QVariant randomValue(QRandomGenerator &random)
{
    // Units that need escaping or are awkward to encode. They are drawn independently, so a text
    // may hold a lone surrogate, a pair in the wrong order, or a proper pair such as 0xd83d
    // followed by 0xde00.
    static const QVector<ushort> pool = { 'a', 'Z', '0', ' ', '"', '\\', '/', 0, 1, 8, 9, 10, 12, 13, 0x1f, 0x7f,
                                          0x80, 0xe9, 0x107, 0x2028, 0x2029, 0xfeff, 0xfffe, 0xffff,
                                          0xd800, 0xdbff, 0xdc00, 0xdfff, 0xd83d, 0xde00 };
    // bounded(9) gives 0 to 8, and 8 has no case of its own: it falls to the default, a null
    // value.
    switch (random.bounded(9)) {
    case 0: {
        // The length is 0 to 11, so empty texts come up too.
        QVector<ushort> units(random.bounded(12));
        for (ushort &unit : units)
            unit = pool.at(random.bounded(pool.size()));
        return textOf(units);
    }
    case 1:
        return int(random.generate());
    case 2:
        // Shifting by 0 to 63 bits spreads the magnitudes. Without it nearly all values would have
        // about nineteen digits, and small numbers would hardly ever be tried.
        return qint64(random.generate64()) >> random.bounded(64);
    case 3: {
        // Any bit pattern: subnormals, infinities and NaNs among them.
        const quint64 bits = random.generate64();
        double value;
        // Copying the bytes keeps the bit pattern, where a cast would convert the integer's value
        // to a nearby double.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    case 4:
        // Decimal fractions of up to seven places: 123456 drawn with an exponent of 2 gives
        // 1234.56.
        return (random.bounded(2000000) - 1000000) / std::pow(10.0, random.bounded(8));
    case 5:
        // Whole numbers held as doubles. Above 2^53 the conversion rounds to a representable
        // neighbour.
        return double(qint64(random.generate64()) >> random.bounded(64));
    case 6:
        return random.bounded(2) == 1;
    case 7:
        // The upper bound is excluded, so the offsets run from -12 to +12 whole hours.
        return QDateTime::fromSecsSinceEpoch(random.bounded(2000000000), Qt::OffsetFromUTC, 3600 * random.bounded(-12, 13));
    default:
        return QVariant();
    }
}
} // namespace

// The tests compare Record::jsonText, or JsonTextWriter directly, with QJsonDocument's output
// instead of with texts written out by hand. A change in how a value is written therefore has to
// match Qt exactly, down to escapes and number formats.
class TestRecordLogLine : public QObject
{
    Q_OBJECT

private slots:
    void sameAsDocument_data()
    {
        // The column is a QVariant so that rows of different types can share one test. Its name
        // must match the one given to QFETCH.
        QTest::addColumn<QVariant>("value");
        const qint64 big = std::numeric_limits<qint64>::max();
        QTest::newRow("null") << QVariant();
        // These variants have a type but no value, unlike the invalid one above. A writer that
        // looks at the type alone would print 0 or an empty text for them.
        QTest::newRow("null int") << QVariant(QVariant::Int);
        QTest::newRow("null text") << QVariant(QVariant::String);
        QTest::newRow("null double") << QVariant(QVariant::Double);
        QTest::newRow("null date-time") << QVariant(QVariant::DateTime);
        QTest::newRow("null date") << QVariant(QVariant::Date);
        QTest::newRow("null bytes") << QVariant(QVariant::ByteArray);
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("unicode") << QVariant(QStringLiteral("Čačak đžš ÆØÅ 日本 😀"));
        // The length counts the bytes between the quotes: "a" and nine control characters.
        QTest::newRow("control characters") << QVariant(QString::fromLatin1("a\x01\b\t\n\x0b\f\r\x1f\x7f", 10));
        QTest::newRow("nul") << QVariant(QString(QChar(0)));
        QTest::newRow("quotes and backslashes") << QVariant(QStringLiteral("\"\\/\\\"'"));
        QTest::newRow("line separators") << QVariant(QStringLiteral("a\u2028b\u2029c"));
        // A high surrogate followed by an ordinary character, then a low one with nothing before
        // it, then a high one with nothing after it: three ways in which a pair can be incomplete.
        QTest::newRow("lone high surrogate") << QVariant(QString(QChar(0xd83d)) + QLatin1String("x"));
        QTest::newRow("lone low surrogate") << QVariant(QString(QChar(0xde00)));
        QTest::newRow("high surrogate at end") << QVariant(QStringLiteral("ab") + QChar(0xdbff));
        QTest::newRow("noncharacters") << QVariant(QString(QChar(0xfffe)) + QChar(0xffff) + QChar(0xfeff));
        QTest::newRow("json text column") << QVariant(QStringLiteral("{\"a\":[1,\"x\\ny\"],\"b\":null}"));
        QTest::newRow("zero") << QVariant(0.0);
        QTest::newRow("negative zero") << QVariant(-0.0);
        QTest::newRow("fraction") << QVariant(0.1);
        QTest::newRow("negative fraction") << QVariant(-123456.789);
        QTest::newRow("cents") << QVariant(0.29);
        QTest::newRow("negative cents") << QVariant(-0.05);
        QTest::newRow("tenths as cents") << QVariant(12.50);
        // This value and the next lie on either side of 1e9, so a shortcut for amounts with two
        // decimals is tried on both sides of that size.
        QTest::newRow("cents near 1e9") << QVariant(999999999.99);
        QTest::newRow("cents at 1e9") << QVariant(1000000000.01);
        // The sum is a different double from 0.29, so its text needs more digits. Rounding to
        // cents would lose them.
        QTest::newRow("nearly cents") << QVariant(0.29 + 1e-15);
        QTest::newRow("thousandths") << QVariant(-7.125);
        QTest::newRow("small") << QVariant(1e-7);
        QTest::newRow("smallest") << QVariant(5e-324);
        QTest::newRow("1e5") << QVariant(1e5);
        QTest::newRow("1e6") << QVariant(1e6);
        QTest::newRow("1e15") << QVariant(1e15);
        // Above 2^53 doubles are two apart, so this is the next one after 2^53.
        QTest::newRow("2^53 + 2") << QVariant(9007199254740994.0);
        QTest::newRow("1e18") << QVariant(1e18);
        QTest::newRow("-1e18") << QVariant(-1e18);
        // One more than the largest qint64: a conversion to that type without a range check would
        // overflow.
        QTest::newRow("2^63") << QVariant(9223372036854775808.0);
        QTest::newRow("1e19") << QVariant(1e19);
        QTest::newRow("2^64") << QVariant(18446744073709551616.0);
        // Doubles are 4096 apart from 2^64 on, so this is the next one after 2^64.
        QTest::newRow("2^64 + 4096") << QVariant(18446744073709555712.0);
        QTest::newRow("1e20") << QVariant(1e20);
        QTest::newRow("large") << QVariant(1.7976931348623157e308);
        QTest::newRow("large fraction") << QVariant(123456789012.5);
        // JSON has no notation for NaN or the infinities, and QJsonDocument writes null for them.
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("-infinity") << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("int min") << QVariant(std::numeric_limits<int>::min());
        QTest::newRow("uint max") << QVariant(std::numeric_limits<uint>::max());
        QTest::newRow("qint64 max") << QVariant(big);
        QTest::newRow("qint64 min") << QVariant(std::numeric_limits<qint64>::min());
        // No double equals 2^53 + 1, so the text shows whether the integer passed through a double
        // on its way.
        QTest::newRow("2^53 + 1") << QVariant(qint64(9007199254740993));
        QTest::newRow("2^53 - 1") << QVariant(qint64(9007199254740991));
        QTest::newRow("-2^53") << QVariant(qint64(-9007199254740992));
        QTest::newRow("unsigned 2^53") << QVariant(quint64(9007199254740992));
        QTest::newRow("small unsigned") << QVariant(quint64(42));
        QTest::newRow("quint64 max") << QVariant(std::numeric_limits<quint64>::max());
        // fromValue keeps the narrow type, where the QVariant constructor would take the value as
        // an int.
        QTest::newRow("tinyint as char") << QVariant::fromValue<char>(7);
        QTest::newRow("signed char") << QVariant::fromValue<signed char>(-3);
        QTest::newRow("short") << QVariant::fromValue<short>(3);
        QTest::newRow("float") << QVariant(3.25f);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("local date-time") << QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 123)));
        QTest::newRow("utc date-time") << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC));
        // The offset is in seconds: -16200 is four and a half hours behind UTC, which a writer
        // working in whole hours would get wrong.
        QTest::newRow("offset date-time")
            << QVariant(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, -16200));
        QTest::newRow("date") << QVariant(QDate(2020, 2, 29));
        QTest::newRow("time") << QVariant(QTime(1, 2, 3));
        // The last two bytes are the UTF-8 form of one character, so decoding them as Latin-1
        // would give two.
        QTest::newRow("bytes") << QVariant(QByteArray("ab\x01\xc4\x8d", 5));
        QTest::newRow("list") << QVariant(QVariantList{ 1, QStringLiteral("x"), QVariant() });
        QTest::newRow("map") << QVariant(QVariantMap{ { QStringLiteral("b"), 2 }, { QStringLiteral("a"), QStringLiteral("\n") } });
    }

    // The value in an ordinary column and in a secret one, stored and as a pending change.
    void sameAsDocument()
    {
        QFETCH(QVariant, value);
        Record record;
        record.table = QStringLiteral("partner");
        // "id" sorts before the tested names and "zz" after them, so a value that is dropped or
        // badly ended also spoils the commas around it.
        record.insert(QStringLiteral("id"), 4);
        record.insert(QStringLiteral("note"), value);
        record.insert(QStringLiteral("password"), value);
        record.insert(QStringLiteral("pin"), value);
        record.insert(QStringLiteral("zz"), QStringLiteral("last"));
        QCOMPARE(record.jsonText(true), documentText(record, true));
        QCOMPARE(record.jsonText(false), documentText(record, false));
    }

    void secretsMasked()
    {
        Record record;
        record.insert(QStringLiteral("password"), QStringLiteral("tajna"));
        // The pin is a number here, so masking has to replace a value that is not text.
        record.insert(QStringLiteral("pin"), 1234);
        record.insert(QStringLiteral("token"), QString());
        const QString shown = record.jsonText(true);
        QVERIFY(!shown.contains(QLatin1String("tajna")));
        QVERIFY(!shown.contains(QLatin1String("1234")));
        // The comparison also covers the empty token, which documentText leaves unmasked.
        QCOMPARE(shown, documentText(record, true));
    }

    // Stored values, with and without a pending change over them.
    void storedAndPending()
    {
        QSqlRecord row;
        for (const auto &column : { qMakePair(QStringLiteral("id"), QVariant(9)),
                                    qMakePair(QStringLiteral("name"), QVariant(QStringLiteral("Kafa \"A\""))),
                                    qMakePair(QStringLiteral("price"), QVariant(1.35)) }) {
            // The field takes its type from the value, as a column read from a database has a type
            // of its own.
            QSqlField field(column.first, column.second.type());
            field.setValue(column.second);
            row.append(field);
        }
        Record record;
        record.loadRecord(row);
        QCOMPARE(record.jsonText(true), documentText(record, true));
        // This lays a pending 2.5 over the stored 1.35.
        record.insert(QStringLiteral("price"), 2.5);
        QCOMPARE(record.jsonText(true), documentText(record, true));
        // The comparison alone would pass if both texts still showed the old price, so the new one
        // is looked for by itself.
        QVERIFY(record.jsonText(true).contains(QLatin1String("\"price\":2.5")));
    }

    // Keys outside the plain range (their QMap order may differ from the object's) and
    // unusual names.
    void unusualNames()
    {
        Record record;
        // U+E000 is the first unit above the surrogates, where ordering by UTF-16 units and
        // ordering by code points begin to disagree.
        record.insert(QString(QChar(0xe000)), 1);
        record.insert(QStringLiteral("\xf0\x9f\x98\x80"), 2);
        record.insert(QStringLiteral("a\"b\\c\n"), 3);
        // An empty name is still a valid member name and must be written as a pair of quotes.
        record.insert(QString(), 4);
        record.insert(QStringLiteral("Ž"), 5);
        QCOMPARE(record.jsonText(false), documentText(record, false));
    }

    // Random rows of random values, with random names, some of them secret.
    void randomRows()
    {
        // The fixed seed makes the same build draw the same rows on each run, so a failing round
        // can be repeated.
        QRandomGenerator random(20261218);
        static const QStringList names = { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                                           QStringLiteral("password"), QStringLiteral("pin"), QStringLiteral("token"),
                                           QStringLiteral("created"), QStringLiteral("A"), QStringLiteral("b_1"),
                                           QStringLiteral("quantity"), QStringLiteral("Ω") };
        for (int round = 0; round < 3000; ++round) {
            Record record;
            // With eleven names this gives 0 to 11 inserts. None at all yields an empty object,
            // and a name drawn twice keeps the later value.
            const int columns = random.bounded(names.size() + 1);
            for (int i = 0; i < columns; ++i)
                record.insert(names.at(random.bounded(names.size())), randomValue(random));
            const bool mask = random.bounded(2) == 1;
            const QString expected = documentText(record, mask);
            const QString written = record.jsonText(mask);
            // Compared by hand so that a failure names the round and shows both texts in full.
            if (written != expected)
                QFAIL(qPrintable(QStringLiteral("round %1:\n%2\n%3").arg(round).arg(written, expected)));
        }
    }

    void numbersAndStrings_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("array") << QJsonValue(QJsonArray{ 1.5, QStringLiteral("\u2028"), QJsonValue() });
        QTest::newRow("object") << QJsonValue(QJsonObject{ { QStringLiteral("k"), true } });
        QTest::newRow("double") << QJsonValue(-2.5e-9);
        QTest::newRow("string") << QJsonValue(QStringLiteral("x\ty"));
        QTest::newRow("null") << QJsonValue();
    }

    // A single value, as a record class's added members are written.
    void numbersAndStrings()
    {
        QFETCH(QJsonValue, value);
        // QJsonDocument needs an array or object at its root, so the single value is compared
        // inside brackets. appendValue must add to the text it is given, or the opening bracket
        // would be lost.
        QString written = QStringLiteral("[");
        JsonTextWriter::appendValue(written, value);
        written += QLatin1Char(']');
        QCOMPARE(written, QString::fromUtf8(QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact)));
    }
};

// The tests need no window system, so a plain core application is enough. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecordLogLine)
#include "tst_recordlogline.moc"
