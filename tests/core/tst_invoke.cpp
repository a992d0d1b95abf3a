// Calling methods of running objects from call texts, as configuration rows do.
#include "core/object.h"
#include "logcapture.h"

#include <QThread>

namespace {
// Records each call as text in place of acting on it, so a test can see which overload ran and
// with which converted values: "add3" and "add1" tell the two add() slots apart by their argument
// count.
class Target : public Object
{
    Q_OBJECT
public:
    using Object::Object;
    QStringList calls;

public slots:
    void add(QString path, int x, int y) { calls << QStringLiteral("add3 %1 %2 %3").arg(path).arg(x).arg(y); }
    void add(QString path) { calls << QStringLiteral("add1 %1").arg(path); }
    void show() { calls << QStringLiteral("show"); }
    void timepull(int a, int b) { calls << QStringLiteral("timepull %1 %2").arg(a).arg(b); }
    void setViewee(QString v) { calls << QStringLiteral("viewee %1").arg(v); }
    void setFlag(bool b) { calls << QStringLiteral("flag %1").arg(b); }
    void setPair(bool b, int i) { calls << QStringLiteral("pair %1 %2").arg(b).arg(i); }
    void setAgentCode(QString code) { calls << QStringLiteral("agent %1").arg(code); }
    // The record leaves the value out, unlike those of the other setters.
    void setPassword(QString) { calls << QStringLiteral("password"); }
    // Qt lists a slot with a default argument twice among its methods, as occupy(int) and as
    // occupy().
    void occupy(int n = 1) { calls << QStringLiteral("occupy %1").arg(n); }
    // Together with twin(int) this forms the ambiguous pair: a call with one argument also fits a
    // method without parameters, as "show( )" shows, so twin(1) matches both.
    void twin() { calls << QStringLiteral("twin0"); }
    void twin(int i) { calls << QStringLiteral("twin1 %1").arg(i); }
    // Ten parameters are more than invoke() can pass on. The method is found by name and count,
    // but the call itself fails.
    void many(int, int, int, int, int, int, int, int, int, int) { calls << QStringLiteral("many"); }
};

// Holds a Target as a named part, so that a call text can step from the outer object to the inner
// one.
class Device : public Object
{
    Q_OBJECT
public:
    explicit Device(QObject *parent = nullptr)
        : Object(parent)
        , inner(new Target(this))
    {
        // Gives the inner object the name that call texts use before "::", as in
        // "Port::setAgentCode(...)".
        is(QStringLiteral("Port"), inner);
    }
    // A child of the Device, which therefore deletes it.
    Target *inner;
};
} // namespace

