/*
 * Checks that the listed driver classes can be created by class name through Object::metaObjectMap
 * and come up as a FiscalPrinter. The map is refilled once through Printer::registerObjects()
 * before the rows run; a row then looks up its class, creates an instance and compares the name
 * and, where given, one default property.
 */
#include "app/registration.h"
#include "core/object.h"
#include "fiscal/framework/fiscalprinter.h"

#include <QtTest>

/// A configuration names its fiscal printer by class name: each driver must be registered
/// under the name the configuration tables use and come up with its own defaults.
class TestDriverRegistration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The map is static, so clearing it proves that a name found later was put there by
        // registerObjects().
        Object::metaObjectMap.clear();
        Printer::registerObjects();
    }

    void madeByClassName_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("QUORION") << QByteArray("QUORION") << QByteArray("protocolVersion") << QVariant(2);
        QTest::newRow("QPrintFM") << QByteArray("QPrintFM") << QByteArray("protocolVersion") << QVariant(2);
        QTest::newRow("CR21") << QByteArray("CR21") << QByteArray("protocolVersion") << QVariant(2);
        // An empty property name skips the default check; the row still proves that the class is
        // registered, can be created and casts to FiscalPrinter.
        QTest::newRow("HCPBest") << QByteArray("HCPBest") << QByteArray() << QVariant();
        QTest::newRow("EpsonTMT81F") << QByteArray("EpsonTMT81F") << QByteArray("reportTimeout") << QVariant(300000);
        QTest::newRow("FLink") << QByteArray("FLink") << QByteArray("answerTimeout") << QVariant(60000);
    }

    void madeByClassName()
    {
        QFETCH(QByteArray, className);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        QVERIFY2(Object::metaObjectMap.contains(className), className.constData());
        QScopedPointer<QObject> made(Object::metaObjectMap.value(className)->newInstance());
        QVERIFY(made);
        QVERIFY(qobject_cast<FiscalPrinter *>(made.data()));
        QCOMPARE(made->metaObject()->className(), className.constData());
        if (!property.isEmpty())
            QCOMPARE(made->property(property.constData()), value);
    }
};

QTEST_MAIN(TestDriverRegistration)
#include "tst_driverregistration.moc"
