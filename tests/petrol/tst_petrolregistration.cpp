// What a configuration may create of the petrol station by class name: the link, its
// loggers and the fuel sales screen through the module, the text logger through the
// application; the pump views and the dispenser properties are never registered.
#include "app/registration.h"
#include "core/object.h"
#include "petrol/fuellogger.h"
#include "petrol/komkon.h"
#include "petrol/t_loger.h"
#include "petrol/views/petrolform.h"

#include <QtTest>

class TestPetrolRegistration : public QObject
{
    Q_OBJECT

private slots:
    void petrolClassesAreRegistered()
    {
        Object::metaObjectMap.clear();
        Petrol::registerObjects();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("KomKon")), &KomKon::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("T_Loger")), &T_Loger::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("PetrolForm")), &PetrolForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.size(), 3);

        Registration::registerAll();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("FuelLogger")), &FuelLogger::staticMetaObject);
        for (const char *hidden : { "KomKonForm", "FuelDisplayForm", "FuelDispenserForm", "FuelDispenser" })
            QVERIFY2(!Object::metaObjectMap.contains(QLatin1String(hidden)), hidden);
    }
};

QTEST_MAIN(TestPetrolRegistration)
#include "tst_petrolregistration.moc"
