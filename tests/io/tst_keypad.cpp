// Keypad lines and the HID keyboard port: lines as numbers and texts, and key events read
// from an input event device (a named pipe fed with input_event records) turned into
// characters, with the shared shift state, unplugging and reopening.
#include "io/devices/hidkeyboard.h"
#include "io/devices/keypad.h"

#include "logcapture.h"
#include "sim/inputeventdevice.h"
#include "spypayloads.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// Linux key numbers.
enum Key {
    // Cast to int wherever a row is filled from these: QTest wants the value streamed into a
    // column to have the type the column was declared with.
    Key1 = 2, Key2 = 3, Key3 = 4, KeyTab = 15, KeyBackspace = 14, KeyA = 30, KeyB = 48, KeyC = 46,
    KeyEnter = 28, KeyRightShift = 54, KeyF1 = 59, KeyF12 = 88, KeyHome = 102,
};

// Glues the payloads together, so the borders between signals are lost; a test that cares about
// one signal per key also has to check the spy's size.
QByteArray joined(const QSignalSpy &spy)
{
    return payloads(spy).join();
}

/// A keyboard on its own simulated device, opened.
struct Scanner
{
    Scanner() { log.setQuiet(true); }
    // The order matters: the device must exist before its path is handed over, and the address
    // must be set before the keyboard is opened. False means that either the device or the
    // keyboard failed, so callers wrap it in QVERIFY.
    bool open()
    {
        if (!device.create())
            return false;
        // Log lines carry this name in quotes, and the tests match on it.
        keyboard.setObjectName(QStringLiteral("skener"));
        keyboard.setAddress(device.path());
        keyboard.open();
        return keyboard.isOpen();
    }
    // Members are destroyed in reverse order, so the keyboard goes first, then its device, and the
    // log last. Keep this order, so that the log outlasts everything that may write to it.
    LogCapture log;
    InputEventDevice device;
    HIDKeyboard keyboard;
};
} // namespace

// Each test builds its own keyboards and keypads, but the shift state is common to the keyboards,
// so a test that presses shift releases it before it ends.
class TestKeyPad : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void keyMap_data();
    void keyMap();
    void keysBecomeReceivedCharacters();
    void shiftIsSharedByAllKeyboards();
    void otherEventsAndPartialRecordsAreSkipped();
    void missingDeviceIsReportedWithAHint();
    void unpluggedDeviceIsOpenedAgain();
    void scannerLineReachesTheKeypad();
};

// A row gives the chunks as they arrive, then the numbers and the texts expected from all of them
// together. A text that is no number still counts as a line, with the number 0.
void TestKeyPad::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("no line end yet") << QList<QByteArray>{"123"} << QList<int>() << QStringList();
    QTest::newRow("123 CR LF") << QList<QByteArray>{"123\r\n"} << QList<int>{123} << QStringList{"123"};
    QTest::newRow("text") << QList<QByteArray>{"ABC\n"} << QList<int>{0} << QStringList{"ABC"};
    // "12", nothing, "34" and "5\r" join to 12345. The empty chunk neither ends the line nor loses
    // what was gathered.
    QTest::newRow("over several chunks") << QList<QByteArray>{"12", "", "34", "5\r"} << QList<int>{12345}
                                         << QStringList{"12345"};
    // The terminators enclose empty lines here: only 7 and 8 are reported, and no 0 or empty text
    // appears between them.
    QTest::newRow("blank lines say nothing") << QList<QByteArray>{"\r\n\n7\r\r\n8\n"} << QList<int>{7, 8}
                                             << QStringList{"7", "8"};
    // The length 5 is needed: built from the literal alone, the array would stop at the NUL and
    // lose the "x" and the line end. The expected "99" shows that the "x" behind the NUL is
    // ignored.
    QTest::newRow("number and text end at NUL") << QList<QByteArray>{QByteArray("99\0x\n", 5)} << QList<int>{99}
                                      << QStringList{"99"};
    // The single byte E6 must become the character U+00E6. Read as UTF-8 it would be an incomplete
    // sequence, so this row pins the decoding to one byte per character.
    QTest::newRow("latin-1") << QList<QByteArray>{"\xE6\n"} << QList<int>{0} << QStringList{QString(QChar(0xE6))};
    // The value is above 2147483647, the largest 32-bit int, so the number falls back to 0 while
    // the text keeps all the digits.
    QTest::newRow("beyond int") << QList<QByteArray>{"99999999999\n"} << QList<int>{0} << QStringList{"99999999999"};
    // The first chunk fills the bound exactly, "2345" goes over it, and the 9000 sixes still
    // belong to the same line. The first line feed ends that line without any signal, and the 7
    // behind it is reported as usual.
    QTest::newRow("a line past the bound goes whole")
        << QList<QByteArray>{QByteArray(KeyPad::kReceiveLimit, '1'), "2345", QByteArray(9000, '6'), "\n7\n"}
        << QList<int>{7} << QStringList{"7"};
}

