// The protocol layer base: slave and master registration from configuration texts, the
// pass-through of bytes, and the casts by which devices find its queue and interface.
#include "io/port.h"
#include "io/protocol/protocollayer.h"

#include "logcapture.h"
#include "registryscope.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
/// Shows the address maps a subclass works with.
class InspectableLayer : public ProtocolLayer
{
public:
    using ProtocolLayer::ProtocolLayer;
    QList<QByteArray> addresses() const { return m_masters.keys(); }
    QObject *masterAt(const QByteArray &address) const { return m_masters.value(address); }
    int checksumAt(const QByteArray &address) const { return m_checksum.value(address, -1); }
};
} // namespace

class TestProtocolLayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void masterTexts_data();
    void masterTexts();
    void refusedMasterTexts();
    void secondClientAtAnAddressReplacesTheFirst();
    void slaveReadsBackAsItsConfigurationId();
    void bytesPassThroughBothWays();
    void castsYieldEachPart();

private:
    RegistryScope *m_registry = nullptr;
    Port *m_reader = nullptr;
};

void TestProtocolLayer::init()
{
    m_registry = new RegistryScope;
    m_reader = m_registry->add(QStringLiteral("/test-layer/reader"), new Port);
}

void TestProtocolLayer::cleanup()
{
    delete m_registry;
    delete m_reader;
}

void TestProtocolLayer::masterTexts_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("checksum");

    QTest::newRow("checksum") << "~A#" << QByteArray("A") << 1;
    QTest::newRow("plain") << "~A" << QByteArray("A") << 0;
    QTest::newRow("percent-encoded") << "~%7E1" << QByteArray("~1") << 0;
    QTest::newRow("parts after the second ignored") << "~A~B" << QByteArray("A") << 0;
    QTest::newRow("bare tilde") << "~" << QByteArray() << 0;
    QTest::newRow("two-byte address with checksum") << "~A1#" << QByteArray("A1") << 1;
}

void TestProtocolLayer::masterTexts()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, address);
    QFETCH(int, checksum);

    InspectableLayer layer;
    QVERIFY(layer.setProperty("master", QStringLiteral("/test-layer/reader") + suffix));
    QCOMPARE(layer.addresses(), QList<QByteArray>({address}));
    QCOMPARE(layer.masterAt(address), m_reader);
    QCOMPARE(layer.checksumAt(address), checksum);
    QCOMPARE(layer.getMaster(), QStringLiteral("//TODO:"));
}

void TestProtocolLayer::refusedMasterTexts()
{
    LogCapture log;
    log.setQuiet(true);
    InspectableLayer layer;
    layer.setObjectName(QStringLiteral("tilde"));

    layer.setMaster(QStringLiteral("/test-layer/reader"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Pogresna konfiguracija master uredjaja")));
    layer.setMaster(QStringLiteral("/test-layer/nothing~A"));
    QVERIFY(log.contains(QtCriticalMsg, QStringLiteral("Nije pronadjen master")));
    QVERIFY(log.texts(QtCriticalMsg).last().contains(QStringLiteral("/test-layer/nothing")));
    QVERIFY(layer.addresses().isEmpty());
}

void TestProtocolLayer::secondClientAtAnAddressReplacesTheFirst()
{
    Port *plc = m_registry->add(QStringLiteral("/test-layer/plc"), new Port(m_reader));
    InspectableLayer layer;
    layer.setMaster(QStringLiteral("/test-layer/reader~A"));
    layer.setMaster(QStringLiteral("/test-layer/plc~A#"));
    QCOMPARE(layer.masterAt("A"), plc);
    QCOMPARE(layer.checksumAt("A"), 1);

    // The first client still writes through the layer.
    QSignalSpy sent(&layer, &ProtocolLayer::sent);
    m_reader->write("still wired");
    QCOMPARE(sent.count(), 1);

    // The same client under a second address writes once, not once per address.
    layer.setMaster(QStringLiteral("/test-layer/reader~B"));
    m_reader->write("once");
    QCOMPARE(sent.count(), 2);
}

void TestProtocolLayer::slaveReadsBackAsItsConfigurationId()
{
    Port *line = m_registry->add(QStringLiteral("/test-layer/line"), new Port(m_reader));
    line->setId(31);
    ProtocolLayer layer;
    QCOMPARE(layer.getSlave(), QStringLiteral("not set"));
    {
        LogCapture log;
        log.setQuiet(true);
        layer.setSlave(QStringLiteral("/test-layer/none"));
    }
    QCOMPARE(layer.getSlave(), QStringLiteral("not set"));
    QVERIFY(layer.setProperty("slave", QStringLiteral("/test-layer/line")));
    QCOMPARE(layer.property("slave").toString(), QStringLiteral("31"));
}

void TestProtocolLayer::bytesPassThroughBothWays()
{
    Port *line = m_registry->add(QStringLiteral("/test-layer/line"), new Port(m_reader));
    ProtocolLayer layer;
    layer.setSlave(QStringLiteral("/test-layer/line"));
    layer.setMaster(QStringLiteral("/test-layer/reader~A"));

    QSignalSpy up(&layer, &ProtocolLayer::received);
    line->read("from line");
    QCOMPARE(up.count(), 1);
    QCOMPARE(up.at(0).at(0).toByteArray(), QByteArray("from line"));

    QSignalSpy down(line, &Port::sent);
    m_reader->write("to line");
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0).at(0).toByteArray(), QByteArray("to line"));
    QCOMPARE(layer.write("xyz"), qint64(3));
}

void TestProtocolLayer::castsYieldEachPart()
{
    ProtocolLayer layer;
    QObject *object = &layer;
    QCOMPARE(object->qt_metacast("ProtocolLayer"), static_cast<void *>(&layer));
    QCOMPARE(object->qt_metacast("CommandProcessor"), static_cast<void *>(static_cast<CommandProcessor *>(&layer)));
    QCOMPARE(object->qt_metacast("PortInterface"), static_cast<void *>(static_cast<PortInterface *>(&layer)));
    QCOMPARE(object->qt_metacast("holmvard.PortInterface"), static_cast<void *>(static_cast<PortInterface *>(&layer)));
    // Configuration creates layers by class name, with or without a parent.
    QScopedPointer<QObject> created(ProtocolLayer::staticMetaObject.newInstance());
    QVERIFY(created);
    QScopedPointer<QObject> withParent(ProtocolLayer::staticMetaObject.newInstance(Q_ARG(QObject *, nullptr)));
    QVERIFY(withParent);
}

QTEST_GUILESS_MAIN(TestProtocolLayer)
#include "tst_protocollayer.moc"
