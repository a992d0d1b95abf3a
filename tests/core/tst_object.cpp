// The object registry, aliases and the error-reporting rule of configurable components.
#include "core/object.h"
#include "core/systemclock.h"
#include "logcapture.h"

#include <QThread>
#include <QWidget>

namespace {
class Port : public Object
{
    Q_OBJECT
public:
    using Object::Object;
};

class Display : public Object
{
    Q_OBJECT
public:
    explicit Display(QObject *parent = nullptr)
        : Object(parent)
        , port(new Port(this))
    {
        is(QStringLiteral("Port"), port);
    }
    Port *port;
};
} // namespace

class TestObject : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Object::objectMap.clear();
        SystemClock::reset();
    }

    void registeringAnObjectRegistersItsChildren()
    {
        QObject parent;
        auto *a = new QObject(&parent);
        auto *named = new Object(&parent);
        named->setPath(QStringLiteral("named"));
        auto *c = new QObject(&parent);
        auto *grandChild = new QObject(c);

        Object::registerObject(QStringLiteral("/p"), &parent);

        QCOMPARE(Object::objectMap.value("/p"), &parent);
        QCOMPARE(Object::objectMap.value("/p/0"), a);
        QCOMPARE(Object::objectMap.value("/p/named"), named);
        QCOMPARE(Object::objectMap.value("/p/2"), c);
        QCOMPARE(Object::objectMap.value("/p/2/0"), grandChild);
        QCOMPARE(parent.property("path").toString(), QStringLiteral("/p"));
        QCOMPARE(named->path(), QStringLiteral("/p/named"));
    }

    void registeringAWidgetRegistersTheWidgetAlone()
    {
        QWidget w;
        new QWidget(&w);
        Object::registerObject(QStringLiteral("/w"), &w);
        QCOMPARE(Object::objectMap.keys(), QStringList { QStringLiteral("/w") });
    }

    void aSecondObjectAtATakenPathReplacesTheFirst()
    {
        Object first, second;
        Object::registerObject(QStringLiteral("/x"), &first);
        QSignalSpy spy(&second, &Object::pathChanged);
        Object::registerObject(QStringLiteral("/x"), &second);
        QCOMPARE(Object::findObject(QStringLiteral("/x")), &second);
        QCOMPARE(first.path(), QStringLiteral("/x"));
        QCOMPARE(spy.count(), 1);
    }

    // A registered object that goes leaves the registry, so a walk over it never meets a
    // deleted object; an object that took the path over stays.
    void aDeletedObjectLeavesTheRegistry()
    {
        QObject parent;
        auto *child = new QObject(&parent);
        Object::registerObject(QStringLiteral("/p"), &parent);
        auto *first = new Object;
        Object::registerObject(QStringLiteral("/x"), first);
        Object second;
        Object::registerObject(QStringLiteral("/x"), &second);

        delete child;
        delete first;
        QCOMPARE(Object::objectMap.keys(), (QStringList { QStringLiteral("/p"), QStringLiteral("/x") }));
        QCOMPARE(Object::objectMap.value("/x"), &second);
        QCOMPARE(Object::findClass(QStringLiteral("QObject")).size(), 2);
    }

    void findObjectFailuresLogTheirWarning_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no class") << QString() << "\"Search object error, object with path /nope not found\"";
        QTest::newRow("with class") << "Port"
                                    << "\"Search object error, object with path /nope and class Port not found\"";
    }
    void findObjectFailuresLogTheirWarning()
    {
        QFETCH(QString, className);
        QFETCH(QString, expected);
        LogCapture log;
        QCOMPARE(Object::findObject(QStringLiteral("/nope"), className), nullptr);
        QCOMPARE(log.texts(QtWarningMsg), QStringList { expected });
    }

    void findObjectByIdTakesTheFirstThatMeetsTheClass()
    {
        Object plain;
        plain.setId(12);
        Port port;
        port.setId(12);
        Object::registerObject(QStringLiteral("/a"), &plain);
        Object::registerObject(QStringLiteral("/b"), &port);
        QCOMPARE(Object::findObject(QStringLiteral("12")), &plain);
        QCOMPARE(Object::findObject(QStringLiteral("12"), QStringLiteral("Port")), &port);
        LogCapture log;
        QCOMPARE(Object::findObject(QStringLiteral("13")), nullptr);
        QVERIFY(log.contains(QtWarningMsg, "path 13 not found"));
    }

    void findObjectWithAClassFollowsAnAlias()
    {
        Display display;
        Object::registerObject(QStringLiteral("/display"), &display);
        QCOMPARE(Object::findObject(QStringLiteral("/display"), QStringLiteral("Port")), display.port);
        QCOMPARE(Object::findObject(QStringLiteral("/display"), QStringLiteral("Display")), &display);
        QVERIFY(display.is(QStringLiteral("Port")));
        QVERIFY(display.is(QStringLiteral("QObject")));
        QVERIFY(!display.is(QStringLiteral("QWidget")));
        QCOMPARE(display.as(QStringLiteral("QWidget")), nullptr);
        display.is(QStringLiteral("Port"), nullptr);
        QVERIFY(!display.is(QStringLiteral("Port")));
    }

    void findClassListsEveryRegistrationInPathOrder()
    {
        QThread t1, t2;
        Object other;
        Object::registerObject(QStringLiteral("/t2"), &t2);
        Object::registerObject(QStringLiteral("/t1"), &t1);
        Object::registerObject(QStringLiteral("/t1b"), &t1);
        Object::registerObject(QStringLiteral("/o"), &other);
        const QList<QObject *> expected { &t1, &t1, &t2 };
        QCOMPARE(Object::findClass(QStringLiteral("QThread")), expected);
        QVERIFY(Object::findClass(QStringLiteral("QTimer")).isEmpty());
    }

    void addMetaObjectRegistersTheClassByName()
    {
        Object::addMetaObject(&Port::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("Port")), &Port::staticMetaObject);
    }

    void aRepeatedErrorIsCriticalOncePerMinute()
    {
        SystemClock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        Object o;
        o.setObjectName(QStringLiteral("dev"));
        QSignalSpy changed(&o, &Object::lastErrorChanged);
        LogCapture log;

        o.setLastError(QStringLiteral("no answer"));
        SystemClock::advance(10000);
        o.setLastError(QStringLiteral("no answer"));
        SystemClock::advance(50000); // exactly 60 s after the critical line: still a warning
        o.setLastError(QStringLiteral("no answer"));
        SystemClock::advance(1000);
        o.setLastError(QStringLiteral("no answer"));

        QCOMPARE(log.texts(QtCriticalMsg), QStringList({ "\"dev\" \"no answer\"", "\"dev\" \"no answer\"" }));
        QCOMPARE(log.texts(QtWarningMsg), QStringList({ "\"dev\" \"no answer\"", "\"dev\" \"no answer\"" }));
        QCOMPARE(changed.count(), 1);

        log.clear();
        o.setLastError(QString());
        o.setLastError(QString());
        QCOMPARE(changed.count(), 2);
        QVERIFY(log.entries().isEmpty());
        QVERIFY(o.lastError().isEmpty());
    }

    // A printer thread sets the text while the GUI thread reads it; a listener may read it
    // back from within the change signal.
    void errorTextIsSetAndReadFromTwoThreads()
    {
        Object o;
        LogCapture log;
        log.setQuiet(true);
        QString seen;
        connect(&o, &Object::lastErrorChanged, [&o, &seen] { seen = o.lastError(); });
        o.setLastError(QStringLiteral("prvi"));
        QCOMPARE(seen, QStringLiteral("prvi"));

        const QStringList texts { QStringLiteral("a"), QStringLiteral("druga greska"), QString() };
        QScopedPointer<QThread> writer(QThread::create([&o, &texts] {
            for (int i = 0; i < 20000; ++i)
                o.setLastError(texts.at(i % texts.size()));
        }));
        writer->start();
        int reads = 0;
        while (!writer->isFinished()) {
            const QString text = o.lastError();
            QVERIFY(texts.contains(text) || text == QStringLiteral("prvi"));
            ++reads;
        }
        QVERIFY(writer->wait(10000));
        QVERIFY(reads > 0);
    }

    void settersSignalOnlyOnChange()
    {
        Object o;
        QSignalSpy id(&o, &Object::idChanged), busy(&o, &Object::busyChanged);
        o.setId(3);
        o.setId(3);
        o.setBusy(true);
        o.setBusy(true);
        QCOMPARE(id.count(), 1);
        QCOMPARE(busy.count(), 1);
        QVERIFY(!o.saveProperty(QStringLiteral("id"), 5));
        QCOMPARE(o.id(), 3);
    }
};

QTEST_MAIN(TestObject)
#include "tst_object.moc"