void TestKeyPad::lines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, texts);
    KeyPad keypad;
    QList<int> gotNumbers;
    QStringList order;
    // Both handlers append to one list, because two separate spies could not tell which signal
    // came first.
    connect(&keypad, &KeyPad::inputInt, [&](int n) { gotNumbers << n; order << "inputInt"; });
    QSignalSpy strings(&keypad, &KeyPad::inputString);
    connect(&keypad, &KeyPad::inputString, [&] { order << "inputString"; });
    for (const QByteArray &chunk : chunks)
        keypad.read(chunk);
    QCOMPARE(gotNumbers, numbers);
    QStringList gotTexts;
    for (const QList<QVariant> &args : strings)
        gotTexts << args.at(0).toString();
    QCOMPARE(gotTexts, texts);
    // Only the first line's pair is compared: the number must come before the text. Rows without a
    // finished line have nothing to order and are skipped.
    if (!numbers.isEmpty())
        QCOMPARE(order.mid(0, 2), (QStringList{"inputInt", "inputString"}));
}

// Codes are Linux key numbers. The expected text is one character, or empty where the map has no
// entry.
void TestKeyPad::keyMap_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("character");
    QTest::newRow("a") << int(KeyA) << false << "a";
    QTest::newRow("shift a") << int(KeyA) << true << "A";
    // Shift raises the letter in the row above but leaves the digit as it is, with no "!" for
    // shift and 1.
    QTest::newRow("shift 1") << int(Key1) << true << "1";
    QTest::newRow("brackets are parentheses") << 26 << false << "(";
    QTest::newRow("closing") << 27 << true << ")";
    QTest::newRow("enter") << int(KeyEnter) << false << "\n";
    QTest::newRow("backslash") << 43 << false << "\\";
    QTest::newRow("grave accent") << 41 << false << "`";
    // Keys inside the map that print nothing give a space, unlike a code beyond the map, which
    // gives a null character.
    QTest::newRow("right shift") << int(KeyRightShift) << false << " ";
    QTest::newRow("tab") << int(KeyTab) << false << " ";
    QTest::newRow("backspace") << int(KeyBackspace) << false << " ";
    QTest::newRow("F1") << int(KeyF1) << false << " ";
    QTest::newRow("F12") << int(KeyF12) << false << " ";
    QTest::newRow("beyond the map") << int(KeyHome) << false << QString();
    const QString keypadKeys = QStringLiteral("789-456+1230.");
    // Codes 71 to 83 follow the string: 71 is "7", 74 is "-", 78 is "+" and 83 is the point.
    for (int i = 0; i < keypadKeys.size(); ++i)
        QTest::addRow("keypad %d", 71 + i) << 71 + i << false << QString(keypadKeys.at(i));
    const QString row = QStringLiteral("qwertyuiop");
    // Codes 16 to 25, from "q" to "p".
    for (int i = 0; i < row.size(); ++i)
        QTest::addRow("key %d", 16 + i) << 16 + i << false << QString(row.at(i));
}

