// The access-control module registers the centre, the checkpoint and its view, the
// presence list, the equipment window, the administration screen and the menu by class name; the checkpoint and the view are made by name as configurations make them.
#include "access/control/accesscenter.h"
#include "access/control/accesscenterform.h"
#include "access/control/accesscontroladministrationform.h"
#include "access/control/accesscontrolconfigform.h"
#include "access/control/accesscontrolmenu.h"
#include "access/control/accesspoint.h"
#include "access/control/accessclient.h"
#include "access/control/accesspointform.h"
#include "access/control/checkpointserver.h"
#include "access/control/locationform.h"
#include "app/registration.h"
#include "core/object.h"
#include "io/protocol/jsonsync.h"

#include <QAction>
#include <QtTest>

#include <memory>

// Needs no database. Both tests start by emptying the shared class map and fill it from one
// module, so neither depends on the other having run.
class TestAccessRegistration : public QObject
{
    Q_OBJECT

private slots:
    void classesAreRegisteredByName()
    {
        // The map is static and shared by the whole program. Emptying it first means that whatever
        // is found afterwards was put there by registerObjects().
        Object::metaObjectMap.clear();
        AccessControl::registerObjects();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessCenter")), &AccessCenter::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessPoint")), &AccessPoint::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessPointForm")), &AccessPointForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessCenterForm")), &AccessCenterForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessControlConfigForm")),
                 &AccessControlConfigForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessClient")), &AccessClient::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("LocationForm")), &LocationForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessControlAdministrationForm")),
                 &AccessControlAdministrationForm::staticMetaObject);
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("AccessControlMenu")), &AccessControlMenu::staticMetaObject);
        // The exact size catches a class that is registered but not listed above. Registering
        // another class means adding its line and raising this number.
        QCOMPARE(Object::metaObjectMap.size(), 9);

        // newInstance() works through the meta-object and returns null unless the class has an
        // invokable constructor. The new object belongs to the caller. qobject_cast accepts null,
        // so the check below covers both a failed construction and a wrong type.
        std::unique_ptr<QObject> point(AccessPoint::staticMetaObject.newInstance());
        auto *checkpoint = qobject_cast<AccessPoint *>(point.get());
        QVERIFY(checkpoint);
        // The checkpoint answers to the name "JSONSync", and the pointer that as() returns for
        // that name must really be a JSONSync.
        QVERIFY(checkpoint->is(QStringLiteral("JSONSync")));
        QVERIFY(qobject_cast<JSONSync *>(checkpoint->as(QStringLiteral("JSONSync"))));
        // These are the values of a checkpoint that has not been configured. The lot is a text and
        // starts as "0", not as an empty string.
        QCOMPARE(checkpoint->getEnterLotId(), QStringLiteral("0"));
        QCOMPARE(checkpoint->retention(), 10000);
        QVERIFY(checkpoint->enabled() && checkpoint->getRepeatUsage());

        std::unique_ptr<QObject> view(AccessPointForm::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<AccessPointForm *>(view.get()));
        // The view also passes the class test for the name "Layout", besides being an
        // AccessPointForm.
        QVERIFY(Object::passesClassTest(view.get(), QStringLiteral("Layout")));

        std::unique_ptr<QObject> menu(AccessControlMenu::staticMetaObject.newInstance());
        QVERIFY(qobject_cast<AccessControlMenu *>(menu.get()));
        QCOMPARE(menu->objectName(), QStringLiteral("accessControlMenu"));
        // Each action is written as name=text, so one comparison covers the names, the captions,
        // their order and their number. The static_cast relies on the qobject_cast check above.
        QStringList actions;
        for (QAction *action : static_cast<QWidget *>(menu.get())->actions())
            actions << action->objectName() + QLatin1Char('=') + action->text();
        QCOMPARE(actions, (QStringList { "actionAccessControlAdministration=Administracija",
                                         "actionAccessControlSumByLocation=Izvještaji" }));
    }

    // The checkpoint with a remote terminal is a reader of the RFID module.
    void checkpointServerIsAnRfidReader()
    {
        Object::metaObjectMap.clear();
        RFID::registerObjects();
        QCOMPARE(Object::metaObjectMap.value(QStringLiteral("CheckpointServer")), &CheckpointServer::staticMetaObject);
        std::unique_ptr<QObject> made(CheckpointServer::staticMetaObject.newInstance());
        auto *server = qobject_cast<CheckpointServer *>(made.get());
        QVERIFY(server);
        QCOMPARE(server->keepAliveInterval(), 30000);
        QCOMPARE(server->option(), 0);
        // Constructing the server does not connect it.
        QVERIFY(!server->isConnected());
    }
};

QTEST_MAIN(TestAccessRegistration)
#include "tst_accessregistration.moc"