class TestInvoke : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a call text with the record it must leave in Target::calls.
    void callTextsReachTheRightMethod_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three arguments") << "add(/ac-form,0,0)"
                                         << "add3 /ac-form 0 0";
        QTest::newRow("one argument") << "add(/x)"
                                      << "add1 /x";
        QTest::newRow("no arguments") << "show()"
                                      << "show";
        QTest::newRow("a blank argument to a method without any") << "show( )"
                                                                  << "show";
        QTest::newRow("integers") << "timepull(6,10)"
                                  << "timepull 6 10";
        QTest::newRow("number as text") << "setViewee(99)"
                                        << "viewee 99";
        // A raw comma would split the argument in two, so it is written as %2C and decoded only
        // after the splitting. The same goes for a closing parenthesis, which ends the arguments,
        // and for "::", which separates steps.
        QTest::newRow("percent-encoded comma") << "setViewee(a%2Cb)"
                                               << "viewee a,b";
        QTest::newRow("percent-encoded parenthesis and colons") << "setViewee(x%29%3A%3Ay)"
                                                                << "viewee x)::y";
        // %C5%A1 are the two UTF-8 bytes of one letter, so decoding has to join bytes before
        // making characters.
        QTest::newRow("utf-8") << "setViewee(%C5%A1ifra)" << QString::fromUtf8("viewee šifra");
        QTest::newRow("ends at NUL") << "setViewee(ab%00cd)"
                                     << "viewee ab";
        QTest::newRow("text after the parenthesis is ignored") << "setViewee(z)junk"
                                                               << "viewee z";
        // Empty text, 0 and FALSE in capitals all give false, while other text gives true, even
        // "no". The empty first argument still counts as one, so setPair(,5) has two.
        QTest::newRow("bool empty") << "setPair(,5)"
                                    << "pair 0 5";
        QTest::newRow("bool zero") << "setFlag(0)"
                                   << "flag 0";
        QTest::newRow("bool FALSE") << "setFlag(FALSE)"
                                    << "flag 0";
        QTest::newRow("bool other text") << "setFlag(no)"
                                         << "flag 1";
        // The object's own class name is accepted as a step and stays on the same object.
        QTest::newRow("class step of the object itself") << "Target::show()"
                                                         << "show";
    }
    void callTextsReachTheRightMethod()
    {
        QFETCH(QString, call);
        QFETCH(QString, expected);
        Target t;
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(Object::invoke(&t, call));
        // Comparing the whole list also shows that the method ran exactly once.
        QCOMPARE(t.calls, QStringList { expected });
        QVERIFY(log.contains(QtDebugMsg, "Invoke success"));
    }

    void aliasStepsCallTheInnerObject()
    {
        Device d;
        QVERIFY(Object::invoke(&d, QStringLiteral("Port::setAgentCode(/display-port)")));
        QCOMPARE(d.inner->calls, QStringList { "agent /display-port" });
    }

    // The texts hold quotation marks because Qt's debug stream puts them around strings; "t" is
    // the object name set in the test below. An unknown step is reported with the part of the call
    // that was still to be resolved, here show().
    void failuresAreLoggedAndReported_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown step") << "Nothing::show()" << int(QtCriticalMsg) << "\"Object show() not found\"";
        QTest::newRow("no parentheses") << "show" << int(QtCriticalMsg) << "\"t\" \"method show not recognized show \"";
        QTest::newRow("no closing parenthesis")
            << "show(" << int(QtCriticalMsg) << "\"t\" \"method show( not recognized show( \"";
        QTest::newRow("unknown method") << "nothing(1)" << int(QtCriticalMsg) << "\"t\" \"method nothing not found\"";
        // The add() overloads take three arguments or one, so two arguments fit neither, and the
        // message is the same as for an unknown name.
        QTest::newRow("wrong argument count") << "add(a,b)" << int(QtCriticalMsg) << "\"t\" \"method add not found\"";
        QTest::newRow("ambiguous") << "twin(1)" << int(QtCriticalMsg)
                                   << "\"t\" \"too many possible methods with name twin(),twin(int)\"";
        QTest::newRow("too many parameters")
            << "many(1,2,3,4,5,6,7,8,9,10)" << int(QtCriticalMsg)
            << "\"t\" \"Invoke method many(int,int,int,int,int,int,int,int,int,int) failed \"";
    }
    void failuresAreLoggedAndReported()
    {
        QFETCH(QString, call);
        QFETCH(int, level);
        QFETCH(QString, expected);
        Target t;
        t.setObjectName(QStringLiteral("t"));
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(!Object::invoke(&t, call));
        QVERIFY(t.calls.isEmpty());
        // Unlike the other checks on the log, this one needs a message equal to the expected text
        // from start to end, since it looks for an element of a list.
        QVERIFY2(log.texts(QtMsgType(level)).contains(expected), qPrintable(log.texts(QtMsgType(level)).join('\n')));
    }

    // For "x" the int parameter gets 0 and the call still goes through, returning true with 7 in
    // second place. The warning is the only sign of the bad value.
    void anArgumentThatDoesNotConvertPassesTheDefault()
    {
        Target t;
        LogCapture log;
        QVERIFY(Object::invoke(&t, QStringLiteral("timepull(x,7)")));
        QCOMPARE(t.calls, QStringList { "timepull 0 7" });
        QVERIFY(log.contains(QtWarningMsg, QStringLiteral("cannot convert x to type %1").arg(int(QMetaType::Int))));
    }

    void aPasswordArgumentIsNotLogged()
    {
        Target t;
        LogCapture log;
        log.setQuiet(true);
        QVERIFY(Object::invoke(&t, QStringLiteral("setPassword(tajna)")));
        // Every captured entry is checked, whatever its level, because invoke() also logs
        // successful calls.
        for (const LogCapture::Entry &e : log.entries())
            QVERIFY2(!e.text.contains("tajna"), qPrintable(e.text));
    }

    void invokeByPathFindsTheObjectFirst()
    {
        Target t;
        Object::registerObject(QStringLiteral("/target"), &t);
        QVERIFY(Object::invoke(QStringLiteral("/target"), QStringLiteral("show()")));
        QCOMPARE(t.calls, QStringList { "show" });
        LogCapture log;
        // An unknown path leaves two messages: a warning about the path, then the same critical
        // message as for an unknown step.
        QVERIFY(!Object::invoke(QStringLiteral("/missing"), QStringLiteral("show()")));
        QVERIFY(log.contains(QtWarningMsg, "path /missing not found"));
        QVERIFY(log.contains(QtCriticalMsg, "Object show() not found"));
    }

    void anObjectOnAnotherThreadGetsTheCallQueued()
    {
        QThread thread;
        Target t;
        t.moveToThread(&thread);
        thread.start();
        // The result is true once the call is queued. The slot runs later in the event loop of the
        // other thread, so the record has to be awaited.
        QVERIFY(Object::invoke(&t, QStringLiteral("timepull(1,2)")));
        QTRY_COMPARE(t.calls.size(), 1);
        QCOMPARE(t.calls.first(), QStringLiteral("timepull 1 2"));
        // The thread must have ended before the locals go: destroying a running QThread aborts the
        // program, and t belongs to that thread.
        thread.quit();
        thread.wait();
    }
};

QTEST_MAIN(TestInvoke)
#include "tst_invoke.moc"