void TestKeyPad::keyMap()
{
    QFETCH(int, code);
    QFETCH(bool, shift);
    QFETCH(QString, character);
    const QChar c = HIDKeyboard::keyCharacter(code, shift);
    // A QString made from a null QChar has length 1, not 0, so the null is turned into an empty
    // string before comparing.
    QCOMPARE(c.isNull() ? QString() : QString(c), character);
}

void TestKeyPad::keysBecomeReceivedCharacters()
{
    Scanner scanner;
    QVERIFY(scanner.open());
    // The simulated device is logged as an unknown one, under the keyboard's object name.
    QVERIFY(scanner.log.contains(QtDebugMsg, QStringLiteral("\"skener\" \"Nepoznat uredjaj\"")));
    QSignalSpy received(&scanner.keyboard, &Port::received);

    // The second argument is the event value: 1 is a press, 2 an automatic repeat, 0 a release.
    QVERIFY(scanner.device.key(Key1, 1));
    // Holding a key types it once, at its release.
    QVERIFY(scanner.device.key(Key1, 2));
    QVERIFY(scanner.device.key(Key1, 2));
    QVERIFY(scanner.device.key(Key1, 0));
    QVERIFY(scanner.device.key(InputEventDevice::kLeftShift, 1));
    // Traced: the release of 1 gives "1", A under shift gives "A", 2 under shift stays "2", then B
    // and Enter without shift give "b" and a line feed. Shift itself sends nothing, or the count
    // of five would not hold.
    QVERIFY(scanner.device.tap({KeyA, Key2}));
    QVERIFY(scanner.device.key(InputEventDevice::kLeftShift, 0));
    QVERIFY(scanner.device.tap({KeyB, KeyEnter}));
    QTRY_COMPARE_WITH_TIMEOUT(joined(received), QByteArray("1A2b\n"), 5000);
    // One key at a time.
    QCOMPARE(received.size(), 5);
}

void TestKeyPad::shiftIsSharedByAllKeyboards()
{
    Scanner first;
    Scanner second;
    QVERIFY(first.open());
    QVERIFY(second.open());
    QSignalSpy typed(&second.keyboard, &Port::received);
    QSignalSpy firstTyped(&first.keyboard, &Port::received);
    // Shift held on the first keyboard; once its A comes out upper case, the shift is down.
    QVERIFY(first.device.key(InputEventDevice::kLeftShift, 1));
    QVERIFY(first.device.tap({KeyA}));
    QTRY_COMPARE_WITH_TIMEOUT(joined(firstTyped), QByteArray("A"), 5000);
    // Events on two devices have no order between them, so C is typed only after the wait above
    // has shown that the shift was read.
    QVERIFY(second.device.tap({KeyC}));
    QTRY_COMPARE_WITH_TIMEOUT(joined(typed), QByteArray("C"), 5000);
    QVERIFY(first.device.key(InputEventDevice::kLeftShift, 0));
    QVERIFY(first.device.tap({KeyA}));
    // The lower case "a" proves that the release was read before the second keyboard types again.
    // The spies keep their earlier payloads, hence "Aa" and "Cc".
    QTRY_COMPARE_WITH_TIMEOUT(joined(firstTyped), QByteArray("Aa"), 5000);
    QVERIFY(second.device.tap({KeyC}));
    QTRY_COMPARE_WITH_TIMEOUT(joined(typed), QByteArray("Cc"), 5000);
}

void TestKeyPad::otherEventsAndPartialRecordsAreSkipped()
{
    Scanner scanner;
    QVERIFY(scanner.open());
    QSignalSpy received(&scanner.keyboard, &Port::received);
    // A scan-code event (type 4) and an LED event (type 17) carry no key.
    QVERIFY(scanner.device.write(InputEventDevice::event(4, KeyA, 0) + InputEventDevice::event(17, KeyA, 0)));
    // Half a record is dropped; the next whole record is read again.
    QVERIFY(scanner.device.write(InputEventDevice::event(InputEventDevice::kKey, KeyA, 0).left(10)));
    // Gives the keyboard time to read the ten bytes on their own. Without the pause the next
    // record could be read together with them, and its fields would no longer start where a record
    // starts.
    QTest::qWait(50);
    QVERIFY(scanner.device.write(InputEventDevice::event(InputEventDevice::kKey, Key3, 0)));
    // The skipped events carried KeyA with value 0, which would type "a" if the type were not
    // checked. An exact "3" rules that out.
    QTRY_COMPARE_WITH_TIMEOUT(joined(received), QByteArray("3"), 5000);
    QVERIFY(scanner.keyboard.isOpen());
    QVERIFY(scanner.log.texts(QtWarningMsg).isEmpty());
}

void TestKeyPad::missingDeviceIsReportedWithAHint()
{
    LogCapture log;
    log.setQuiet(true);
    HIDKeyboard keyboard;
    keyboard.setObjectName(QStringLiteral("skener"));
    keyboard.setAddress(QStringLiteral("/nonexistent/event9"));
    // Set up before open(), because a signal sent during the call would otherwise be missed.
    QSignalSpy disconnected(&keyboard, &Port::disconnected);
    keyboard.open();
    QVERIFY(!keyboard.isOpen());
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("\"skener\" Ne moze se otvoriti  \"/nonexistent/event9\"")));
    // The advice names the path that failed, so it can be copied into a shell as it stands.
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("sudo chmod a+r /nonexistent/event9")));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("i postati clan grupe input")));
    // A keyboard that was never open does not retry by itself.
    QVERIFY(disconnected.isEmpty());
    QTest::qWait(200);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("Ne moze se otvoriti")), 1);
}

void TestKeyPad::unpluggedDeviceIsOpenedAgain()
{
    Scanner scanner;
    QVERIFY(scanner.open());
    // Both spies start after the first open, so the single connected signal counted below belongs
    // to the reopening.
    QSignalSpy connected(&scanner.keyboard, &Port::connected);
    QSignalSpy received(&scanner.keyboard, &Port::received);
    scanner.device.unplug();
    // Nobody calls close here: the keyboard takes a read of 0 bytes as a lost device and closes
    // itself.
    QTRY_VERIFY_WITH_TIMEOUT(!scanner.keyboard.isOpen(), 5000);
    QVERIFY(scanner.log.contains(QtWarningMsg, QStringLiteral("\"skener\" procitano 0 podataka, USB disconnect?? ")));
    QVERIFY(scanner.log.contains(QtWarningMsg, QStringLiteral("\"skener\" : Zatvaram uredjaj ")));

    QVERIFY(scanner.device.plug());
    // Every 5 seconds until the device is back.
    QTRY_VERIFY_WITH_TIMEOUT(scanner.keyboard.isOpen(), 20000);
    QCOMPARE(connected.size(), 1);
    // An open port alone does not show that reading has resumed, so a key is typed through the new
    // connection.
    QVERIFY(scanner.device.tap({Key2}));
    QTRY_COMPARE_WITH_TIMEOUT(joined(received), QByteArray("2"), 5000);
}

void TestKeyPad::scannerLineReachesTheKeypad()
{
    Scanner scanner;
    QVERIFY(scanner.open());
    KeyPad keypad;
    // Each key arrives as a chunk of one character, so the keypad has to gather "1", "2" and "3"
    // until Enter brings the line feed that completes 123.
    connect(&scanner.keyboard, &Port::received, &keypad, &KeyPad::read);
    QSignalSpy numbers(&keypad, &KeyPad::inputInt);
    QVERIFY(scanner.device.tap({Key1, Key2, Key3, KeyEnter}));
    QTRY_COMPARE_WITH_TIMEOUT(numbers.size(), 1, 5000);
    QCOMPARE(numbers.at(0).at(0).toInt(), 123);
}

// The guiless main gives the tests a QCoreApplication, whose event loop the waits rely on, without
// needing a display.
QTEST_GUILESS_MAIN(TestKeyPad)
#include "tst_keypad.moc"
